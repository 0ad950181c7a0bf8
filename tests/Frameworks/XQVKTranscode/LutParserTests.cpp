// LUT files and texts into XQVKLut objects: the formats offered, good tables, and the ways a table can be
// unusable (each an error, never a crash).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"

namespace {

const QString kTwoPointCube = QStringLiteral(
    "TITLE \"swap\"\n# red and blue exchanged\nLUT_3D_SIZE 2\n"
    "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n");

std::shared_ptr<XQVKLutParser> cubeParser() { return XQVKLutParser::lutParserOfType(QStringLiteral("cube")); }

}  // namespace

TEST(LutParser, OffersCubeOnly) {
    EXPECT_EQ(XQVKLutParser::supportedFormats(), QStringList{QStringLiteral("cube")});
    EXPECT_TRUE(cubeParser());
    for (const char* other : {"3dl", "csp", "", "cube.txt"}) {
        EXPECT_FALSE(XQVKLutParser::lutParserOfType(QString::fromLatin1(other))) << other;
    }
}

TEST(LutParser, ReadsTablesRedFastest) {
    Platform::ErrorRef error;
    XQVKLutPtr lut = cubeParser()->parseLutInString(kTwoPointCube, &error);
    ASSERT_TRUE(lut) << error->localizedDescription().toStdString();
    EXPECT_EQ(lut->size(), 2);
    EXPECT_TRUE(lut->is3D());
    float r = 1, g = 0, b = 0;  // the table sends pure red to pure blue
    lut->apply(r, g, b, XQVKLut::Interpolation::trilinear);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(b, 1);

    XQVKLutPtr curves = cubeParser()->parseLutInString(QStringLiteral("LUT_1D_SIZE 2\n1 1 1\n0 0 0\n"), &error);
    ASSERT_TRUE(curves);
    EXPECT_FALSE(curves->is3D());
    r = 0.25f, g = 0.5f, b = 1.0f;
    curves->apply(r, g, b, XQVKLut::Interpolation::tetrahedral);
    EXPECT_FLOAT_EQ(r, 0.75f);
    EXPECT_FLOAT_EQ(g, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.0f);
}

TEST(LutParser, ReadsFilesAndTravelsInVariants) {
    const QString path = QDir(TranscodeTest::scratchFolder()).filePath(QStringLiteral("swap.cube"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kTwoPointCube.toUtf8());
    file.close();
    XQVKLutPtr lut = cubeParser()->parseLutAtURL(QUrl::fromLocalFile(path));
    ASSERT_TRUE(lut);
    const QVariant carried = QVariant::fromValue(lut);
    ASSERT_TRUE(carried.canConvert<XQVKLutPtr>());
    EXPECT_EQ(carried.value<XQVKLutPtr>(), lut);
}

TEST(LutParser, UnusableTablesGiveErrors) {
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"empty", QString()},
        {"no size line", QStringLiteral("0 0 0\n1 1 1\n")},
        {"too few entries", QStringLiteral("LUT_3D_SIZE 2\n0 0 0\n1 1 1\n")},
        {"size one", QStringLiteral("LUT_3D_SIZE 1\n0 0 0\n")},
        {"size too large", QStringLiteral("LUT_1D_SIZE 100000\n") + QStringLiteral("0 0 0\n").repeated(100000)},
        {"not numbers", QStringLiteral("LUT_3D_SIZE 2\nred green blue\n")},
        {"binary", QString::fromLatin1("\x01\x02\xff LUT")},
    };
    for (const Case& c : cases) {
        Platform::ErrorRef error;
        EXPECT_FALSE(cubeParser()->parseLutInString(c.text, &error)) << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_FALSE(error->localizedDescription().isEmpty()) << c.name;
    }
}

TEST(LutParser, MissingFileIsAnError) {
    Platform::ErrorRef error;
    const QString path = QDir(TranscodeTest::scratchFolder()).filePath(QStringLiteral("absent.cube"));
    EXPECT_FALSE(cubeParser()->parseLutAtURL(QUrl::fromLocalFile(path), &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().isEmpty());
}
