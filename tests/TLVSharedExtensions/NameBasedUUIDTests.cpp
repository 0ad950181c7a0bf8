/*
 * Checks that UUID::v5 turns a namespace and a name into a repeatable UUID with the right version
 * and variant bits, first against fixed vectors and then over 200 generated names. A second test
 * feeds it one word in two Unicode forms and takes Qt's createUuidV5 over the UTF-8 bytes as the
 * reference.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QUuid>

#include "TLVSharedExtensions/NameBasedUUID.h"
#include "tests/support/QtPrinters.h"

using TLVSharedExtensions::UUID;

TEST(NameBasedUUID, KnownVectorsAndVersionBits) {
    const QUuid zero;
    const QUuid dns(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    struct Case {
        QUuid nameSpace;
        QString name;
        const char* uuid;
    };
    const Case cases[] = {
        {zero, "abc", "b01d8779-68c6-576d-bef4-26488c9c9223"},
        {dns, "abc", "6cb8e707-0fc5-5f55-88d4-d4fed43e64a8"},
        {zero, "", "e129f27c-5103-5c5c-844b-cdf0a15e160d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UUID::v5(c.nameSpace, c.name).toString(QUuid::WithoutBraces), c.uuid) << c.name.toStdString();
        EXPECT_EQ(UUID::v5(c.nameSpace, c.name), UUID::v5(c.nameSpace, c.name));
    }

    QSet<QUuid> seen;
    for (int i = 0; i < 200; ++i) {
        const QUuid derived = UUID::v5(dns, QStringLiteral("clip %1").arg(i));
        const QString text = derived.toString(QUuid::WithoutBraces);
        // Without braces the groups start at 0, 9, 14, 19 and 24, so index 14 is the version digit
        // and index 19 the variant digit. The variant's top two bits are 10, which leaves only 8,
        // 9, a or b.
        EXPECT_EQ(text[14], u'5') << text.toStdString();
        EXPECT_TRUE(QStringLiteral("89ab").contains(text[19])) << text.toStdString();
        EXPECT_EQ(derived.version(), QUuid::Sha1);
        EXPECT_EQ(derived.variant(), QUuid::DCE);
        seen.insert(derived);
    }
    EXPECT_EQ(seen.size(), 200);
}

// The name's bytes are taken as they are: the same name in two Unicode normal forms gives two UUIDs.
TEST(NameBasedUUID, NamesAreNotNormalised) {
    const QUuid dns(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    // In UTF-8 the last letter is C3 A9 here and 65 CC 81 in the decomposed form, so different
    // bytes are hashed.
    const QString precomposed = QString::fromUtf16(u"Caf\u00E9");
    const QString decomposed = QString::fromUtf16(u"Cafe\u0301");
    EXPECT_NE(UUID::v5(dns, precomposed), UUID::v5(dns, decomposed));
    EXPECT_EQ(UUID::v5(dns, precomposed), QUuid::createUuidV5(dns, precomposed.toUtf8()));
    EXPECT_EQ(UUID::v5(dns, decomposed), QUuid::createUuidV5(dns, decomposed.toUtf8()));
}
