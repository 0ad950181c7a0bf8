/*
 * Checks a table of value transformers shared by name across threads. The one test registers a
 * two-way and a one-way transformer, looks both up, replaces and then removes the first, and
 * finally has four threads register and look up together. Registrations last from step to step, so
 * order matters: the threads look for "TestFrameRateText", which has to stay registered until they
 * are joined.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <memory>
#include <thread>
#include <vector>

#include "Platform/ValueTransformer.h"

using Platform::ValueTransformer;

TEST(ValueTransformer, NamedTransformersBothWaysOneWayAndReplaced) {
    const auto negate = std::make_shared<ValueTransformer>(
        [](const QVariant& value) { return QVariant(!value.toBool()); },
        [](const QVariant& value) { return QVariant(!value.toBool()); }, QMetaType::fromType<bool>());
    // Given neither a reverse function nor a result type, this one works one way only: reversing
    // gives an invalid value, and its class is invalid too.
    const auto describe =
        std::make_shared<ValueTransformer>([](const QVariant& value) { return QVariant(value.toString() + " fps"); });
    ValueTransformer::setValueTransformer(negate, "TestNegateBoolean");
    ValueTransformer::setValueTransformer(describe, "TestFrameRateText");

    const auto found = ValueTransformer::valueTransformerForName("TestNegateBoolean");
    ASSERT_EQ(found, negate);
    EXPECT_EQ(found->transformedValueClass(), QMetaType::fromType<bool>());
    EXPECT_TRUE(found->allowsReverseTransformation());
    EXPECT_EQ(found->transformedValue(true), QVariant(false));
    EXPECT_EQ(found->reverseTransformedValue(false), QVariant(true));

    const auto oneWay = ValueTransformer::valueTransformerForName("TestFrameRateText");
    ASSERT_TRUE(oneWay);
    EXPECT_FALSE(oneWay->allowsReverseTransformation());
    EXPECT_EQ(oneWay->transformedValue(25).toString(), "25 fps");
    EXPECT_FALSE(oneWay->reverseTransformedValue("25 fps").isValid());
    EXPECT_FALSE(oneWay->transformedValueClass().isValid());

    EXPECT_EQ(ValueTransformer::valueTransformerForName("NoSuchTransformer"), nullptr);
    EXPECT_TRUE(ValueTransformer::valueTransformerNames().contains("TestFrameRateText"));

    // A second registration under a name replaces the first; none removes it.
    ValueTransformer::setValueTransformer(describe, "TestNegateBoolean");
    EXPECT_EQ(ValueTransformer::valueTransformerForName("TestNegateBoolean"), describe);
    ValueTransformer::setValueTransformer(nullptr, "TestNegateBoolean");
    EXPECT_EQ(ValueTransformer::valueTransformerForName("TestNegateBoolean"), nullptr);

    // Windows on any thread look transformers up while another registers.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread registers under its own name, "TestThread0" to "TestThread3", and looks up
        // one that no thread changes, so every lookup has to succeed. The captures are copies
        // because the loop's variable changes while the threads run.
        threads.emplace_back([t, describe] {
            for (int i = 0; i < 200; ++i) {
                ValueTransformer::setValueTransformer(describe, QStringLiteral("TestThread%1").arg(t));
                EXPECT_TRUE(ValueTransformer::valueTransformerForName("TestFrameRateText"));
            }
        });
    }
    // A thread still joinable when the vector is destroyed would end the program.
    for (std::thread& thread : threads) thread.join();
}
