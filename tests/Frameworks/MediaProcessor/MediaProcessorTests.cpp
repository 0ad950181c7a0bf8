// The OP-Atom job library on its own: asset descriptions it refuses, and one job from start to end with the
// events it reports, read back with ffprobe.
#include <gtest/gtest.h>
#include <log4cplus/consoleappender.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <mutex>

#include "Frameworks/MediaProcessor/MediaProcessor.h"
#include "Frameworks/MediaProcessor/OPAtomTrackFile.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "tests/support/MediaMaker.h"

using namespace MediaProcessor;

namespace {

// The defaults form a description the library accepts, so a test that changes one field knows
// which field caused the refusal. The sound numbers depend on each other: one channel of 24 bits
// takes 3 bytes per block, and 48000 blocks of 3 bytes are 144000 bytes per second.
struct TrackText {
    QString encoding = QStringLiteral("VC-3 0");
    QString channels = QStringLiteral("1");
    QString rate = QStringLiteral("48000");
    QString bits = QStringLiteral("24");
    QString blockAlign = QStringLiteral("3");
    QString bytesPerSecond = QStringLiteral("144000");
    // Each TrackText gets two new mob IDs. They have to differ, because a track repeating the
    // FileMobID of an earlier one is refused.
    QString pictureMob = QString::fromStdWString(Core::UMID::create().toString());
    QString soundMob = QString::fromStdWString(Core::UMID::create().toString());
};

// The three texts go in with one arg() call, so a percent sign inside a value is not taken for a
// further placeholder. The name fills both the opening and the closing tag.
QString rational(const QString& name, const QString& numerator, const QString& denominator) {
    return QStringLiteral(
               "<mpmad:%1><mpct:Numerator>%2</mpct:Numerator><mpct:Denominator>%3</mpct:Denominator>"
               "</mpmad:%1>")
        .arg(name, numerator, denominator);
}

// A description of one picture track at 25 fps and one sound track, with the given texts in it.
QByteArray document(const TrackText& t, const QString& root = QStringLiteral("MediaAssetDescription")) {
    // Values go in unescaped. That lets a caller nest elements, as WaveData does below, and lets
    // the "Malformed" case break the XML with "<24".
    auto element = [](const QString& name, const QString& value) {
        return QStringLiteral("<mpmad:%1>%2</mpmad:%1>").arg(name, value);
    };
    const QString picture =
        QStringLiteral("<mpmad:PictureTrack>") + rational("EditRate", "25", "1") + element("FileMobID", t.pictureMob) +
        element("PictureEssenceEncoding", t.encoding) + element("StoredWidth", "320") + element("StoredHeight", "180") +
        element("DisplayWidth", "320") + element("DisplayHeight", "180") + QStringLiteral("</mpmad:PictureTrack>");
    const QString sound =
        QStringLiteral("<mpmad:SoundTrack>") + rational("EditRate", "25", "1") + element("FileMobID", t.soundMob) +
        element("SoundEssenceEncoding", "Uncompressed") + rational("AudioSamplingRate", t.rate, "1") +
        element("ChannelCount", t.channels) + element("QuantizationBits", t.bits) +
        element("WaveData", element("BlockAlign", t.blockAlign) + element("AvgBytesPerSecond", t.bytesPerSecond)) +
        QStringLiteral("</mpmad:SoundTrack>");
    // The material name holds a character reference, which an XML parser reads as "Take & 1"; the
    // job test expects that text in the file names. The start of 90000 frames at 25 fps is 3600
    // seconds, hence the timecode 01:00:00:00 expected there.
    return QStringLiteral(
               R"(<?xml version="1.0" encoding="UTF-8"?><mpmad:%1 )"
               R"(xmlns:mpmad="urn:AVID:MediaProcessor:MediaAssetDescription" )"
               R"(xmlns:mpct="urn:AVID:MediaProcessor:CommonTypes"><mpmad:MaterialName>Take &#38; 1</mpmad:MaterialName>)"
               R"(<mpmad:Tracks>%2</mpmad:Tracks><mpmad:StartTimecode><mpct:RoundedTimecodeBase>25)"
               R"(</mpct:RoundedTimecodeBase><mpct:FrameCounter>90000</mpct:FrameCounter>)"
               R"(<mpct:DropFrame>false</mpct:DropFrame></mpmad:StartTimecode></mpmad:%1>)")
        .arg(root, picture + sound)
        .toUtf8();
}

// Gives the library's reason for refusing the description, or an empty string when it is accepted,
// so a check for expected words also fails on a document that slipped through. Each call uses a
// new JobDefinition, so no earlier document can influence the result.
QString refusalOf(const QByteArray& bytes) {
    JobDefinition job;
    try {
        job.setupSampleBasedPushInput(bytes.constData(), size_t(bytes.size()));
    } catch (const Exception& exception) {
        return QString::fromStdWString(exception.text());
    }
    return {};
}

// One bad description: the change that spoils the default texts, and words the refusal must
// contain. The change is a plain function pointer, so its lambda cannot capture anything. The name
// becomes part of the test's name and must be unique, made of letters, digits or underscores.
struct RefusalCase {
    const char* name;
    void (*change)(TrackText&);
    const char* words;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

}  // namespace

TEST(AssetDescription, AWellFormedDescriptionGivesOneSinkPerTrack) {
    JobDefinition job;
    const QByteArray bytes = document(TrackText());
    ISampleBasedPushInputAsset* input = job.setupSampleBasedPushInput(bytes.constData(), size_t(bytes.size()));
    ASSERT_TRUE(input);
    EXPECT_EQ(input->sinkCount(), 2u);
    EXPECT_TRUE(input->getSink(1));
    // Sinks are numbered from zero in the order of the tracks, so 2 is one past the last and gives
    // null instead of throwing.
    EXPECT_FALSE(input->getSink(2));
    // Not started: nothing is taken.
    DataIO::MPBufferHolder buffer(6, 16);
    // Six bytes are two whole 24-bit mono samples, so the data's size gives no cause for refusal.
    // A push before the start is answered with false, not with an exception.
    EXPECT_FALSE(input->getSink(1)->push(DataIO::MPElementUnit(buffer, std::nullopt)));
}

TEST_P(Refusal, RefusesWhatAnOPAtomFileCannotHold) {
    TrackText text;
    GetParam().change(text);
    const QString refusal = refusalOf(document(text));
    EXPECT_TRUE(refusal.contains(QLatin1String(GetParam().words))) << refusal.toStdString();
}

// Each case alters one text and leaves the dependent ones alone, so the words also fix which
// complaint is raised. With "Stereo" the block alignment stays 3, which would not fit two
// channels, yet the channel count must be named. "SameUMID" blames the sound track because the
// picture track stands before it in the document.
INSTANTIATE_TEST_SUITE_P(
    Documents, Refusal,
    ::testing::Values(
        RefusalCase{"Stereo", [](TrackText& t) { t.channels = "2"; }, "Sound track 1 has 2 channels"},
        RefusalCase{"At44100", [](TrackText& t) { t.rate = "44100"; }, "sampled at 44100 Hz"},
        RefusalCase{"TwentyBits", [](TrackText& t) { t.bits = "20"; }, "20-bit samples"},
        RefusalCase{"WrongBlockAlign", [](TrackText& t) { t.blockAlign = "4"; }, "block alignment 4"},
        RefusalCase{"NotVC3", [](TrackText& t) { t.encoding = "ProRes"; }, "must be VC-3"},
        RefusalCase{"SameUMID", [](TrackText& t) { t.soundMob = t.pictureMob; }, "FileMobID of an earlier track"},
        RefusalCase{"NotAUMID", [](TrackText& t) { t.pictureMob = "urn:smpte:umid:12"; }, "is not a UMID"},
        RefusalCase{"Malformed", [](TrackText& t) { t.bits = "<24"; }, "not well-formed XML"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(AssetDescription, RefusesOtherDocuments) {
    // This document is well-formed XML and differs only in its root element, so the refusal must
    // come from the check of the root's name, not from the parser.
    EXPECT_TRUE(refusalOf(document(TrackText(), "Other")).contains("not a media asset description"));
    // The first 300 bytes end inside the track list with the root element still open. Empty input,
    // on the next line, must give the same kind of refusal.
    EXPECT_TRUE(refusalOf(document(TrackText()).left(300)).contains("not well-formed"));
    EXPECT_TRUE(refusalOf(QByteArray()).contains("not well-formed"));
}

TEST(UMID, IsNewEachTimeAndReadsBack) {
    const Core::UMID first = Core::UMID::create(), second = Core::UMID::create();
    EXPECT_FALSE(first == second);
    const std::wstring text = first.toString();
    // After the prefix come 64 hexadecimal digits in eight groups of eight, with seven separators
    // between them: 71 characters.
    EXPECT_EQ(text.size(), std::wstring(L"urn:smpte:umid:").size() + 8 * 8 + 7);
    EXPECT_EQ(Core::UMID::fromString(text), first);
    // Only one of the eight groups is there, so the text is too short.
    EXPECT_FALSE(Core::UMID::fromString(L"urn:smpte:umid:060a2b34"));
    // Replacing the last digit by "g" keeps the length right, so only a check of the digits
    // themselves can refuse this text.
    EXPECT_FALSE(Core::UMID::fromString(text.substr(0, text.size() - 1) + L"g"));
}

namespace {

// Records what a job reports.
class Recorder : public IEventNotifier {
public:
    void onProgress(const IProgress& progress, int64_t) override {
        std::lock_guard lock(mutex);
        progressCounts.push_back(progress.getProgressItem().getCurrentCount());
    }
    void onWarning(const IWarning& warning) override {
        std::lock_guard lock(mutex);
        warnings.push_back(QString::fromStdWString(warning.getText()));
    }
    void onStateUpdate(const ProcessingState& state) override {
        std::lock_guard lock(mutex);
        states.push_back(QString::fromStdWString(ProcessingState::getStringFromStateId(state.getState())));
    }
    void onMediaAssetLocationChanged(const FileBasedAsset& asset) override {
        // The paths are collected before the lock is taken, since only the shared list needs it.
        QStringList paths;
        for (size_t i = 0; i < asset.mediaFilePathCount(); ++i)
            paths << QString::fromStdWString(*asset.mediaFilePath(i));
        std::lock_guard lock(mutex);
        locations.push_back(paths);
    }

    // Guards the lists below, as reports may arrive while chain->run() works on another thread.
    // The job test reads them without the lock, but only after run.get() has returned.
    std::mutex mutex;
    std::vector<uint64_t> progressCounts;
    QStringList warnings;
    QStringList states;
    std::vector<QStringList> locations;
};

// Copies one sample into a library buffer and offers it to the track's sink, returning whether it
// was taken. The track must be a valid index, because the sink is not checked for null.
bool push(ISampleBasedPushInputAsset* input, size_t track, const XQVKSampleDataPtr& sample) {
    DataIO::MPBufferHolder buffer(size_t(sample->getSampleLength()), 16);
    std::memcpy(buffer.data(), sample->getSamplePtr(), buffer.size());
    return input->getSink(track)->push(DataIO::MPElementUnit(buffer, std::nullopt));
}

}  // namespace

// The files stay in "Creating" until every track has ended, then leave it together, reported once.
TEST(Job, WritesEachTrackAndMovesTheFilesOutOfCreatingAtTheEnd) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.videoCodec = "dnxhd";
    spec.extraArgs = {"-profile:v", "dnxhr_lb"};
    spec.frames = 3;
    spec.audioChannels = 1;
    spec.audioCodec = "pcm_s24le";
    auto reader = XQVKMovieReader::movieReaderForSourceClip(
        XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(TestSupport::makeClip(spec))));
    ASSERT_TRUE(reader);

    initializeWithLogger(log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(true, true)), nullptr);
    JobDefinition job;
    TrackText text;
    text.encoding = "VC-3 1235";  // the frames are DNxHR LB: a warning, the frames' ID wins
    const QByteArray bytes = document(text);
    ISampleBasedPushInputAsset* input = job.setupSampleBasedPushInput(bytes.constData(), size_t(bytes.size()));
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath("Take1");
    FileBasedAsset& asset = job.setupFileBasedTarget(UserProductInfo{L"Tolvane", L"Vellorin", L"Vellorin", {}, L"id"});
    asset.setAssetKind(FileBasedAsset::kOPAtomFolder);
    asset.setMetaFilePath(target.toStdWString());
    // The clapper board lies outside the Basic Multilingual Plane. It must come back as its four
    // UTF-8 bytes in the reel name read by ffprobe below.
    job.mediaParameters().setTapeName(L"Tape \U0001F3AC");
    // The pictures are said to be fields, top first, in BT.709; the sound track has no pictures to describe.
    PictureDescription pictures;
    pictures.fieldOrder = PictureDescription::FieldOrder::topFieldFirst;
    pictures.colorPrimaries = pictures.transferCharacteristics = pictures.matrixCoefficients = 1;
    job.describePictures(0, pictures);
    // Index 1 is the sound track, so describing pictures for it must throw.
    EXPECT_THROW(job.describePictures(1, pictures), Exception);
    auto session = IOFactory::getInstance().createMediaSession(job);
    auto chain = IOFactory::getInstance().createChainManager(session, L"Test");
    // A session takes a single chain manager; asking for a second one throws.
    EXPECT_THROW(IOFactory::getInstance().createChainManager(session, L"Again"), Exception);

    Recorder recorder;
    ASSERT_TRUE(chain->start(&recorder, 2, 50));
    // run() does not return until every track has ended, so it needs its own thread while this one
    // feeds the sinks.
    auto run = std::async(std::launch::async, [&] { return chain->run(); });
    uint64_t pushed = 0;
    // Samples are pulled until the reader returns a null one. The tie assigns to the same two
    // variables, so the loop condition sees each new sample.
    for (auto [sample, description] = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample(); sample;
         std::tie(sample, description) = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample()) {
        ASSERT_TRUE(push(input, 0, sample));
        ++pushed;
    }
    input->getSink(0)->endOfStream();
    for (auto [sample, description] = reader->findTrackOfType(kXQVKMediaTypeSound)->retrieveNextSample(); sample;
         std::tie(sample, description) = reader->findTrackOfType(kXQVKMediaTypeSound)->retrieveNextSample()) {
        ASSERT_TRUE(push(input, 1, sample));
        ++pushed;
    }
    // The picture track has ended, the sound track not: both files are still being written in "Creating".
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // Counting files only leaves out the "Creating" folder itself, which does exist here.
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 0);
    EXPECT_EQ(QDir(target + "/Creating").entryList(QDir::Files).size(), 2);
    // Ending the last open track is what lets run() finalize the files and return.
    input->getSink(1)->endOfStream();
    EXPECT_EQ(run.get(), ProcessingState::StateId::finished);
    EXPECT_TRUE(chain->errorText().empty());
    EXPECT_FALSE(push(input, 1, std::make_shared<XQVKSampleData>(QByteArray(6, '\0'))));  // the track has ended

    // The exact list also proves that no state is reported twice or skipped.
    EXPECT_EQ(recorder.states, (QStringList{"Initialized", "Running", "Finalizing", "Finished"}));
    // Two reports are expected: the paths in "Creating", then the final ones, both in track order.
    // The indexing below relies on this assertion stopping the test otherwise.
    ASSERT_EQ(recorder.locations.size(), 2u);
    EXPECT_EQ(recorder.locations[0],
              (QStringList{target + "/Creating/Take & 1.V1.mxf", target + "/Creating/Take & 1.A1.mxf"}));
    EXPECT_EQ(recorder.locations[1], (QStringList{target + "/Take & 1.V1.mxf", target + "/Take & 1.A1.mxf"}));
    EXPECT_FALSE(QFileInfo::exists(target + "/Creating"));
    ASSERT_FALSE(recorder.progressCounts.empty());
    // Progress counts the units of both tracks together, and the last report must cover every one
    // that was pushed.
    EXPECT_EQ(recorder.progressCounts.back(), pushed);
    ASSERT_EQ(recorder.warnings.size(), 1);
    EXPECT_TRUE(recorder.warnings[0].contains("described as VC-3 compression ID 1235, but its frames are 1274"))
        << recorder.warnings[0].toStdString();

    const TestSupport::ProbeResult picture = TestSupport::probe(target + "/Take & 1.V1.mxf", true);
    ASSERT_TRUE(picture.ok) << picture.error.toStdString();
    EXPECT_EQ(picture.first("video")->frameCount, 3);
    EXPECT_EQ(picture.first("video")->rFrameRate, "25/1");
    EXPECT_EQ(picture.first("video")->fieldOrder, "tt");
    EXPECT_EQ(picture.first("video")->height, 180);  // two fields of 90 lines
    EXPECT_EQ(picture.first("video")->colorPrimaries, "bt709");
    EXPECT_EQ(picture.first("video")->colorTransfer, "bt709");
    EXPECT_EQ(picture.first("video")->colorSpace, "bt709");
    EXPECT_EQ(picture.timecode(), "01:00:00:00");
    EXPECT_EQ(picture.formatTags.value("material_package_name").toString(), "Take & 1");
    EXPECT_EQ(picture.first("video")->tags.value("reel_name").toString(), QString::fromUtf8("Tape \xF0\x9F\x8E\xAC"));
    const TestSupport::ProbeResult sound = TestSupport::probe(target + "/Take & 1.A1.mxf");
    ASSERT_TRUE(sound.ok);
    EXPECT_EQ(sound.first("audio")->codecName, "pcm_s24le");
    // Three frames at 25 fps last 0.12 seconds, or 5760 samples at 48 kHz. The tolerance of a
    // millisecond is 48 samples.
    EXPECT_NEAR(sound.duration, 3 / 25.0, 0.001);
}

TEST(Job, StartTimecodeText) {
    using Detail::OPAtomTrackFile;
    EXPECT_EQ(OPAtomTrackFile::timecodeText(25, 90000, false), "01:00:00:00");
    // At 24 fps an hour is 86400 frames; the 23 left over are the last frame number within a
    // second.
    EXPECT_EQ(OPAtomTrackFile::timecodeText(24, 86400 + 23, false), "01:00:00:23");
    // Drop frame skips two numbers each minute except every tenth. An hour has 54 such minutes, so
    // 108 numbers go: 108000 - 108 = 107892. The semicolon marks drop frame.
    EXPECT_EQ(OPAtomTrackFile::timecodeText(30, 107892, true), "01:00:00;00");  // 29.97 drop frame
    // The first minute uses all 1800 numbers, 0 to 1799. Frame 1800 opens the second minute, where
    // ;00 and ;01 are skipped, so it is called ;02.
    EXPECT_EQ(OPAtomTrackFile::timecodeText(30, 1800, true), "00:01:00;02");
    // A day at 25 fps is 2160000 frames; the count wraps there, and the one frame beyond it
    // remains.
    EXPECT_EQ(OPAtomTrackFile::timecodeText(25, 25 * 86400 + 1, false), "00:00:00:01");  // past a day
}
