// LUT files and texts into XQVKLut objects: the formats offered, good tables, and the ways a table can be
// unusable (each an error, never a crash), and the lookup on 8-bit pictures against the lookup itself.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"

namespace {

// Feeds cube tables, as text and as a file, to the cube parser and judges the resulting lookup
// objects by the colours they give. Several tests share one small table that swaps red and blue.
// Unusable input must come back as a null table together with an error that carries a message. The
// last test packs many chosen colours into one picture and compares the whole-picture byte lookup,
// into a separate buffer and in place, with a reference that sends each colour through the
// floating-point lookup.
const QString kTwoPointCube = QStringLiteral(
    "TITLE \"swap\"\n# red and blue exchanged\nLUT_3D_SIZE 2\n"
    "0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n");

std::shared_ptr<XQVKLutParser> cubeParser() { return XQVKLutParser::lutParserOfType(QStringLiteral("cube")); }

}  // namespace

TEST(LutParser, OffersCubeOnly) {
    EXPECT_EQ(XQVKLutParser::supportedFormats(), QStringList{QStringLiteral("cube")});
    EXPECT_TRUE(cubeParser());
    // The empty name and a name that merely begins with "cube" must be refused too, so a prefix
    // match would not be enough.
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
    // With red fastest, pure red is entry 1 + 2 * 0 + 4 * 0 = 1, which holds 0 0 1. Reading the
    // table blue fastest would pick entry 4, 1 0 0, and leave red unchanged.
    float r = 1, g = 0, b = 0;  // the table sends pure red to pure blue
    lut->apply(r, g, b, XQVKLut::Interpolation::trilinear);
    EXPECT_FLOAT_EQ(r, 0);
    EXPECT_FLOAT_EQ(g, 0);
    EXPECT_FLOAT_EQ(b, 1);

    // A falling two-entry curve gives 1 - x in each channel, so 0.25 becomes 0.75. Tetrahedra
    // exist only in a cube, so curves must still interpolate linearly when tetrahedral is asked
    // for.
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
    // Closing flushes the buffered text, so the parser finds the complete table on disk.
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
    // The oversized table does supply its 100000 entries, so a count check alone could not refuse
    // it. The short one declares 2 points a side, which needs 2 * 2 * 2 = 8 entries, and gives 2.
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
        // A fresh error for each case keeps an earlier message from satisfying the checks below.
        Platform::ErrorRef error;
        EXPECT_FALSE(cubeParser()->parseLutInString(c.text, &error)) << c.name;
        // The next line dereferences the error, so a missing one has to end the test here.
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

namespace {

// What apply gives for an 8-bit component triple, kept as a 16-bit working picture keeps it and shown in 8 bits.
std::array<int, 3> appliedBytes(const XQVKLut& lut, int red, int green, int blue,
                                XQVKLut::Interpolation interpolation) {
    // Multiplying by 257 spreads a byte over 16 bits without loss: 255 * 257 = 65535 gives 1.0,
    // and 128 gives 32896 / 65535, the same fraction as 128 / 255.
    float r = float(red * 257) / 65535.0f, g = float(green * 257) / 65535.0f, b = float(blue * 257) / 65535.0f;
    lut.apply(r, g, b, interpolation);
    const auto byte = [](float v) {
        // Results can leave 0 to 1, as the 1.2 in the curves table does, so they are clamped
        // before they are scaled.
        const long wide = std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f);
        // Adding 32767, half the divisor, rounds to the nearest byte: 32896 * 255 + 32767 =
        // 8421247, and dividing by 65535 gives 128.
        return int((wide * 255 + 32767) / 65535);
    };
    return {byte(r), byte(g), byte(b)};
}

}  // namespace

TEST(LutParser, TheEightBitLookupIsTheLookup) {
    // Colours: the cube's corners, its edges (two components at 0 or 255, the third along the axis), greys
    // (equal fractions, where tetrahedra meet), multiples of 15 (grid points of an 18-point cube) and a spread.
    std::vector<std::array<int, 3>> colours;
    // A 33-point cube has a grid point every 255 / 32 = 7.97, so 7 and 8, 127 and 128, and 247 and
    // 248 each lie on either side of one.
    const int along[] = {0, 1, 7, 8, 15, 30, 127, 128, 129, 240, 247, 248, 254, 255};
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner)
            for (int v : along) {
                std::array<int, 3> c{};
                c[size_t(axis)] = v;
                // The two bits of corner put the other components at 0 or 255, so the four values
                // walk the four edges parallel to this axis.
                c[size_t((axis + 1) % 3)] = (corner & 1) ? 255 : 0;
                c[size_t((axis + 2) % 3)] = (corner & 2) ? 255 : 0;
                colours.push_back(c);
            }
    for (int v = 0; v < 256; ++v) colours.push_back({v, v, v});
    // Red and green stay on grid points of the 18-point cube, while blue leaves them from v = 45
    // on, where 315 % 256 = 59.
    for (int v = 0; v <= 255; v += 15) colours.push_back({v, 255 - v, (v * 7) % 256});
    // The fixed seed makes the spread the same on every run, so a failing colour can be
    // reproduced.
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        std::array<int, 3> c{};
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is taken because the
        // low bits of such a generator repeat after short periods.
        for (int& v : c) v = int((seed = seed * 1664525u + 1013904223u) >> 24);
        colours.push_back(c);
    }

    const struct {
        const char* what;
        XQVKLutPtr lut;
    } tables[] = {
        {"33-point mixing cube", TranscodeTest::mixingCube(33)},
        {"18-point mixing cube", TranscodeTest::mixingCube(18)},
        {"2-point red-blue swap", cubeParser()->parseLutInString(kTwoPointCube)},
        {"curves", cubeParser()->parseLutInString(QStringLiteral("LUT_1D_SIZE 3\n1 0 0.5\n0.2 0.9 0.5\n0 1 1.2\n"))},
    };
    // A picture of one colour a pixel, 61 pixels a row and rows padded past them, alpha anything.
    constexpr int width = 61;
    // Source rows take 61 * 4 + 12 = 256 bytes and the separate output's rows 244, so mixing up
    // the two strides shows as wrong colours.
    constexpr ptrdiff_t rowBytes = width * 4 + 12;
    // Rounds up so that a partly filled last row still gets its place; the unused pixels there
    // stay zero and are not compared.
    const int height = int((colours.size() + width - 1) / width);
    std::vector<uint8_t> picture(size_t(rowBytes) * height, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        uint8_t* p = picture.data() + ptrdiff_t(i / width) * rowBytes + ptrdiff_t(i % width) * 4;
        // Bytes lie as blue, green, red, alpha, while the colours are stored red first.
        p[0] = uint8_t(colours[i][2]), p[1] = uint8_t(colours[i][1]), p[2] = uint8_t(colours[i][0]);
        p[3] = uint8_t(i * 37);
    }
    for (const auto& table : tables) {
        ASSERT_TRUE(table.lut) << table.what;
        for (auto interpolation : {XQVKLut::Interpolation::trilinear, XQVKLut::Interpolation::tetrahedral}) {
            SCOPED_TRACE(std::string(table.what) +
                         (interpolation == XQVKLut::Interpolation::trilinear ? ", trilinear" : ", tetrahedral"));
            std::vector<uint8_t> out(size_t(width) * 4 * height, 0);
            table.lut->applyToBGRA8(picture.data(), rowBytes, out.data(), width * 4, width, height, interpolation);
            // In place, the rows read and written are the same.
            std::vector<uint8_t> inPlace = picture;
            table.lut->applyToBGRA8(inPlace.data(), rowBytes, inPlace.data(), rowBytes, width, height, interpolation);
            int mismatches = 0;
            // Stops after five mismatches for each table and interpolation, so a broken lookup
            // does not flood the log with thousands of lines.
            for (size_t i = 0; i < colours.size() && mismatches < 5; ++i) {
                const auto expected =
                    appliedBytes(*table.lut, colours[i][0], colours[i][1], colours[i][2], interpolation);
                const uint8_t* got = out.data() + ptrdiff_t(i / width) * width * 4 + ptrdiff_t(i % width) * 4;
                const uint8_t* again = inPlace.data() + ptrdiff_t(i / width) * rowBytes + ptrdiff_t(i % width) * 4;
                const std::array<int, 4> shown{got[2], got[1], got[0], got[3]},
                    shownAgain{again[2], again[1], again[0], again[3]};
                // Alpha must come out as 255 whatever the source pixel held.
                const std::array<int, 4> wanted{expected[0], expected[1], expected[2], 255};
                if (shown != wanted || shownAgain != wanted) {
                    ++mismatches;
                    ADD_FAILURE() << "colour " << colours[i][0] << "," << colours[i][1] << "," << colours[i][2]
                                  << ": wanted " << wanted[0] << "," << wanted[1] << "," << wanted[2] << " got "
                                  << shown[0] << "," << shown[1] << "," << shown[2] << "," << shown[3] << " / "
                                  << shownAgain[0] << "," << shownAgain[1] << "," << shownAgain[2] << ","
                                  << shownAgain[3];
                }
            }
        }
    }
}
