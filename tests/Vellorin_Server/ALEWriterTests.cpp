/*
 * Checks the text ALEWriter makes from an ALEDocument: header lines, a column line gathered from
 * the rows, then one tab-separated line for each row. Most tests build rows with row(), render in
 * memory and pick lines by position, so an additional header line shifts the indexes they use. The
 * last test goes through write() and reads the file back.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Vellorin_Server/ALEWriter.h"
#include "tests/Vellorin_Server/BridgeTestRecords.h"

using namespace Vellorin_Server;
using BridgeTest::fileURL;
using BridgeTest::linesOf;

namespace {

// split() keeps the empty text after the final newline, so a log of eight lines gives nine
// entries.
QStringList renderedLines(const ALEDocument& document) { return ALEWriter().render(document).split(u'\n'); }

ALERow row(QMap<QString, QString> data) { return ALERow{std::move(data)}; }

}  // namespace

TEST(ALEWriter, OneRowWithTheDefaultHeaderIsEightLines) {
    const ALEDocument document{{}, {row({{"Name", "X"}, {"Tape", "X"}})}};
    EXPECT_EQ(ALEWriter().render(document), "Heading\nFIELD_DELIM\tTABS\n\nColumn\nName\tTape\n\nData\nX\tX\n");
}

TEST(ALEWriter, ColumnsAreTheSortedUnionOfTheRowsKeys) {
    const ALEDocument document{{},
                               {row({{"Shutter", "180"}, {"Scene", "12"}, {"Camera", "A"}}),
                                row({{"Sensor FPS", "25"}, {"Aspect Ratio", "16:9"}, {"Camera", "B"}})}};
    const QStringList lines = renderedLines(document);
    EXPECT_EQ(lines.value(4), "Aspect Ratio\tCamera\tScene\tSensor FPS\tShutter");
    // Every data line has as many fields as the column line; a row without a value leaves its field empty.
    EXPECT_EQ(lines.value(7), "\tA\t12\t\t180");
    // Five columns need four tabs even when the last field is empty, hence the tab at the end.
    EXPECT_EQ(lines.value(8), "16:9\tB\t\t25\t");
    EXPECT_EQ(lines.value(9), "");
    EXPECT_EQ(lines.size(), 10);

    EXPECT_TRUE(ALEDocument{}.columns().empty());
}

TEST(ALEWriter, ColumnsSortByUnicodeScalarValues) {
    // By UTF-16 units the character outside the basic plane (a surrogate pair) would come first.
    const QString film = QString::fromUtf8("\xF0\x9F\x8E\xAC");  // U+1F3AC
    const QString wide = QString::fromUtf8("\xEF\xBC\xA1");      // U+FF21
    // QMap orders its keys by UTF-16 units, where the film sign starts with 0xD83C and so precedes
    // 0xFF21. The columns therefore can't simply take over the map's order.
    const ALEDocument document{{}, {row({{film, "1"}, {wide, "2"}, {"a", "3"}, {"B", "4"}})}};
    std::vector<QString> names;
    for (const ALEColumnDefinition& column : document.columns()) {
        names.push_back(column.name);
        EXPECT_EQ(column.defaultValue, "");
    }
    EXPECT_EQ(names, (std::vector<QString>{"B", "a", wide, film}));
}

TEST(ALEWriter, TabsAndLineBreaksInAnyFieldBecomeSingleSpaces) {
    struct Case {
        QString written;
        QString logged;
    };
    // A CRLF pair counts as one break and gives one space; LF followed by CR is two breaks and
    // gives two.
    const Case cases[] = {
        {"one\ttwo\r\nthree", "one two three"},
        {"one\ntwo\rthree", "one two three"},
        {"\r\n", " "},
        {"\n\r", "  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        ALEHeader header;
        header.fps = "25" + c.written;
        const ALEDocument document{header, {row({{"Reel", c.written}, {"Scene" + c.written, "12"}})}};
        const QStringList lines = renderedLines(document);
        // The FPS line moves the column names to index 5 and the row to index 8. Ten entries also
        // show that no line break from a value got through.
        ASSERT_EQ(lines.size(), 10) << c.written.toStdString();
        EXPECT_EQ(lines[2], "FPS\t25" + c.logged);
        EXPECT_EQ(lines[5], "Reel\tScene" + c.logged);
        EXPECT_EQ(lines[8], c.logged + "\t12");
    }
}

TEST(ALEWriter, HeaderLinesOnlyForFormatsThatHaveText) {
    ALEHeader header;
    // Neither this delimiter nor the note may reach the log: FIELD_DELIM stays TABS.
    header.fieldDelimiter = ",";
    header.videoFormat = "";
    header.audioFormat = "";
    header.fps = "";
    header.notes = {{"Note", "never written"}};
    EXPECT_EQ(ALEWriter().render({header, {row({{"Name", "X"}})}}),
              "Heading\nFIELD_DELIM\tTABS\n\nColumn\nName\n\nData\nX\n");

    header.videoFormat = "1080";
    header.fps = "25";
    EXPECT_EQ(ALEWriter().render({header, {row({{"Name", "X"}})}}),
              "Heading\nFIELD_DELIM\tTABS\nVIDEO_FORMAT\t1080\nFPS\t25\n\nColumn\nName\n\nData\nX\n");
}

TEST(ALEWriter, RowsReadAndChangeTheirValuesByColumn) {
    const ALEColumnDefinition reel = ALEColumns::column("Reel");
    const ALEColumnDefinition take = ALEColumns::column("Take", "1");
    ALERow first = row({{"Reel", "A001"}});
    // Values follow the order of the columns asked for, and Take, which the row lacks, gets its
    // column's default of 1.
    EXPECT_EQ(first.orderedValues({take, reel}), (QStringList{"1", "A001"}));

    first.setValue("A002", reel);
    EXPECT_EQ(first.value(reel), "A002");
    // Merges into a copy: Reel is replaced and Take is added.
    const ALERow second = first.withValues({{"Reel", "B001"}, {"Take", "4"}});
    EXPECT_EQ(second, row({{"Reel", "B001"}, {"Take", "4"}}));
    EXPECT_EQ(first, row({{"Reel", "A002"}})) << "the copies leave the row as it was";
    EXPECT_EQ(second.withValue("5", take).value(take), "5");
}

TEST(ALEWriter, WritesIntoAFolderChainThatDoesNotExistYet) {
    QTemporaryDir dir;
    const QString path = dir.filePath("day 1/card A/log.ale");
    // Both missing levels, day 1 and card A, have to be created before the file can be opened.
    ALEWriter().write({{}, {row({{"Name", "X"}})}}, fileURL(path));
    EXPECT_EQ(linesOf(path), (QStringList{"Heading", "FIELD_DELIM\tTABS", "", "Column", "Name", "", "Data", "X", ""}));
}
