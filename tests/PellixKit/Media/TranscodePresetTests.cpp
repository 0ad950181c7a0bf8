// Transcode presets from YAML files: the scalar typing of the YAML 1.2 core schema, what fails a file with and
// without a log line, hostile documents, and the keyed coding round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>

#include "PellixKit/Media/TranscodePreset.h"
#include "Platform/JSONEncoder.h"

using namespace PellixKit;

namespace TranscodePresetFixtures {

// What one read of a preset file gave: the preset, empty when the file was refused, and how many
// log lines reported a parse failure for that path.
struct Read {
    std::optional<TranscodePreset> preset;
    int parseLogLines = 0;
};

// Stderr is captured only around the one call, so lines from earlier reads can't be counted here.
Read readPreset(const QString& path) {
    testing::internal::CaptureStderr();
    Read read;
    read.preset = TranscodePreset::withContentsOf(QUrl::fromLocalFile(path));
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    read.parseLogLines = int(log.count(QStringLiteral("Can't parse ") + QUrl::fromLocalFile(path).toString() + ": "));
    // The count of matching prefixes must equal the count of newlines, so a stray line, a message
    // broken over two lines or one naming another path fails here even when the caller's expected
    // count fits.
    EXPECT_EQ(read.parseLogLines, log.count(u'\n')) << log.toStdString();
    return read;
}

// Every call reuses the same file name in the folder, so the old text must be truncated away. The
// file is closed before the read so that buffered bytes reach the disk.
Read readText(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("preset.yaml"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    return readPreset(path);
}

// The three keys that suffice for a preset. Cases append one optional key to it, so whatever
// differs in the result comes from that key.
const QByteArray kHeader = "name: Web\ncodec: h264\nformat: mp4\n";

}  // namespace TranscodePresetFixtures

using namespace TranscodePresetFixtures;

// Three outcomes are told apart. A document that parses but has a missing or wrong required key
// gives no preset and no log line; a bad optional value is dropped or replaced and the preset
// stands; a document refused while parsing gives no preset and one line.
TEST(TranscodePreset, YAMLFilesAsOneTable) {
    QTemporaryDir dir;
    using Check = std::function<void(const TranscodePreset&)>;
    // One row of the table. An empty check goes with the rows that expect no preset.
    struct Case {
        const char* what;
        QByteArray text;
        bool present;
        int logLines;
        Check check;
    };
    // In the alias row each level repeats the one before ten times: a holds 10 scalars, b 100, and
    // so on up to f with 1,000,000, from a few hundred bytes of text. Its name, codec and format
    // are valid, so only the expansion can be the reason for the refusal.
    const std::vector<Case> cases = {
        {"full preset",
         "name: Web 720p\nshortName: Web\nuuid: 6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b\ncodec: h265\nformat: mov\n"
         "scaledSize:\n  width: 1280\n  height: 720\ntargetBitrate: 5000000\nfastStart: true\nunknown: [1, 2]\n",
         true, 0,
         [](const TranscodePreset& p) {
             // The text also holds an unknown key with a list as its value, which must neither
             // fail the file nor log.
             EXPECT_EQ(p.name, "Web 720p");
             EXPECT_EQ(p.shortName, QString("Web"));
             EXPECT_EQ(p.uuid, QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b")));
             EXPECT_EQ(p.codec, TranscodePreset::OutputCodec::h265);
             EXPECT_EQ(codecFourCC(p.codec), PLXCodecFourCC::h265);
             EXPECT_EQ(p.format, TranscodePreset::OutputFormat::mov);
             EXPECT_EQ(fileExtension(p.format), "mov");
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{1280, 720}));
             EXPECT_EQ(p.scaledSize->asNSSize(), QSizeF(1280, 720));
             EXPECT_EQ(p.targetBitrate, 5000000);
             EXPECT_EQ(p.fastStart, true);
         }},
        {"codec in another case", "name: X\ncodec: H264\nformat: mp4\n", false, 0, {}},
        {"format missing", "name: X\ncodec: h264\n", false, 0, {}},
        {"name not a string", "name: 12\ncodec: h264\nformat: mp4\n", false, 0, {}},
        {"quoted number is a name", "name: '12'\ncodec: h264\nformat: mp4\n", true, 0,
         [](const TranscodePreset& p) {
             // The quotes make 12 a string. The row before has it bare, which resolves to an
             // integer and fails the file.
             EXPECT_EQ(p.name, "12");
             EXPECT_FALSE(p.shortName);
             EXPECT_FALSE(p.scaledSize);
             EXPECT_FALSE(p.targetBitrate);
         }},
        {"fastStart absent", kHeader, true, 0, [](const TranscodePreset& p) { EXPECT_EQ(p.fastStart, false); }},
        {"fastStart yes is no Boolean", kHeader + "fastStart: yes\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_EQ(p.fastStart, false); }},
        {"fastStart TRUE", kHeader + "fastStart: TRUE\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_EQ(p.fastStart, true); }},
        {"width 99.9 only", kHeader + "scaledSize: {width: 99.9}\n", true, 0,
         [](const TranscodePreset& p) {
             // The fraction is cut off, not rounded to 100, and a side left out counts as 0.
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{99, 0}));
         }},
        {"empty size", kHeader + "scaledSize: {}\n", true, 0,
         [](const TranscodePreset& p) {
             // An empty mapping still yields a size, 0 by 0, unlike a value that is no mapping,
             // which leaves the size unset.
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{0, 0}));
         }},
        {"sides NaN, infinite, beyond 64 bits, text", kHeader + "scaledSize: {width: .nan, height: -.inf}\n", true, 0,
         [](const TranscodePreset& p) {
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{0, 0}));
         }},
        {"sides 1e30 and a word", kHeader + "scaledSize: {width: 1e30, height: wide}\n", true, 0,
         [](const TranscodePreset& p) {
             // 1e30 is a valid float but exceeds a 64-bit integer's range of about 9.2e18, so it
             // must become 0 and not go through an overflowing conversion.
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{0, 0}));
         }},
        {"sides hexadecimal and negative", kHeader + "scaledSize: {width: 0x780, height: -720.7}\n", true, 0,
         [](const TranscodePreset& p) {
             // 0x780 is 7 × 256 + 8 × 16 = 1920. The negative side is cut toward zero, so -720.7
             // gives -720 and not -721, and the sign is kept.
             EXPECT_EQ(p.scaledSize, (TranscodePreset::PresetSize{1920, -720}));
         }},
        {"size not a mapping", kHeader + "scaledSize: 1280x720\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_FALSE(p.scaledSize); }},
        {"bit rate 5.5", kHeader + "targetBitrate: 5.5\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_FALSE(p.targetBitrate); }},
        {"bit rate quoted", kHeader + "targetBitrate: \"5000000\"\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_FALSE(p.targetBitrate); }},
        {"bit rate octal", kHeader + "targetBitrate: 0o17\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_EQ(p.targetBitrate, 15); }},
        {"bit rate beyond 64 bits", kHeader + "targetBitrate: 99999999999999999999\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_FALSE(p.targetBitrate); }},
        {"uuid no UUID", kHeader + "uuid: not-a-uuid\n", true, 0,
         [](const TranscodePreset& p) { EXPECT_FALSE(p.uuid.isNull()); }},
        {"top-level list", "- name: X\n- codec: h264\n", false, 0, {}},
        {"empty file", "", false, 0, {}},
        {"bad YAML", "name: [unclosed\ncodec: h264\n", false, 1, {}},
        {"duplicate keys", "name: A\nname: B\ncodec: h264\nformat: mp4\n", false, 1, {}},
        {"deep nesting", QByteArray(100000, '[') + QByteArray(100000, ']'), false, 1, {}},
        {"expanding aliases",
         "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
         "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
         "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
         "name: X\ncodec: h264\nformat: mp4\n",
         false,
         1,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = readText(dir, c.text);
        EXPECT_EQ(read.preset.has_value(), c.present);
        EXPECT_EQ(read.parseLogLines, c.logLines);
        // The presence check above doesn't stop the test, so the preset is tested again before it
        // is dereferenced.
        if (read.preset && c.check) c.check(*read.preset);
    }
}

TEST(TranscodePreset, EveryReadOfAFileWithoutUUIDGetsAFreshOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.yaml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kHeader);
    file.close();
    // Both reads see the same unchanged file, so differing UUIDs can't come from its content.
    const Read first = readPreset(path), second = readPreset(path);
    ASSERT_TRUE(first.preset && second.preset);
    EXPECT_FALSE(first.preset->uuid.isNull());
    EXPECT_NE(first.preset->uuid, second.preset->uuid);
}

TEST(TranscodePreset, FilesThatCannotBeReadLogOnce) {
    QTemporaryDir dir;
    // 100 MB without taking the disk: refused by its size before a byte is read.
    const QString large = dir.filePath(QStringLiteral("large.yaml"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(100 * 1000 * 1000));
    file.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo.yaml"));
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer
    // and hang the test, so the read has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // An oversized file, a pipe, a folder and a missing path must all end alike: no preset and
    // exactly one line.
    for (const QString& path : {large, fifo, dir.path(), dir.filePath(QStringLiteral("missing.yaml"))}) {
        SCOPED_TRACE(path.toStdString());
        const Read read = readPreset(path);
        EXPECT_FALSE(read.preset);
        EXPECT_EQ(read.parseLogLines, 1);
    }
}

TEST(TranscodePreset, KeyedCodingRoundTrip) {
    TranscodePreset full;
    full.name = QStringLiteral("HEVC");
    full.shortName = QStringLiteral("H");
    full.uuid = QUuid::createUuid();
    full.codec = TranscodePreset::OutputCodec::h265;
    full.format = TranscodePreset::OutputFormat::mp4;
    full.scaledSize = TranscodePreset::PresetSize{1920, 1080};
    full.targetBitrate = 8000000;
    full.fastStart = false;
    // Only name and UUID are set; codec and format keep their defaults and the optional members
    // stay unset.
    TranscodePreset bare;
    bare.name = QStringLiteral("Bare");
    bare.uuid = QUuid::createUuid();
    for (const TranscodePreset& preset : {full, bare}) {
        // The trip goes through JSON text, not just the object in memory, so number and string
        // formatting are covered too.
        const QByteArray json = Platform::encodePrettyJSON(preset.toJSON());
        const QJsonValue parsed = QJsonDocument::fromJson(json).object();
        EXPECT_EQ(TranscodePreset::fromJSON(parsed), preset) << json.toStdString();
    }
    const QJsonObject bareJSON = QJsonDocument::fromJson(Platform::encodePrettyJSON(bare.toJSON())).object();
    // QJsonObject returns its keys sorted, hence the alphabetical list. Unset members must leave
    // no key at all, not a null.
    EXPECT_EQ(bareJSON.keys(), (QStringList{"codec", "format", "name", "uuid"}));
    EXPECT_EQ(bareJSON.value("uuid").toString(), bare.uuid.toString(QUuid::WithoutBraces).toUpper());

    // Each case starts again from the good object, so a throw can only come from the one change
    // made.
    QJsonObject wrong = bareJSON;
    wrong.insert("codec", "H264");
    EXPECT_THROW(TranscodePreset::fromJSON(wrong), DecodingError);
    wrong = bareJSON;
    // Stricter than the YAML path, where a missing UUID is replaced by a fresh one.
    wrong.remove("uuid");
    EXPECT_THROW(TranscodePreset::fromJSON(wrong), DecodingError);
    wrong = bareJSON;
    // In YAML the same 5.5 merely leaves the bit rate unset; here it fails the whole decoding.
    wrong.insert("targetBitrate", 5.5);
    EXPECT_THROW(TranscodePreset::fromJSON(wrong), DecodingError);
    wrong = bareJSON;
    // The height is missing. YAML would read it as 0, while keyed decoding requires both sides.
    wrong.insert("scaledSize", QJsonObject{{"width", 3}});
    EXPECT_THROW(TranscodePreset::fromJSON(wrong), DecodingError);
}
