/*
 * Checks how many conversions run at once and how many threads a codec gets. conversionCountFor
 * works from a configured count and a processor brand, and the brand is parsed out of cpuinfo
 * text. concurrentConversionCount remembers its first answer for the process, so the tests must
 * call forgetConcurrentConversionCount before they change the setting.
 */
#include <gtest/gtest.h>

#include "Platform/ThreadBudget.h"
#include "tests/support/ScopedUserDefault.h"

TEST(ThreadBudget, ConversionCountFromTheDefaultAndTheProcessor) {
    const struct {
        qint64 configured;
        const char* brand;
        int expected;
    } cases[] = {
        {3, "Apple M2 Ultra", 3},  // a configured count holds whatever the processor
        {3, "AMD EPYC", 3},
        {0, "Apple M2 Ultra", 4},  // automatic: "Ultra" in the brand
        {0, "Intel(R) Xeon(R) CPU E5-2690", 2},
        {0, "", 2},                 // the brand could not be read
        {-1, "Apple M1 Ultra", 4},  // negative counts as automatic
        {-1, "AMD EPYC", 2},
        {1000, "AMD EPYC", 64},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Platform::conversionCountFor(c.configured, QString::fromLatin1(c.brand)), c.expected)
            << c.configured << " on " << c.brand;
    }

    // The first model name line wins, and the blank after Ultra is trimmed.
    EXPECT_EQ(Platform::processorBrandFromCpuinfo("processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                                                  "model name\t: Apple M2 Ultra \nprocessor\t: 1\n"
                                                  "model name\t: Something Else\n"),
              "Apple M2 Ultra");
    EXPECT_EQ(Platform::processorBrandFromCpuinfo("processor\t: 0\nFeatures\t: fp asimd\n"), "");
    // A buffer of 100 bytes holds 99 characters and the terminating null.
    EXPECT_EQ(Platform::processorBrandFromCpuinfo("model name: " + QByteArray(300, 'x')).size(), 99)
        << "read as into a buffer of 100 bytes";
}

TEST(ThreadBudget, TheCountIsDecidedOncePerProcess) {
    Platform::forgetConcurrentConversionCount();
    {
        TestSupport::ScopedUserDefault three("maxThreadCount", 3);
        EXPECT_EQ(Platform::concurrentConversionCount(), 3);
        TestSupport::ScopedUserDefault five("maxThreadCount", 5);
        EXPECT_EQ(Platform::concurrentConversionCount(), 3) << "a later change waits for the next start";
        // The cores are shared among the three conversions: 24 cores give 8 threads, 2 cores give
        // 0 raised to 1, and 64 give 21 cut to 16.
        EXPECT_EQ(Platform::codecThreadCount(), std::clamp(Platform::coreCount() / 3, 1, 16));
    }
    Platform::forgetConcurrentConversionCount();
    {
        TestSupport::ScopedUserDefault automatic("maxThreadCount", -1);
        EXPECT_EQ(Platform::concurrentConversionCount(),
                  Platform::conversionCountFor(0, Platform::processorBrandText()));
    }
    // Later tests in this process must not inherit the count remembered here.
    Platform::forgetConcurrentConversionCount();
}
