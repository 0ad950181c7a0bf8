/*
 * Tests the .cube parser on text and on files, plus the LUT model's own validation. A table of
 * small texts drives most of it: runCubeTable() sends each one through parseCapturing(), which
 * records the table or error together with the lines the parser logged as skipped, and
 * expectOutcome() compares all of that. The same table runs again under a locale with a decimal
 * comma, where number reading must not change. File tests use a temporary directory and cover
 * titles, extensions, encodings and paths that are not regular files. The parser's skip messages
 * on stderr are part of the tested behaviour.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <variant>

#include "PellixKit/Metadata/LUTParserCube3D.h"
#include "tests/support/NumericLocale.h"

using namespace PellixKit;

namespace {

// Has to match the parser's log text exactly; otherwise no skipped line is found and the cases
// that expect one fail.
const QString kSkipped = QStringLiteral("Found Unknown Header, Skipping: ");

// Either lut or error is set after a parse, never both. The skipped lines are filled in both
// cases, because the parser logs them before it knows whether the rest will succeed.
struct Outcome {
    std::optional<LUT> lut;
    std::optional<LUTParsingErrors::Case> error;
    QStringList skippedLines;  // as logged, each with its line feed
};

// Every logged skip is the fixed prefix followed by the line's own text, which ends in its line feed.
QStringList skippedLinesIn(const QString& log) {
    QStringList lines;
    // The search resumes right after the prefix just found, so each pass moves forward and the
    // loop ends when indexOf() gives -1.
    for (qsizetype at = log.indexOf(kSkipped); at >= 0; at = log.indexOf(kSkipped, at)) {
        at += kSkipped.size();
        const qsizetype lineFeed = log.indexOf(QLatin1Char('\n'), at);
        // The +1 keeps the line feed: for "0.5\n" four characters are taken. Without a line feed,
        // length -1 takes the rest of the log.
        lines << log.mid(at, lineFeed < 0 ? -1 : lineFeed - at + 1);
    }
    return lines;
}

// Runs one parse with stderr captured. Catching the parsing error lets control reach
// GetCapturedStderr() after a failure as well; that call ends the capture, and googletest allows
// just one stderr capture at a time.
Outcome parseCapturing(const QString& text) {
    Outcome outcome;
    testing::internal::CaptureStderr();
    try {
        outcome.lut = LUTParserCube3D::parse(text);
    } catch (const LUTParsingErrors& error) {
        outcome.error = error.errorCase();
    }
    outcome.skippedLines = skippedLinesIn(QString::fromStdString(testing::internal::GetCapturedStderr()));
    return outcome;
}

// Titles and comments as plain C strings (nullptr for none) keep the case table cheap to build.
LUT lut(const char* title, const char* comments, LUTDimensions type, qint64 size, std::vector<RGBTuple> rows = {}) {
    // nullptr becomes an unset value and "" a set but empty one. The cases rely on this: a bare
    // TITLE line gives an empty title, a text without one gives none.
    const auto text = [](const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; };
    return LUT(text(title), text(comments), {type, size}, std::move(rows));
}

constexpr auto k3D = LUTDimensions::LUT_3D_SIZE;
constexpr auto k1D = LUTDimensions::LUT_1D_SIZE;
constexpr const char* none = nullptr;

// One text with its expected table or error. Leaving out skipped means that nothing may be logged,
// so an unexpected skip fails the case.
struct Case {
    const char* name;
    QString text;
    std::variant<LUT, LUTParsingErrors::Case> expected;
    QStringList skipped = {};
};

// A 3D table of size 2 needs 2 × 2 × 2 = 8 rows. Red changes fastest and blue slowest, and
// kEightEntries lists the same order.
const QString kEightRows = QStringLiteral(
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
    "0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
const std::vector<RGBTuple> kEightEntries = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                             {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// Header lines come first, in any order, and the last title and last size win. A header line that
// isn't recognised is logged and skipped, together with blank lines after it. The first line
// starting with three numbers ends this region; from there on anything but numbers and empty lines
// is a parserError, even a comment or a late TITLE. A text whose header never gives a size ends in
// badSize. The number of rows is not compared with the size here: "LUT_3D_SIZE 2 # note" parses
// with no rows, and validate() is what refuses that.
std::vector<Case> cubeCases() {
    // Numbers are read as far as they go, and what follows starts the next item. "LUT_3D_SIZE
    // 33.0" gives size 33 and leaves ".0" as an unknown line; "1.2.3 4" gives 1.2, 0.3 and 4;
    // "0.5-0.25+1" gives three numbers without a blank. Rows are groups of three, so six numbers
    // on one line make two entries while four make an error. The same bad text can end differently
    // by position: "1,5 0 0" is skipped before the first row and fatal after it.
    return {
        // Whole files and the size line.
        {"typical file", "TITLE \"Demo\"\n# made by hand\nLUT_3D_SIZE 2\n\n" + kEightRows,
         lut("Demo", "made by hand", k3D, 2, kEightEntries)},
        {"empty text", "", LUTParsingErrors::badSize},
        {"titles and comments only", "TITLE \"x\"\n# a\n# b\n", LUTParsingErrors::badSize},
        {"size line without data", "LUT_1D_SIZE 0\n", lut(none, none, k1D, 0)},
        {"indented size line is skipped", " LUT_3D_SIZE 2\n", LUTParsingErrors::badSize, {" LUT_3D_SIZE 2\n"}},
        {"lower-case keyword is skipped", "lut_3d_size 2\n", LUTParsingErrors::badSize, {"lut_3d_size 2\n"}},
        {"keyword directly followed by digits", "LUT_3D_SIZE33\n", lut(none, none, k3D, 33)},
        {"signed sizes are kept", "LUT_1D_SIZE -4\n", lut(none, none, k1D, -4)},
        {"size written as 33.0", "LUT_3D_SIZE 33.0\n", lut(none, none, k3D, 33), {".0\n"}},
        {"spaces after the size", "LUT_1D_SIZE 1   \n1 2 3\n", lut(none, none, k1D, 1, {{1, 2, 3}}), {"   \n"}},
        {"comment after the size", "LUT_3D_SIZE 2 # note\n", lut(none, "note", k3D, 2)},
        {"last size line wins", "LUT_1D_SIZE 5\nLUT_3D_SIZE 2\n", lut(none, none, k3D, 2)},
        {"size past 64 bits is skipped",
         "LUT_3D_SIZE 9223372036854775808\n",
         LUTParsingErrors::badSize,
         {"LUT_3D_SIZE 9223372036854775808\n"}},
        {"smallest 64-bit size", "LUT_1D_SIZE -9223372036854775808\n",
         lut(none, none, k1D, std::numeric_limits<qint64>::min())},
        {"size keyword fused with a combining mark",
         QString::fromUtf8("LUT_1D_SIZE\u0301 1\nLUT_1D_SIZE 0\n"),
         lut(none, none, k1D, 0),
         {QString::fromUtf8("LUT_1D_SIZE\u0301 1\n")}},
        {"unicode blanks", QString::fromUtf8("LUT_1D_SIZE\u00a02\n\u3000 1\u20030\u202f0\u20284 5 6\u2029"),
         lut(none, none, k1D, 2, {{1, 0, 0}, {4, 5, 6}})},
        {"lone carriage returns end lines", "LUT_1D_SIZE 1\r1 2 3\r", lut(none, none, k1D, 1, {{1, 2, 3}})},

        // Titles.
        {"last title wins", "TITLE \"a\"\nTITLE \"b\"\nLUT_1D_SIZE 0\n", lut("b", none, k1D, 0)},
        {"quoted title with trailing blanks", "TITLE \"Look\"   \nLUT_1D_SIZE 0\n", lut("Look", none, k1D, 0)},
        {"unquoted title keeps trailing blanks", "TITLE Look  \nLUT_1D_SIZE 0\n", lut("Look  ", none, k1D, 0)},
        {"keyword directly followed by text", "TITLEDirect\nLUT_1D_SIZE 0\n", lut("Direct", none, k1D, 0)},
        {"quoted title over two lines", "TITLE \"a\nb\"\nLUT_1D_SIZE 0\n", lut("a\nb", none, k1D, 0)},
        {"unclosed quotation mark", "TITLE \"open\nLUT_1D_SIZE 0\n", lut("\"open", none, k1D, 0)},
        {"empty titles", "TITLE\nLUT_1D_SIZE 0\n", lut("", none, k1D, 0)},
        {"empty quoted title", "TITLE \"\"\nLUT_1D_SIZE 0\n", lut("", none, k1D, 0)},
        {"resolve title keyword", "  BMD_TITLE \"Grade\"\nLUT_1D_SIZE 0\n", lut("Grade", none, k1D, 0)},
        {"title at the very end has no line end", "LUT_1D_SIZE 0\nTITLE x", LUTParsingErrors::parserError},

        // Comments and the empty lines after header lines.
        {"comments join in order, keep trailing blanks", "#   first  \n#second\nLUT_1D_SIZE 0\n",
         lut(none, "first  \nsecond", k1D, 0)},
        {"blank lines after an unknown line go with it",
         "DOMAIN_MIN 0 0\n\n  \n\t\xE3\x80\x80\x0B\n\nLUT_1D_SIZE 0\nDOMAIN_MAX 1 1\n\nLUT_1D_SIZE 1\n",
         lut(none, none, k1D, 1),
         {"DOMAIN_MIN 0 0\n", "DOMAIN_MAX 1 1\n"}},
        {"a blank line without its line feed is no line",
         "DOMAIN_MIN 0 0\n  ",
         LUTParsingErrors::parserError,
         {"DOMAIN_MIN 0 0\n"}},
        {"empty line after an unquoted title", "TITLE x\n\nLUT_1D_SIZE 0\n", lut("x", none, k1D, 0), {"\n"}},
        {"empty lines swallowed after quoted title, size and comment", "TITLE \"x\"\n\n\nLUT_1D_SIZE 0\n\n# c\n\n",
         lut("x", "c", k1D, 0)},

        // Where the header region ends and the data rows begin.
        {"one or two numbers make an unknown line",
         "LUT_1D_SIZE 1\n0.5\n0.5 0.5\n1 2 3\n",
         lut(none, none, k1D, 1, {{1, 2, 3}}),
         {"0.5\n", "0.5 0.5\n"}},
        {"three numbers end the header region", "1 2 3\nLUT_1D_SIZE 1\n", LUTParsingErrors::parserError},
        {"empty lines between and after rows", "LUT_1D_SIZE 2\n1 2 3\n\n\n4 5 6\n\n\n",
         lut(none, none, k1D, 2, {{1, 2, 3}, {4, 5, 6}})},
        {"last row without line end", "LUT_1D_SIZE 1\n1 2 3", lut(none, none, k1D, 1, {{1, 2, 3}})},
        {"six numbers give two entries", "LUT_1D_SIZE 2\n1 2 3 4 5 6\n",
         lut(none, none, k1D, 2, {{1, 2, 3}, {4, 5, 6}})},
        {"blank line between rows", "LUT_1D_SIZE 2\n1 2 3\n   \n4 5 6\n", LUTParsingErrors::parserError},
        {"blank line after rows", "LUT_1D_SIZE 1\n1 2 3\n  ", LUTParsingErrors::parserError},
        {"comment after the first row", "LUT_1D_SIZE 2\n1 2 3\n# no\n4 5 6\n", LUTParsingErrors::parserError},
        {"keyword after the first row", "LUT_1D_SIZE 1\n1 2 3\nTITLE \"late\"\n", LUTParsingErrors::parserError},
        {"four numbers on a line", "LUT_1D_SIZE 1\n1 2 3 4\n", LUTParsingErrors::parserError},
        {"trailing garbage", "LUT_1D_SIZE 1\n1 2 3\ngarbage", LUTParsingErrors::parserError},
        {"skipped lines are logged even when the text then fails",
         "KEYWORD\nLUT_1D_SIZE 1\n1 2 3 x\n",
         LUTParsingErrors::parserError,
         {"KEYWORD\n"}},
        {"decimal comma before the data",
         "LUT_1D_SIZE 1\n1,5 0 0\n0 0 0\n",
         lut(none, none, k1D, 1, {{0, 0, 0}}),
         {"1,5 0 0\n"}},
        {"decimal comma in the data", "LUT_1D_SIZE 2\n0 0 0\n1,5 0 0\n", LUTParsingErrors::parserError},

        // Number forms.
        {"numbers without blanks between them", "LUT_1D_SIZE 1\n0.5-0.25+1\n",
         lut(none, none, k1D, 1, {{0.5, -0.25, 1}})},
        {"second decimal point starts a number", "LUT_1D_SIZE 1\n1.2.3 4\n", lut(none, none, k1D, 1, {{1.2, 0.3, 4}})},
        {"exponents and bare points", "LUT_1D_SIZE 1\n1e-3 .5 5.\n", lut(none, none, k1D, 1, {{0.001, 0.5, 5}})},
        {"infinities", "LUT_1D_SIZE 1\nINF -Infinity +inf\n",
         lut(none, none, k1D, 1,
             {{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
               std::numeric_limits<double>::infinity()}})},
        {"hexadecimal", "LUT_1D_SIZE 1\n0x1.8p1 -0X10 0x.8\n", lut(none, none, k1D, 1, {{3, -16, 0.5}})},
        {"exponent letter without digits", "LUT_1D_SIZE 1\n0 0 1.5e\n", LUTParsingErrors::parserError},
        {"huge exponent reads as infinity", "LUT_1D_SIZE 1\n1e999 0 0\n",
         lut(none, none, k1D, 1, {{std::numeric_limits<double>::infinity(), 0, 0}})},
        {"lone point", "LUT_1D_SIZE 0\n. 0 0\n", lut(none, none, k1D, 0), {". 0 0\n"}},
        {"lone plus sign", "LUT_1D_SIZE 0\n+ 0 0\n", lut(none, none, k1D, 0), {"+ 0 0\n"}},
        {"exponent without mantissa", "LUT_1D_SIZE 0\ne5 0 0\n", lut(none, none, k1D, 0), {"e5 0 0\n"}},
        {"hex prefix without digits", "LUT_1D_SIZE 0\n0x 0 0\n", lut(none, none, k1D, 0), {"0x 0 0\n"}},
        {"hex exponent must be decimal", "LUT_1D_SIZE 0\n0x1pA 0 0\n", lut(none, none, k1D, 0), {"0x1pA 0 0\n"}},
    };
}

// The trace adds the case name and line-end variant to each failure below, since the line number
// alone would not tell which table entry failed.
void expectOutcome(const Case& c, const Outcome& outcome, const char* variant) {
    SCOPED_TRACE(std::string(c.name) + " (" + variant + ")");
    if (const auto* expectedError = std::get_if<LUTParsingErrors::Case>(&c.expected)) {
        EXPECT_FALSE(outcome.lut.has_value());
        EXPECT_EQ(outcome.error, *expectedError);
    } else {
        // Must be an ASSERT, because the lines below read the optional. It leaves this function
        // only, so the remaining cases still run. The message shows the error number, or -1 if
        // there was none.
        ASSERT_TRUE(outcome.lut.has_value()) << "error " << (outcome.error ? static_cast<int>(*outcome.error) : -1);
        const LUT& expected = std::get<LUT>(c.expected);
        EXPECT_EQ(outcome.lut->title(), expected.title());
        EXPECT_EQ(outcome.lut->comments(), expected.comments());
        EXPECT_EQ(outcome.lut->type(), expected.type());
        EXPECT_EQ(outcome.lut->lutContents(), expected.lutContents());
    }
    // Checked after failed parses too: lines skipped before the error must still have been logged.
    EXPECT_EQ(outcome.skippedLines, c.skipped);
}

// Runs each case with LF and again with CRLF line ends.
void runCubeTable() {
    for (const Case& c : cubeCases()) {
        expectOutcome(c, parseCapturing(c.text), "LF");
        QString crlf = c.text;
        // The expected values stay as they are, so titles over two lines, joined comments and
        // logged lines must come out with plain line feeds for CRLF input as well. The case with
        // lone carriage returns contains no line feed and is simply parsed twice.
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        expectOutcome(c, parseCapturing(crlf), "CRLF");
    }
}

}  // namespace

TEST(LUTParserCube3D, TextTable) { runCubeTable(); }

TEST(LUTParserCube3D, TextTableUnderCommaDecimalLocale) {
    // Has to stay in scope until the table has run, as the checks below depend on this locale
    // being in effect.
    TestSupport::CommaDecimalLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    char buffer[16];
    // Proves that the C library really prints a comma now. Without this check the run below could
    // pass under an ordinary locale and show nothing.
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5") << "locale " << locale.name() << " is not in effect";
    runCubeTable();
}

// Kept out of the table because NaN is unequal to itself, so the comparison in expectOutcome()
// could never succeed.
TEST(LUTParserCube3D, NotANumberIsStoredAsRead) {
    const LUT lut = LUTParserCube3D::parse(QStringLiteral("LUT_1D_SIZE 1\nnan NaN -nan\n"));
    ASSERT_EQ(lut.lutContents().size(), 1u);
    const RGBTuple& entry = lut.lutContents().front();
    EXPECT_TRUE(std::isnan(entry.r) && std::isnan(entry.g) && std::isnan(entry.b));
    // Confirms that RGBTuple compares its numbers by the usual floating-point rules, not byte by
    // byte.
    EXPECT_NE(entry, entry);
}

// Builds tables directly, without the parser, so that size and row count can be combined freely. A
// 1D table needs as many entries as its size, a 3D table the cube of it, and a negative size is
// refused.
TEST(LUTParserCube3D, Validate) {
    const auto entries = [](size_t count) { return std::vector<RGBTuple>(count, RGBTuple{}); };
    struct ValidateCase {
        LUTDimensions type;
        qint64 size;
        size_t count;
        bool valid;
    };
    // 2097152 is 2^21, and its cube 2^63 is one more than a qint64 can hold. The smallest qint64
    // is the trickiest: its cube in wrapping 64-bit arithmetic is 0, which would match the empty
    // table, so the range has to be checked before multiplying.
    const ValidateCase cases[] = {
        {k3D, 2, 8, true},
        {k3D, 2, 7, false},
        {k3D, 2, 9, false},
        {k3D, 0, 0, true},
        {k3D, 1, 0, false},
        {k3D, -2, 0, false},
        {k1D, 4, 4, true},
        {k1D, 4, 3, false},
        {k1D, 0, 0, true},
        {k1D, -1, 0, false},
        // Sizes whose cube is past the 64-bit range must be refused, not converted.
        {k3D, 2097152, 0, false},
        {k3D, std::numeric_limits<qint64>::max(), 0, false},
        {k3D, std::numeric_limits<qint64>::min(), 0, false},
        {k1D, std::numeric_limits<qint64>::max(), 0, false},
    };
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.type).toStdString() << " " << c.size << " with " << c.count);
        const LUT table(std::nullopt, std::nullopt, {c.type, c.size}, entries(c.count));
        if (c.valid) {
            EXPECT_NO_THROW(table.validate());
        } else {
            try {
                table.validate();
                // Reached only if validate() returned normally. EXPECT_THROW could check the type
                // but not the error case.
                ADD_FAILURE() << "validate() accepted the table";
            } catch (const LUTParsingErrors& error) {
                EXPECT_EQ(error.errorCase(), LUTParsingErrors::badSize);
            }
        }
    }
}

// googletest creates a new fixture object for each test, so every test gets its own empty
// directory, which QTemporaryDir removes at the end.
class LUTFiles : public testing::Test {
protected:
    // The local QFile closes on return, so the bytes are flushed before the caller hands the URL
    // to the parser.
    QUrl write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path);
    }
    QTemporaryDir dir_;
};

TEST_F(LUTFiles, FileNameBecomesTitleOnlyWithoutTitleLine) {
    const LUT untitled = LUTParserCube3D::parse(write("Show LUT.v2.cube", "LUT_1D_SIZE 1\n0 0.5 1\n"));
    // The whole file name is used, with its inner dot and the extension.
    EXPECT_EQ(untitled.title(), QStringLiteral("Show LUT.v2.cube"));
    EXPECT_EQ(untitled.lutContents(), (std::vector<RGBTuple>{{0, 0.5, 1}}));

    const LUT emptyTitle = LUTParserCube3D::parse(write("named.cube", "TITLE \"\"\nLUT_1D_SIZE 0\n"));
    // An empty TITLE line still counts as a title. The comparison also fails for an unset title,
    // since an empty optional never equals a QString.
    EXPECT_EQ(emptyTitle.title(), QString());
}

TEST_F(LUTFiles, ExtensionMustBeExactlyCube) {
    // The content is valid in each file, which leaves the name as the reason for refusal. The
    // match is case-sensitive and looks at the last suffix; a file called just "cube" has none.
    for (const char* name : {"upper.CUBE", "mixed.Cube", "none", "cube", "trail.cube.txt"}) {
        const QUrl url = write(name, "LUT_1D_SIZE 0\n");
        try {
            LUTParserCube3D::parse(url);
            ADD_FAILURE() << name << " was read";
        } catch (const LUTParsingErrors& error) {
            EXPECT_EQ(error.errorCase(), LUTParsingErrors::unsupportedType) << name;
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Error parsing LUT: Unsuppoorted type."));
        }
    }
}

TEST_F(LUTFiles, EncodingsAndReadErrors) {
    const QByteArray text = "TITLE \"Grün\"\nLUT_1D_SIZE 1\n1 2 3\n";
    const QString decoded = QString::fromUtf8(text);
    // Builds UTF-16 little endian by hand: the byte order mark FF FE, then the low byte before the
    // high byte of each unit. The "ü" (U+00FC) becomes FC 00.
    const auto utf16le = [&] {
        QByteArray bytes("\xFF\xFE");
        for (const QChar c : decoded) bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
        return bytes;
    }();
    // One text in three encodings, plain UTF-8, UTF-8 with a byte order mark and UTF-16, must give
    // the same title. A mark left in the text would sit before TITLE and spoil the keyword.
    for (const auto& [name, bytes] : {std::pair{"plain.cube", text}, std::pair{"bom.cube", "\xEF\xBB\xBF" + text},
                                      std::pair{"utf16.cube", utf16le}}) {
        SCOPED_TRACE(name);
        const LUT lut = LUTParserCube3D::parse(write(name, bytes));
        EXPECT_EQ(lut.title(), QStringLiteral("Grün"));
        EXPECT_EQ(lut.lutContents().size(), 1u);
    }

    // Returns the code of the FileError, or -1 if the file was read. A LUTParsingErrors is not
    // caught and fails the test, which keeps read errors apart from syntax errors.
    const auto readError = [](const QUrl& url) -> qint64 {
        try {
            LUTParserCube3D::parse(url);
        } catch (const FileError& error) {
            EXPECT_FALSE(error.error().localizedDescription().isEmpty());
            return error.error().code();
        }
        return -1;
    };
    EXPECT_EQ(readError(QUrl::fromLocalFile(dir_.filePath("missing.cube"))), 260);
    // A lone FC byte is not valid UTF-8. It must be reported as an error rather than replaced by a
    // substitute character in the title.
    EXPECT_EQ(readError(write("latin1.cube", "TITLE \"Gr\xFCn\"\nLUT_1D_SIZE 0\n")), 264);
    QDir(dir_.path()).mkdir("folder.cube");
    // A folder can bear the right extension, so the name check lets it through and reading has to
    // fail.
    EXPECT_EQ(readError(QUrl::fromLocalFile(dir_.filePath("folder.cube"))), 256);
}

TEST_F(LUTFiles, FileTooLargeToBeALUTIsRefusedUnread) {
    const QString path = dir_.filePath("huge.cube");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. The result is badSize from
    // LUTParsingErrors, not a FileError.
    ASSERT_TRUE(file.resize(LUTParserCube3D::maximumFileSize + 1));  // sparse: costs no disk
    file.close();
    try {
        LUTParserCube3D::parse(QUrl::fromLocalFile(path));
        ADD_FAILURE() << "an oversized file was read";
    } catch (const LUTParsingErrors& error) {
        EXPECT_EQ(error.errorCase(), LUTParsingErrors::badSize);
    }
}

// Named like a LUT but not a regular file: refused at once, never waited on.
TEST_F(LUTFiles, FIFOsAndDevicesAreRefusedWithoutWaiting) {
    // Nobody opens this FIFO for writing, so an ordinary blocking open for reading would never
    // return.
    const QString fifo = dir_.filePath("pipe.cube");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList special{fifo};
    // /dev/zero never reaches an end of file. The link gives it a name with the right extension,
    // which also shows that the check applies to the link's target.
    ASSERT_TRUE(QFile::link("/dev/zero", dir_.filePath("zero.cube")));
    special << dir_.filePath("zero.cube");
    // Creating a device node needs root rights, so this case is added only when the test runs as
    // root.
    if (::geteuid() == 0) {
        const QString device = dir_.filePath("null.cube");
        ASSERT_EQ(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
        special << device;
    }
    for (const QString& path : special) {
        // Runs on its own thread so that a parse that hangs is noticed after ten seconds instead
        // of blocking the test. Capturing path by reference is fine because get() below waits for
        // the thread within the same loop pass.
        auto parse = std::async(std::launch::async, [&] {
            try {
                LUTParserCube3D::parse(QUrl::fromLocalFile(path));
            } catch (const FileError& error) {
                return error.error().localizedDescription();
            } catch (...) {
            }
            // Reached when the parse succeeded or threw something other than a FileError. The
            // empty text then fails the message check below.
            return QString();
        });
        if (parse.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << path.toStdString() << " was waited on";
            // Hand the waiting reader an end of file so the test can finish.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails if no one has the FIFO open for reading, hence
            // the test of the descriptor. Otherwise opening and closing it is enough to give the
            // reader its end of file.
            if (writer >= 0) ::close(writer);
        }
        EXPECT_TRUE(parse.get().contains("not a regular file")) << path.toStdString();
    }
}

// Hostile sizes stay linear: 400,000 comment lines, and a megabyte of blank lines after one skipped line,
// which logs that one line and nothing for the blanks.
TEST(LUTParserCube3D, LongCommentRunsAndBlankLinesCostLittle) {
    QString comments;
    for (int i = 0; i < 400000; ++i) comments += QStringLiteral("# c\n");
    comments += QStringLiteral("LUT_1D_SIZE 0\n");
    QElapsedTimer timer;
    timer.start();
    const LUT commented = LUTParserCube3D::parse(comments);
    // Ten seconds is a generous bound meant for slow machines: linear work stays far below it,
    // while copying the joined text again for each of the 400,000 lines would not be linear.
    EXPECT_LT(timer.elapsed(), 10000);
    ASSERT_TRUE(commented.comments().has_value());
    // Each comment adds the one character "c", and 399,999 line feeds join them: 400,000 + 399,999
    // = 799,999.
    EXPECT_EQ(commented.comments()->size(), 400000 * 2 - 1);

    // 1 << 20 is 1,048,576 line feeds, all of which belong to the unknown line before them. The
    // size line after them must still be found.
    const QString blanks =
        QStringLiteral("DOMAIN_MIN 0 0 0\n") + QString(1 << 20, QLatin1Char('\n')) + QStringLiteral("LUT_1D_SIZE 0\n");
    testing::internal::CaptureStderr();
    timer.restart();
    const LUT blank = LUTParserCube3D::parse(blanks);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(blank.type(), (LUTSize{k1D, 0}));
    // One prefix and the 17 characters of the skipped line fit easily; one log entry per blank
    // line would run to many megabytes.
    EXPECT_LT(log.size(), 1000u) << "the blank lines were logged";
}

TEST(LUTModel, DimensionsRawValuesAndErrorTexts) {
    EXPECT_EQ(LUTDimensionsFromRawValue("LUT_3D_SIZE"), k3D);
    EXPECT_EQ(LUTDimensionsFromRawValue("LUT_1D_SIZE"), k1D);
    // Raw values are matched with case, just as the parser skips a lower-case size keyword.
    EXPECT_EQ(LUTDimensionsFromRawValue("lut_3d_size"), std::nullopt);
    EXPECT_EQ(LUTDimensionsAllCases[0], k3D);
    EXPECT_EQ(LUTParsingErrors(LUTParsingErrors::badSize).errorDescription(),
              QStringLiteral("Error parsing LUT: Bad LUT size."));
    EXPECT_EQ(LUTParsingErrors(LUTParsingErrors::parserError).errorDescription(),
              QStringLiteral("Error parsing LUT: Unknown error."));
    EXPECT_EQ(LUTParsingErrors(LUTParsingErrors::badSize), LUTParsingErrors(LUTParsingErrors::badSize));
    // Equal hashes would be legal for a QHash and merely slower. The test asks for more, that the
    // two dimensions hash differently.
    EXPECT_NE(qHash(k3D), qHash(k1D));
}
