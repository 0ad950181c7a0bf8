/*
 * Checks how clip descriptions become JSON text or files, how that JSON reads back, and which
 * exceptions report a failure. Most tests take a description from convertedClip(), change a member
 * or two, pass it to JSONMetadataCoder and parse the result again with Qt's own JSON reader. Raw
 * text is compared where a parser would hide the difference, as with escaped slashes or digits of
 * a float. The file tests look beyond the exception at what is left on disk: old content, stray
 * files, file type and mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <future>
#include <limits>

#include "PellixKit/Metadata/JSONMetadataCoder.h"

using namespace PellixKit;

namespace {

// Gives empty bytes both for an empty file and for one that can't be opened, so callers compare
// with text that is not empty. On a FIFO it blocks until a writer opens the other end, then reads
// until that writer closes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A description as the metadata bridge fills one for a converted clip.
ClipItemDescription convertedClip(const QString& name) {
    ClipItemDescription clip;
    clip.clipUUID = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    clip.clipName = name;
    clip.filePath = "/Volumes/CARD/" + name + ".mov";
    clip.format = "MOV";
    clip.duration = Time(1001, 30000);
    // 107892 frames are one hour of drop-frame counting: 17982 frames per ten minutes, times 6.
    clip.timecode = TimeCode(PLXTimecode(107892, true, 1001, 30000));
    clip.destinationPath = "/Users/editor/Out/" + name + ".mov";
    // The optional arguments passed as nullopt matter: the shape test expects an unset member such
    // as isRAW to be missing from the output.
    clip.videoTracks = std::vector<VideoTrack>{
        VideoTrack("apch", "Apple ProRes 422 HQ", 30000, Time(1001, 30000), Size{1920, 1080}, Size{1920, 1080},
                   FrameRate(1001, 30000), "Rec. 709", std::nullopt, "4:2:2", "progressive", "16:9", std::nullopt)};
    // Set but empty, unlike an unset list. The first is written as [], the second is left out.
    clip.audioTracks = std::vector<AudioTrack>{};
    clip.metaData.insert("Reel", MetadataValue::string("A001"));
    // Empty text and an empty value are different things: "Scene" has to survive encoding, while
    // "Unset" below is dropped.
    clip.metaData.insert("Scene", MetadataValue::string(""));
    clip.metaData.insert("Unset", MetadataValue::empty());
    return clip;
}

}  // namespace

TEST(ClipItemDescription, FreshDescriptionHasExactlyThreeMembers) {
    // Compared byte for byte, which fixes the layout too: two-space indent, a space on both sides
    // of the colon, sorted keys, {} on one line and no line feed at the end.
    EXPECT_EQ(JSONMetadataCoder::encodeClipDescriptions({ClipItemDescription()}).toStdString(),
              "{\n"
              "  \"clipName\" : \"\",\n"
              "  \"format\" : \"Mov\",\n"
              "  \"metaData\" : {}\n"
              "}");
}

TEST(ClipItemDescription, DerivedNumbers) {
    // 1001 / 30000 is 0.0333666..., rounded here to single precision.
    EXPECT_EQ(Time(1001, 30000).seconds, 0.033366665f);
    // A zero timescale gives 0 seconds rather than the infinity that a float division would yield,
    // which could not be written as a JSON number.
    EXPECT_EQ(Time(5, 0).seconds, 0.0f);
    // The rate is the inverse of the frame duration, 30000 / 1001 = 29.97003. A zero on either
    // side therefore leaves it unset.
    EXPECT_EQ(FrameRate(1001, 30000).framePerSecond, 29.97003f);
    EXPECT_EQ(FrameRate(1001, 0).framePerSecond, std::nullopt);
    EXPECT_EQ(FrameRate(0, 30000).framePerSecond, std::nullopt) << "a zero frame duration states no rate";
    // These times have no finite length, so each is stored as 0/0.
    for (const PLXTime& special : {PLXTime::positiveInfinity(), PLXTime::negativeInfinity(), PLXTime::invalid()}) {
        EXPECT_EQ(Time(special), Time(0, 0));
    }
    EXPECT_EQ(Time(PLXTime(600, 24)), Time(600, 24));

    // 90000 frames of 1/25 second are 3600 seconds, hence one hour exactly.
    const TimeCode timecode(PLXTimecode(90000, false, 1, 25));
    EXPECT_EQ(timecode.frameCount, 90000);
    EXPECT_EQ(timecode.frameRate, FrameRate(1, 25));
    EXPECT_FALSE(timecode.drop);
    EXPECT_EQ(timecode.string, "01:00:00:00");
}

// The top-level JSON type depends on the count: none gives [], one gives a bare object, two give
// an array. The three writes share one path, so the later ones also replace an existing file.
TEST(JSONMetadataCoder, ShapeForZeroOneAndTwoDescriptions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("metadata.json");
    const QUrl url = QUrl::fromLocalFile(path);

    JSONMetadataCoder::writeJSONforClipDescriptions({}, url);
    EXPECT_EQ(readFile(path), "[]");

    const std::vector<ClipItemDescription> one{convertedClip("A001C003")};
    JSONMetadataCoder::writeJSONforClipDescriptions(one, url);
    const QByteArray text = readFile(path);
    const QJsonDocument single = QJsonDocument::fromJson(text);
    ASSERT_TRUE(single.isObject()) << "one description is written as one object, not an array";

    // What a reader of the file sees.
    const QJsonObject clip = single.object();
    // With captureTime the object would have eleven members; convertedClip() sets the other ten or
    // takes their defaults.
    EXPECT_EQ(clip.keys().size(), 11 - 1) << "captureTime is absent and left out";
    EXPECT_EQ(clip["filePath"].toString(), "/Volumes/CARD/A001C003.mov");
    // Needs the raw bytes, since parsing turns \/ back into a plain slash.
    EXPECT_TRUE(text.contains(R"("\/Volumes\/CARD\/A001C003.mov")")) << "every slash escaped";
    // A float widened to double before printing would show more digits than these.
    EXPECT_TRUE(text.contains("\"seconds\" : 0.033366665")) << "singles at single precision";
    EXPECT_TRUE(text.contains("\"framePerSecond\" : 29.97003"));
    EXPECT_EQ(clip["timecode"]["string"].toString(), PLXTimecode(107892, true, 1001, 30000).string());
    EXPECT_EQ(clip["timecode"]["drop"].toBool(), true);
    EXPECT_EQ(clip["videoTracks"][0]["encodedSize"]["width"].toInt(), 1920);
    EXPECT_FALSE(clip["videoTracks"][0].toObject().contains("isRAW"));
    EXPECT_TRUE(clip["audioTracks"].isArray());
    EXPECT_TRUE(clip["audioTracks"].toArray().isEmpty()) << "present but empty is written as []";
    const QJsonObject metaData = clip["metaData"].toObject();
    EXPECT_EQ(metaData.keys(), (QStringList{"Reel", "Scene"})) << "empty entries removed, empty text kept";
    EXPECT_EQ(metaData["Scene"].toString(), "");
    // Still Reel, Scene and Unset: the empty entry is dropped from the output, not from the vector
    // passed in.
    EXPECT_EQ(one.front().metaData.size(), 3) << "the caller's description is not changed";

    ClipItemDescription second = convertedClip("A001C004");
    // Unset instead of empty, the counterpart to the audioTracks check above.
    second.videoTracks.reset();
    JSONMetadataCoder::writeJSONforClipDescriptions({one.front(), second}, url);
    const QJsonDocument two = QJsonDocument::fromJson(readFile(path));
    ASSERT_TRUE(two.isArray());
    ASSERT_EQ(two.array().size(), 2);
    EXPECT_EQ(two.array().at(0)["clipName"].toString(), "A001C003");
    EXPECT_EQ(two.array().at(1)["clipName"].toString(), "A001C004");
    EXPECT_FALSE(two.array()[1].toObject().contains("videoTracks")) << "an absent list is not written";
}

TEST(JSONMetadataCoder, ValuesAndDatesAsNumbers) {
    ClipItemDescription clip;
    // One day after the reference date, so 24 × 3600 = 86400 seconds.
    clip.captureTime = QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC);
    clip.metaData.insert("date", MetadataValue::date(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)));
    // Bytes 01 02 FF become the base64 text "AQL/".
    clip.metaData.insert("data", MetadataValue::data("\x01\x02\xff"));
    clip.metaData.insert("bool", MetadataValue::bool_(false));
    clip.metaData.insert("double", MetadataValue::double_(0.1));
    clip.metaData.insert("int", MetadataValue::int_(0));
    clip.metaData.insert("float", MetadataValue::float_(1001.0f / 30000.0f));
    // NaN has no JSON form. Inside metaData it turns into {} and the clip is still written,
    // whereas a non-finite duration makes the whole write fail, as
    // UnencodableClipIsNamedAndNothingIsWritten shows.
    clip.metaData.insert("nan", MetadataValue::double_(std::numeric_limits<double>::quiet_NaN()));
    clip.metaData.insert("timecode", MetadataValue::timecode(TimeCode(PLXTimecode(25, false, 1, 25))));
    clip.metaData.insert("time", MetadataValue::timescale(Time(1, 24)));

    const QByteArray text = JSONMetadataCoder::encodeClipDescriptions({clip});
    const QJsonObject object = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(object["captureTime"].toDouble(), 86400.0) << "seconds since 2001-01-01 UTC";
    const QJsonObject values = object["metaData"].toObject();
    EXPECT_EQ(values["date"].toDouble(), 60.0);
    EXPECT_EQ(values["data"].toString(), "AQL/");
    // Compared as a QJsonValue because toBool() would also answer false for a missing entry. The
    // same goes for the integer 0 below.
    EXPECT_EQ(values["bool"], QJsonValue(false));
    EXPECT_EQ(values["double"].toDouble(), 0.1);
    EXPECT_EQ(values["int"], QJsonValue(0));
    EXPECT_TRUE(text.contains("\"float\" : 0.033366665"));
    EXPECT_EQ(values["nan"], QJsonValue(QJsonObject())) << "a non-finite value leaves its entry empty";
    EXPECT_EQ(values["timecode"]["string"].toString(), "00:00:01:00");
    EXPECT_EQ(values["time"]["timescale"].toInt(), 24);
}

// JSON does not record the kind of a metadata value, so the reader picks one from the JSON type.
// Text survives the round trip; data, int, float and double values would come back as another
// kind.
TEST(JSONMetadataCoder, ReadsBackWithDefaultKinds) {
    const ClipItemDescription original = convertedClip("A001C003");
    const QJsonDocument document = QJsonDocument::fromJson(JSONMetadataCoder::encodeClipDescriptions({original}));
    const ClipItemDescription back = ClipItemDescription::fromJSON(document.object());
    ClipItemDescription expected = original;
    // An empty value is never written, so it can't come back.
    expected.metaData.remove("Unset");
    EXPECT_EQ(back, expected);

    struct Case {
        const char* json;
        MetadataValue::Kind kind;
    };
    // Strings stay strings even when they look like base64, numbers become dates, and objects are
    // told apart by their members: frameCount and its companions make a timecode, value with
    // timescale and seconds a time.
    const Case cases[] = {
        {R"("text")", MetadataValue::Kind::string},
        {R"("AQL/")", MetadataValue::Kind::string},
        {"12", MetadataValue::Kind::date},
        {"0.5", MetadataValue::Kind::date},
        {"true", MetadataValue::Kind::bool_},
        {R"({"frameCount":1,"frameRate":{"value":1,"timescale":25},"drop":false,"string":"00:00:00:01"})",
         MetadataValue::Kind::timecode},
        {R"({"value":1,"timescale":24,"seconds":0.041666668})", MetadataValue::Kind::timescale},
    };
    for (const Case& c : cases) {
        // QJsonDocument takes an array or an object at the top level, so the bare value is wrapped
        // in an array and taken out again.
        const QJsonValue json = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
        EXPECT_EQ(MetadataValue::fromJSON(json).kind(), c.kind) << c.json;
    }
    EXPECT_EQ(MetadataValue::fromJSON(QJsonValue(60.0)).dateValue(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC));
    // Null, an array and an object with unfamiliar members match no kind and must throw rather
    // than yield an empty value.
    for (const QJsonValue& unreadable : {QJsonValue(), QJsonValue(QJsonArray{1}), QJsonValue(QJsonObject{{"a", 1}})}) {
        EXPECT_THROW(MetadataValue::fromJSON(unreadable), DecodingError);
    }
}

TEST(JSONMetadataCoder, ReadingRequiresTheRequiredMembers) {
    // Folds the outcome into one string, the path of the failing member and the number of the
    // error kind, or "read" if nothing was thrown. In the cases below 0 goes with a missing
    // member, 1 with a number in place of text, and 2 with a value that can't be used, such as a
    // timescale of 1.5 or a null.
    const auto decode = [](const char* json) {
        try {
            ClipItemDescription::fromJSON(QJsonDocument::fromJson(json).object());
        } catch (const DecodingError& error) {
            return error.codingPath().toStdString() + " " + std::to_string(error.kind());
        }
        return std::string("read");
    };
    // Unknown members are ignored, so files with additional members stay readable.
    EXPECT_EQ(decode(R"({"clipName":"a","format":"Mov","metaData":{},"extra":1})"), "read");
    EXPECT_EQ(decode(R"({"format":"Mov","metaData":{}})"), "clipName 0");
    EXPECT_EQ(decode(R"({"clipName":"a","format":"Mov"})"), "metaData 0");
    // seconds is required even though value and timescale would be enough to work it out.
    EXPECT_EQ(decode(R"({"clipName":"a","format":"Mov","metaData":{},"duration":{"value":1,"timescale":2}})"),
              "duration.seconds 0");
    EXPECT_EQ(decode(R"({"clipName":"a","format":"Mov","metaData":{},"videoTracks":[{"timescale":1.5}]})"),
              "videoTracks[0].timescale 2");
    EXPECT_EQ(decode(R"({"clipName":7,"format":"Mov","metaData":{}})"), "clipName 1");
    EXPECT_EQ(decode(R"({"clipName":"a","format":"Mov","metaData":{"k":null}})"), "metaData.k 2");
}

TEST(MetadataValue, FromMetadataItem) {
    using Item = PLXMetadataItem::MetadataType;
    const auto convert = [](Item value) {
        return MetadataValue(PLXMetadataItem("key", std::nullopt, std::move(value)));
    };
    const QDateTime date(QDate(2024, 3, 9), QTime(14, 30), Qt::UTC);

    EXPECT_EQ(convert(Item::int_(3)), MetadataValue::int_(3));
    EXPECT_EQ(convert(Item::float_(1.5f)), MetadataValue::float_(1.5f));
    EXPECT_EQ(convert(Item::double_(2.5)), MetadataValue::double_(2.5));
    EXPECT_EQ(convert(Item::string("A001")), MetadataValue::string("A001"));
    EXPECT_EQ(convert(Item::boolean(true)), MetadataValue::bool_(true));
    // Dates turn into display text in local time and the default locale. The expected string is
    // computed the same way, because a fixed one would hold for one machine setup alone.
    EXPECT_EQ(convert(Item::timedate(date)),
              MetadataValue::string(QLocale().toString(date.toLocalTime(), QLocale::ShortFormat)));
    EXPECT_EQ(convert(Item::timecode(PLXTimecode(90000, false, 1, 25))), MetadataValue::string("01:00:00:00"));
    // These types have no text form here and become empty strings, which still appear in the JSON.
    // Empty and unknown items below get the kind empty, which is left out.
    for (const Item& blank :
         {Item::time(PLXTime(1, 24)), Item::array(PLXMetadataItem::ArrayType::uint8, "x"), Item::image()}) {
        EXPECT_EQ(convert(blank), MetadataValue::string(""));
    }
    EXPECT_EQ(convert(Item::empty()).kind(), MetadataValue::Kind::empty);
    EXPECT_EQ(convert(Item::unknown()).kind(), MetadataValue::Kind::empty);
}

TEST(JSONMetadataCoder, UnencodableClipIsNamedAndNothingIsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath("metadata.json");
    {
        // The inner scope closes the file, so its bytes are on disk before the coder runs.
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("previous run");
    }
    // Placed second on purpose: the first clip encodes without trouble, so the error must name the
    // failing clip and nothing of the good one may reach the file.
    ClipItemDescription bad = convertedClip("B002C001");
    bad.duration->seconds = std::numeric_limits<float>::infinity();
    try {
        JSONMetadataCoder::writeJSONforClipDescriptions({convertedClip("A001C003"), bad}, QUrl::fromLocalFile(path));
        ADD_FAILURE() << "a non-finite duration was written";
    } catch (const ClipMetadataEncodingError& error) {
        EXPECT_EQ(error.clipName(), "B002C001");
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains("B002C001"));
    }
    EXPECT_EQ(readFile(path), "previous run") << "the old file stays whole";
    // Hidden files are listed too, since a temporary file left by a failed write might have a name
    // starting with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"metadata.json"}) << "no leftovers";

    // A clip whose frame duration is 0 has no rate to state, and still gets its file.
    ClipItemDescription still = convertedClip("C003C001");
    (*still.videoTracks)[0].frameRate = FrameRate(0, 25);
    JSONMetadataCoder::writeJSONforClipDescriptions({still}, QUrl::fromLocalFile(path));
    const QJsonObject rate = QJsonDocument::fromJson(readFile(path)).object()["videoTracks"][0]["frameRate"].toObject();
    // framePerSecond is unset for a zero frame duration and so left out, instead of failing like
    // the infinite duration above.
    EXPECT_EQ(rate.keys(), (QStringList{"timescale", "value"}));
}

TEST(JSONMetadataCoder, FileErrors) {
    QTemporaryDir dir;
    const QString missingFolder = dir.filePath("no/such/folder/metadata.json");
    try {
        JSONMetadataCoder::writeJSONforClipDescriptions({ClipItemDescription()}, QUrl::fromLocalFile(missingFolder));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.error().code(), FileError::noSuchFile);
        EXPECT_EQ(error.error().userInfo().value(Platform::NSFilePathErrorKey).toString(), missingFolder);
    }
    EXPECT_FALSE(QDir(dir.filePath("no")).exists()) << "no folders are created";
    // A URL that is not a local file is refused even when there are no clips to write.
    EXPECT_THROW(JSONMetadataCoder::writeJSONforClipDescriptions({}, QUrl("https://example.invalid/m.json")),
                 FileError);
}

// The metadata file may go to a pipe or a device: written in place, never replaced by a file.
TEST(JSONMetadataCoder, PipesAndDevicesAreWrittenInPlace) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("metadata.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The reader needs its own thread: opening a FIFO for writing blocks until someone opens it
    // for reading, so both ends on one thread would hang.
    auto reader = std::async(std::launch::async, [&] { return readFile(fifo); });
    JSONMetadataCoder::writeJSONforClipDescriptions({convertedClip("A001C003")}, QUrl::fromLocalFile(fifo));
    const QByteArray received = reader.get();
    EXPECT_EQ(QJsonDocument::fromJson(received).object()["clipName"].toString(), "A001C003");
    struct stat info {};
    // lstat() looks at the path itself. Had the coder renamed a finished file over it, this would
    // report a regular file.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    try {
        // On Linux each write to /dev/full fails with "no space left", which tests a write error
        // that comes after a successful open.
        JSONMetadataCoder::writeJSONforClipDescriptions({convertedClip("A001C003")}, QUrl::fromLocalFile("/dev/full"));
        ADD_FAILURE() << "a full device took the file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.error().localizedDescription(),
                  QStringLiteral("The file “/dev/full” couldn’t be written: No space left on device."));
    }

    // A regular file keeps its mode when it is replaced.
    const QString path = dir.filePath("metadata.json");
    JSONMetadataCoder::writeJSONforClipDescriptions({}, QUrl::fromLocalFile(path));
    // Set between the two writes, so that 0640 can only survive if the second write carries the
    // mode over to the new content.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    JSONMetadataCoder::writeJSONforClipDescriptions({convertedClip("A001C003")}, QUrl::fromLocalFile(path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(path)).object()["clipName"].toString(), "A001C003");
}
