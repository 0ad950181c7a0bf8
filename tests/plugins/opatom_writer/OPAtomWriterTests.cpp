// The OP-Atom writer driven the way the kit drives its writers: fixture clips converted into one MXF file per
// track and read back with ffprobe, the working folder beside the requested path, formats the files cannot
// hold, and writes that fail.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <future>
#include <thread>

#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/plugins/opatom_writer/MXFHeaderReader.h"
#include "tests/plugins/opatom_writer/OPAtomWriterTestHelpers.h"
#include "tests/support/Process.h"

using namespace OPAtomTest;
using TestSupport::ClipSpec;
using TestSupport::makeClip;

namespace {

constexpr int32_t kOPAtom = 2;
const QString kOPAtomPattern = QStringLiteral("060e2b34.04010102.0d010201.10030000");

ClipSpec dnxhrFourMono() {
    ClipSpec spec = dnxhrClip(10, 4);
    spec.timecode = "01:00:00:00";
    return spec;
}

ClipSpec dnxhdFourMono() {
    ClipSpec spec = dnxhrClip(4, 4, "25");
    spec.width = 1280;
    spec.height = 720;
    spec.extraArgs = {"-b:v", "60M"};
    spec.audioCodec = "pcm_s16le";
    spec.timecode = "10:59:59:20";
    return spec;
}

ClipSpec dnxhrOneMono() {
    ClipSpec spec = dnxhrClip(3, 1);
    spec.timecode = "01:00:00:00";
    return spec;
}

// DNxHD 175 (8 bits) in 1080p at 23.976, two sound tracks.
ClipSpec dnxhd175() {
    ClipSpec spec = dnxhrClip(3, 2);
    spec.width = 1920;
    spec.height = 1080;
    spec.extraArgs = {"-b:v", "175M"};
    spec.timecode = "01:00:00:00";
    return spec;
}

// DNxHR HQX (10 bits) at a rate, whose sound runs 0.2 seconds past its pictures (3 frames).
ClipSpec dnxhrHQX(const QString& rate, const QString& timecode) {
    ClipSpec spec = dnxhrClip(0, 2, rate);
    const QStringList parts = rate.split(u'/');
    const double perSecond = parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : rate.toDouble();
    spec.frames = 3 + int(std::lround(0.2 * perSecond));
    spec.width = 640;
    spec.height = 360;
    spec.pixelFormat = "yuv422p10le";
    spec.extraArgs = {"-profile:v", "dnxhr_hqx", "-frames:v", "3"};
    spec.timecode = timecode;
    return spec;
}

// DNxHD 120 interlaced at 1080i50, top field first.
ClipSpec dnxhdInterlaced() {
    ClipSpec spec = dnxhrClip(2, 1, "25");
    spec.width = 1920;
    spec.height = 1080;
    spec.extraArgs = {"-b:v", "120M", "-flags", "+ildct+ilme", "-vf", "setfield=tff", "-field_order", "tt"};
    spec.timecode = "10:00:00:00";
    return spec;
}

bool convert(const QString& source, const QString& output, Platform::ErrorRef* error) {
    auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(source));
    if (!reader) return false;
    return KitTest::remux(reader, kOPAtom, output, error);
}

}  // namespace

TEST(OPAtomWriter, IsTheKitsWriterOfOutputTypeTwo) {
    QTemporaryDir folder;
    WriterPtr writer = writerFor(folder.filePath("clip.mxf"));
    ASSERT_TRUE(writer);
    EXPECT_EQ(XQVKMXFOPAtomMovieWriterAMT::typeForWriter(), 2);
    EXPECT_TRUE(entriesOf(folder.path()).empty());  // nothing is made before the job starts

    // No timecode track: the start timecode travels in the asset description.
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    EXPECT_EQ(writer->newMovieTrackOfType(kXQVKMediaTypeTimeCode), nullptr);
    auto sound =
        std::dynamic_pointer_cast<XQVKMXFOPAtomMovieWriterTrackAMT>(writer->newMovieTrackOfType(kXQVKMediaTypeSound));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->trackId(), 1);
    EXPECT_EQ(writer->allTracks().size(), 2u);
    EXPECT_EQ(sound->trackDurationInBase(48000), 0u);
    sound->setTrackMediaDescription(pcmDescription());
    EXPECT_EQ(sound->trackDurationInBase(1), 1u);
}

namespace {

struct FixtureCase {
    const char* name;
    ClipSpec (*spec)();
    const char* outputName;
    const char* profile;
    const char* rate;
    const char* soundCodec;
    int soundFiles;
    int pictures;
    int componentDepth;  // of the picture descriptor; 4:2:2 in every case
    const char* fieldOrder;
};

// What mediainfo says of a file, as its lines; its detailed dump with `details`.
QStringList mediainfoLines(const QString& path, bool details = false) {
    const auto run = TestSupport::runProcess(QStringLiteral("mediainfo"),
                                             details ? QStringList{"--Details=1", path} : QStringList{path});
    EXPECT_TRUE(run.finished && run.exitCode == 0) << run.standardError.toStdString();
    return QString::fromUtf8(run.standardOutput).split(u'\n');
}

// mediainfo's value of a field ("Chroma subsampling : 4:2:2"); empty when it shows none.
QString mediainfoField(const QStringList& lines, const QString& field) {
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed() == field) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The material number (the last 16 bytes) of the material package's UMID in mediainfo's detailed dump,
// as it prints it: "52947134-27F7-8394-0052-94713427F700".
QString mediainfoMaterialNumber(const QStringList& details) {
    bool inMaterial = false;
    for (const QString& line : details) {
        if (line.contains(QLatin1String("Material Package"))) inMaterial = true;
        const qsizetype at = line.indexOf(QLatin1String("PackageUID - "));
        if (inMaterial && at >= 0) return line.mid(at + 13).section(u' ', 0, 0);
    }
    return {};
}

QString uuidText(const QByteArray& bytes) {
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

class Conversion : public ::testing::TestWithParam<FixtureCase> {};

}  // namespace

// One picture and one sound file per track beside the requested path, each an OP-Atom file that ffprobe reads
// with the codec, edit rate, length, start timecode, reel and material names of the clip; the working folder
// is gone. The files are one clip, read from their header metadata apart from the library and by mediainfo:
// every file carries the one material package (same UMID, name and tracks, each track referring to its file
// package) and its own file package, whose UMID is the asset description's FileMobID of its track; every file
// is as long as the pictures (sound that runs on is cut); the picture descriptor says 4:2:2 at the frames'
// depth; the identification names the product, its version and the date.
TEST_P(Conversion, WritesOneOPAtomFilePerTrackThatTogetherAreOneClip) {
    const FixtureCase& c = GetParam();
    const QString source = makeClip(c.spec());
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    const QString name = QString::fromUtf8(c.outputName);
    Platform::ErrorRef error;
    XQVKMovieWriterPtr writer;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(source));
    ASSERT_TRUE(reader);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(KitTest::remux(reader, kOPAtom, folder.filePath(name + ".mov"), &error, &writer))
        << (error ? qPrintable(error->localizedDescription()) : "");

    QStringList expected{name + ".V1.mxf"};
    for (int sound = 1; sound <= c.soundFiles; ++sound) expected << QStringLiteral("%1.A%2.mxf").arg(name).arg(sound);
    Names expectedNames;
    for (const QString& file : expected) expectedNames.push_back(file.toStdString());
    std::sort(expectedNames.begin(), expectedNames.end());
    ASSERT_EQ(entriesOf(folder.path()), expectedNames);
    QStringList paths;
    for (const QString& file : expected) paths << folder.filePath(file);
    EXPECT_EQ(writer->outputFiles(), paths);

    // The FileMobIDs of the description, in its order: the picture's, then each sound track's.
    QStringList fileMobIDs;
    const QString description =
        std::static_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(writer)->mediaAssetDescriptionXML();
    static const QRegularExpression mobID(QStringLiteral("<mpmad:FileMobID>([^<]+)</mpmad:FileMobID>"));
    for (auto match = mobID.globalMatch(description); match.hasNext();) fileMobIDs << match.next().captured(1);
    ASSERT_EQ(fileMobIDs.size(), expected.size());

    const TestSupport::ProbeResult original = TestSupport::probe(source, true);
    const auto originalVideo = original.first("video");
    ASSERT_TRUE(originalVideo);
    ASSERT_EQ(originalVideo->frameCount, c.pictures);
    const double pictureSeconds = c.pictures / originalVideo->frameRate();
    std::optional<MXFTest::Package> material;
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const QString& file = expected[index];
        SCOPED_TRACE(file.toStdString());
        const TestSupport::ProbeResult probed = TestSupport::probe(folder.filePath(file), true);
        ASSERT_TRUE(probed.ok) << qPrintable(probed.error);
        EXPECT_EQ(probed.formatName, "mxf");
        EXPECT_EQ(probed.formatTags.value("operational_pattern_ul").toString(), kOPAtomPattern);
        // The file's own track, and the clip's other tracks, which ffprobe lists without their essence.
        const auto pictures = probed.streamsOfType("video");
        const auto sounds = probed.streamsOfType("audio");
        EXPECT_EQ(probed.streams.size(), size_t(expected.size()));
        ASSERT_EQ(pictures.size() + sounds.size(), 1u);
        if (index == 0) {
            ASSERT_EQ(pictures.size(), 1u);
            const TestSupport::ProbeStream& stream = pictures.front();
            EXPECT_EQ(stream.codecName, "dnxhd");
            EXPECT_EQ(stream.profile, QLatin1String(c.profile));
            EXPECT_EQ(stream.width, originalVideo->width);
            EXPECT_EQ(stream.rFrameRate, QLatin1String(c.rate));
            EXPECT_EQ(stream.frameCount, c.pictures);
            EXPECT_EQ(stream.fieldOrder, QLatin1String(c.fieldOrder));
        } else {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds.front().codecName, QLatin1String(c.soundCodec));
            EXPECT_EQ(sounds.front().channels, 1);
            EXPECT_EQ(sounds.front().sampleRate, 48000);
        }
        // Every file is as long as the pictures.
        EXPECT_NEAR(probed.duration, pictureSeconds, 0.001);
        EXPECT_EQ(probed.timecode(), original.timecode());
        EXPECT_EQ((pictures.empty() ? sounds : pictures).front().tags.value("reel_name").toString(), name);
        EXPECT_EQ(probed.formatTags.value("material_package_name").toString(), name);
        EXPECT_EQ(probed.formatTags.value("company_name").toString(), "Tolvane");
        EXPECT_EQ(probed.formatTags.value("product_name").toString(), "Vellorin");

        const MXFTest::Header header = MXFTest::readHeader(folder.filePath(file));
        ASSERT_TRUE(header.ok) << qPrintable(header.error);
        // One material package in every file, listing every track of the clip, each referring to that
        // track's file package.
        if (!material) material = header.material;
        EXPECT_EQ(header.material.uid, material->uid);
        EXPECT_EQ(header.material.name, name);
        EXPECT_EQ(header.material.tracks, material->tracks);
        std::vector<MXFTest::Track> essence;
        for (const MXFTest::Track& track : header.material.tracks) {
            if (track.isPicture() || track.isSound()) essence.push_back(track);
        }
        ASSERT_EQ(essence.size(), size_t(expected.size()));
        for (size_t track = 0; track < essence.size(); ++track) {
            EXPECT_EQ(essence[track].isPicture(), track == 0);
            EXPECT_EQ(essence[track].trackNumber, track == 0 ? 1u : uint32_t(track));
            EXPECT_EQ(essence[track].sourcePackage, MXFTest::umidBytes(fileMobIDs[qsizetype(track)]));
            EXPECT_EQ(essence[track].duration * essence[track].editRateDenominator,
                      track == 0 ? int64_t(c.pictures) * essence[track].editRateDenominator
                                 : std::llround(pictureSeconds * essence[track].editRateNumerator));
        }
        // The file's own package is its track's.
        const MXFTest::Package* own = header.filePackage();
        ASSERT_TRUE(own);
        EXPECT_EQ(own->uid, MXFTest::umidBytes(fileMobIDs[index]));
        EXPECT_EQ(essence[size_t(index)].sourceTrackID, own->tracks.back().trackID);
        // The identification: the product and its version, the company, the date.
        EXPECT_EQ(header.companyName, "Tolvane");
        EXPECT_EQ(header.productName, "Vellorin");
        EXPECT_EQ(header.versionString, "1.0.0.0");
        EXPECT_EQ(header.productVersion, (std::vector<uint16_t>{1, 0, 0, 0, 5}));
        const QStringList info = mediainfoLines(folder.filePath(file));
        EXPECT_EQ(mediainfoField(info, "Writing application"), "Tolvane Vellorin 1.0.0.0.5");
        const QDateTime encoded =
            QDateTime::fromString(mediainfoField(info, "Encoded date").left(19), "yyyy-MM-dd HH:mm:ss");
        EXPECT_TRUE(encoded.isValid() && encoded >= before.toLocalTime().addSecs(-86400))
            << qPrintable(mediainfoField(info, "Encoded date"));
        EXPECT_EQ(mediainfoMaterialNumber(mediainfoLines(folder.filePath(file), true)),
                  uuidText(material->uid.right(16)));
        if (index == 0) {
            EXPECT_EQ(header.horizontalSubsampling, 2u);
            EXPECT_EQ(header.verticalSubsampling, 1u);
            EXPECT_EQ(header.componentDepth, uint32_t(c.componentDepth));
            EXPECT_EQ(mediainfoField(info, "Chroma subsampling"), "4:2:2");
            EXPECT_EQ(mediainfoField(info, "Bit depth"), QStringLiteral("%1 bits").arg(c.componentDepth));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, Conversion,
    ::testing::Values(
        // A name outside the Basic Multilingual Plane, with characters that XML escapes.
        FixtureCase{"DNxHRAt23976", dnxhrFourMono, "A Roll \xF0\x9F\x8E\xAC & <Co> 'take'", "DNXHR LB", "24000/1001",
                    "pcm_s24le", 4, 10, 8, "progressive"},
        FixtureCase{"DNxHDAt25", dnxhdFourMono, "Clip.take 2", "DNXHD", "25/1", "pcm_s16le", 4, 4, 8, "progressive"},
        FixtureCase{"DNxHD175At23976", dnxhd175, "Take 175", "DNXHD", "24000/1001", "pcm_s24le", 2, 3, 8,
                    "progressive"},
        FixtureCase{"DNxHRHQXAt25", [] { return dnxhrHQX("25", "10:00:00:00"); }, "HQX 25", "DNXHR HQX", "25/1",
                    "pcm_s24le", 2, 3, 10, "progressive"},
        FixtureCase{"DNxHRHQXAt2997DropFrame", [] { return dnxhrHQX("30000/1001", "10:00:00;00"); }, "HQX 2997",
                    "DNXHR HQX", "30000/1001", "pcm_s24le", 2, 3, 10, "progressive"},
        FixtureCase{"DNxHRHQXAt50", [] { return dnxhrHQX("50", "10:00:00:00"); }, "HQX 50", "DNXHR HQX", "50/1",
                    "pcm_s24le", 2, 3, 10, "progressive"},
        FixtureCase{"DNxHRHQXAt5994", [] { return dnxhrHQX("60000/1001", "10:00:00:00"); }, "HQX 5994", "DNXHR HQX",
                    "60000/1001", "pcm_s24le", 2, 3, 10, "progressive"},
        FixtureCase{"DNxHDInterlacedAt1080i50", dnxhdInterlaced, "Interlaced", "DNXHD", "25/1", "pcm_s24le", 1, 2, 8,
                    "tt"}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    QStringList existing;  // folders already beside the requested path
    const char* workingFolder;
};

class WorkingFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WorkingFolder, IsANewNameBesideTheRequestedPath) {
    const FolderCase& c = GetParam();
    QTemporaryDir folder;
    for (const QString& existing : c.existing) ASSERT_TRUE(QDir(folder.path()).mkdir(existing));
    WriterPtr writer = writerFor(folder.filePath("A Roll.take.mov"));
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->originalFilename(), "A Roll.take");
    EXPECT_EQ(writer->originalPathForMovie(), folder.filePath(QString::fromUtf8(c.workingFolder)));
    EXPECT_EQ(entriesOf(folder.path()).size(), size_t(c.existing.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Names, WorkingFolder,
    ::testing::Values(FolderCase{"Free", {}, "ARoll.take"},
                      FolderCase{"DotlessNameTaken", {"ARolltake"}, "ARoll.take_0"},
                      FolderCase{"TwoTaken", {"ARolltake", "ARolltake_0"}, "ARoll.take_1"},
                      // The dotted name itself is a folder of the user's: it is never taken over.
                      FolderCase{"UsersFolderOfThatName", {"ARoll.take"}, "ARoll.take_0"},
                      FolderCase{"UsersFolderAndDotlessNameTaken", {"ARoll.take", "ARolltake_0"}, "ARoll.take_1"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A folder of the user's with the working folder's name keeps its contents, whether it was there when the
// writer chose its folder or appeared before the job started.
TEST(OPAtomWriter, NeverTakesOverAUsersFolder) {
    const QString source = makeClip(dnxhrOneMono());
    QTemporaryDir folder;
    QDir out(folder.path());
    ASSERT_TRUE(out.mkdir("MyClip"));
    QFile keep(out.filePath("MyClip/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("the user's");
    keep.close();

    Platform::ErrorRef error;
    ASSERT_TRUE(convert(source, out.filePath("My Clip.mov"), &error))
        << (error ? qPrintable(error->localizedDescription()) : "");
    EXPECT_EQ(entriesOf(folder.path()), (Names{"My Clip.A1.mxf", "My Clip.V1.mxf", "MyClip"}));
    EXPECT_EQ(entriesOf(out.filePath("MyClip")), Names{"keep.txt"});

    // The folder appears after the writer has chosen it: the job refuses to write into it.
    QTemporaryDir second;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(source));
    WriterPtr writer = writerFor(QDir(second.path()).filePath("Late.mov"));
    ASSERT_TRUE(writer);
    ASSERT_TRUE(QDir(second.path()).mkdir("Late"));
    QFile late(QDir(second.path()).filePath("Late/keep.txt"));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.close();
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    auto [frame, frameDescription] = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample();
    auto [audio, audioDescription] = reader->findTrackOfType(kXQVKMediaTypeSound)->retrieveNextSample();
    auto first = std::async(std::launch::async, [&] { return video->writeSampleDescription(frame, frameDescription); });
    EXPECT_FALSE(sound->writeSampleDescription(audio, audioDescription));
    EXPECT_FALSE(first.get());
    EXPECT_FALSE(writer->finishMovie());
    ASSERT_TRUE(writer->error());
    EXPECT_TRUE(writer->error()->localizedDescription().contains("exists already"))
        << qPrintable(writer->error()->localizedDescription());
    EXPECT_EQ(entriesOf(second.path()), Names{"Late"});
    EXPECT_EQ(entriesOf(QDir(second.path()).filePath("Late")), Names{"keep.txt"});
}

struct RefusalCase {
    const char* name;
    int channels;
    int sampleRate;
    const char* words;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Sound that is not one 48 kHz channel per track is refused at its first sample, with the reason, at once.
TEST_P(Refusal, RefusesSoundThatIsNotMono48kHz) {
    const RefusalCase& c = GetParam();
    ClipSpec spec = dnxhrOneMono();
    spec.audioChannels = c.channels;
    spec.sampleRate = c.sampleRate;
    QTemporaryDir folder, acceptedFolder;
    // No sample waits for a job that cannot start (such a wait lasted 5 s): the refusal takes no longer than
    // writing the whole accepted clip does on this machine at this moment, with room to spare.
    const QString accepted = makeClip(dnxhrOneMono()), refused = makeClip(spec);
    QElapsedTimer timer;
    timer.start();
    Platform::ErrorRef acceptedError;
    ASSERT_TRUE(convert(accepted, acceptedFolder.filePath("accepted.mov"), &acceptedError));
    const qint64 whole = timer.restart();
    Platform::ErrorRef error;
    EXPECT_FALSE(convert(refused, folder.filePath("refused.mov"), &error));
    EXPECT_LT(timer.elapsed(), whole + 2500);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("one channel of 16- or 24-bit PCM at 48 kHz"))
        << qPrintable(error->localizedDescription());
    EXPECT_TRUE(error->localizedDescription().contains(QLatin1String(c.words)))
        << qPrintable(error->localizedDescription());
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Sound, Refusal,
                         ::testing::Values(RefusalCase{"Stereo", 2, 48000, "sound track 1 has 2 channels"},
                                           RefusalCase{"At44100", 1, 44100, "at 44100 Hz"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(OPAtomWriter, RefusesVideoOtherThanDNx) {
    ClipSpec spec = dnxhrOneMono();
    spec.videoCodec = "prores";
    spec.extraArgs.clear();
    QTemporaryDir folder;
    Platform::ErrorRef error;
    EXPECT_FALSE(convert(makeClip(spec), folder.filePath("prores.mov"), &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->localizedDescription().contains("take DNxHD or DNxHR video"))
        << qPrintable(error->localizedDescription());
}

// A sample the library cannot write answers NO; the movie then fails with the library's reason and keeps
// what was written, marked as partial, beside the requested path.
TEST(OPAtomWriter, ASampleTheLibraryRefusesFailsTheMovie) {
    const auto [frame, frameDescription, audio, audioDescription] =
        firstSamplesOf(XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(makeClip(dnxhrOneMono()))));
    ASSERT_TRUE(frame && audio);
    QTemporaryDir folder;
    WriterPtr writer = writerFor(folder.filePath("Broken.mov"));
    ASSERT_TRUE(writer);
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    // The sound waits for the job, which starts with the first picture.
    auto soundWrite =
        std::async(std::launch::async, [&] { return sound->writeSampleDescription(audio, audioDescription); });
    EXPECT_TRUE(video->writeSampleDescription(frame, frameDescription));
    EXPECT_TRUE(soundWrite.get());
    EXPECT_FALSE(video->writeSampleDescription(bytes(4096, '\xAB'), frameDescription));
    EXPECT_FALSE(sound->writeSampleDescription(audio, audioDescription));  // the job has failed
    video->finishWriting();
    sound->finishWriting();
    EXPECT_FALSE(writer->finishMovie());
    ASSERT_TRUE(writer->error());
    EXPECT_TRUE(writer->error()->localizedDescription().contains("Element 2 of picture track 1 is not a VC-3 frame"))
        << qPrintable(writer->error()->localizedDescription());
    EXPECT_EQ(entriesOf(folder.path()), (Names{"Broken.A1 (partial).mxf", "Broken.V1 (partial).mxf"}));
}

// When the job cannot be set up, samples are refused at once and ending the tracks touches no job.
TEST(OPAtomWriter, AFailedSetUpRefusesSamplesAndEndsQuietly) {
    QTemporaryDir folder;
    // The requested folder does not exist: the library cannot make its folder there.
    WriterPtr missing = writerFor(folder.filePath("missing/Clip.mov"));
    ASSERT_TRUE(missing);
    auto video = missing->newMovieTrackOfType(kXQVKMediaTypeVideo);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription()));
    EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription()));
    EXPECT_LT(timer.elapsed(), 4000);
    video->finishWriting();
    EXPECT_FALSE(missing->finishMovie());
    ASSERT_TRUE(missing->error());
    EXPECT_TRUE(missing->error()->localizedDescription().contains("could not be made"))
        << qPrintable(missing->error()->localizedDescription());

    // Sound without pictures describes no track: the library refuses the job before it has a session.
    WriterPtr soundOnly = writerFor(folder.filePath("Sound.mov"));
    auto sound = soundOnly->newMovieTrackOfType(kXQVKMediaTypeSound);
    EXPECT_FALSE(sound->writeSampleDescription(bytes(2002 * 3), pcmDescription()));
    sound->finishWriting();
    sound->finishWriting();
    EXPECT_FALSE(soundOnly->finishMovie());
    ASSERT_TRUE(soundOnly->error());
    EXPECT_TRUE(soundOnly->error()->localizedDescription().contains("no tracks"))
        << qPrintable(soundOnly->error()->localizedDescription());
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// Samples wait for the job as long as it may still start. A picture track whose first sample comes late (a busy
// machine, a costly encoder: here 6 seconds after the sound's) still gives a complete movie; a track that
// ends without writing lets the waiting sample go at once; one that neither writes nor ends is waited for at
// most the writer's limit.
TEST(OPAtomWriter, ASampleWaitsForTheJobWhileItMayStillStart) {
    const auto [frame, frameDescription, audio, audioDescription] =
        firstSamplesOf(XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(makeClip(dnxhrOneMono()))));
    ASSERT_TRUE(frame && audio);
    QTemporaryDir folder;
    {
        WriterPtr writer = writerFor(folder.filePath("Late.mov"));
        auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
        auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
        auto soundWrite =
            std::async(std::launch::async, [&] { return sound->writeSampleDescription(audio, audioDescription); });
        std::this_thread::sleep_for(std::chrono::seconds(6));
        EXPECT_TRUE(video->writeSampleDescription(frame, frameDescription));
        EXPECT_TRUE(soundWrite.get());
        video->finishWriting();
        sound->finishWriting();
        EXPECT_TRUE(writer->finishMovie()) << qPrintable(writer->error()->localizedDescription());
        const TestSupport::ProbeResult picture = TestSupport::probe(folder.filePath("Late.V1.mxf"));
        ASSERT_TRUE(picture.ok) << qPrintable(picture.error);
        EXPECT_TRUE(TestSupport::probe(folder.filePath("Late.A1.mxf")).ok);
    }
    const auto refusedWithin = [&](const QString& name, auto&& meanwhile, qint64 leastMs, qint64 mostMs) {
        WriterPtr writer = writerFor(folder.filePath(name));
        writer->setSetupWaitLimit(std::chrono::seconds(1));
        auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
        auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
        QElapsedTimer timer;
        timer.start();
        auto other = std::async(std::launch::async, [&] { meanwhile(*sound); });
        EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription())) << qPrintable(name);
        EXPECT_GE(timer.elapsed(), leastMs) << qPrintable(name);
        EXPECT_LT(timer.elapsed(), mostMs) << qPrintable(name);
        other.get();
        video->finishWriting();
        sound->finishWriting();
        EXPECT_FALSE(writer->finishMovie());
        EXPECT_TRUE(writer->error()->localizedDescription().contains("not every track received a sample"));
    };
    refusedWithin(
        "Ended.mov",
        [](XQVKMovieWriterTrack& sound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            sound.finishWriting();
        },
        150, 900);
    refusedWithin(
        "Silent.mov", [](XQVKMovieWriterTrack&) {}, 950, 4000);
    EXPECT_EQ(entriesOf(folder.path()), (Names{"Late.A1.mxf", "Late.V1.mxf"}));
}

// A movie cancelled before it is finished keeps what was written under " (partial)" names, numbered when an
// earlier try has those names, never under the names of a finished clip; one whose conversion starts again
// leaves nothing.
TEST(OPAtomWriter, ACancelledMovieKeepsItsFilesAsPartialOnesOrNone) {
    const auto [frame, frameDescription, audio, audioDescription] =
        firstSamplesOf(XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(makeClip(dnxhrOneMono()))));
    ASSERT_TRUE(frame && audio);
    QTemporaryDir folder;
    auto cancelled = [&](std::optional<XQVKIncompleteMovie> how) {
        WriterPtr writer = writerFor(folder.filePath("Take.mov"));
        auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
        auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
        auto soundWrite =
            std::async(std::launch::async, [&] { return sound->writeSampleDescription(audio, audioDescription); });
        EXPECT_TRUE(video->writeSampleDescription(frame, frameDescription));
        EXPECT_TRUE(soundWrite.get());
        if (how) {
            EXPECT_TRUE(writer->cancelMovie(*how));
            EXPECT_FALSE(video->writeSampleDescription(frame, frameDescription));  // the job takes nothing more
        }
        video->finishWriting();
        sound->finishWriting();
        EXPECT_EQ(writer->finishMovie(), !how);
        return writer->outputFiles();
    };
    EXPECT_EQ(cancelled(XQVKIncompleteMovie::keepAsPartial),
              (QStringList{folder.filePath("Take.V1 (partial).mxf"), folder.filePath("Take.A1 (partial).mxf")}));
    EXPECT_EQ(cancelled(XQVKIncompleteMovie::keepAsPartial),
              (QStringList{folder.filePath("Take.V1 (partial)-1.mxf"), folder.filePath("Take.A1 (partial)-1.mxf")}));
    EXPECT_TRUE(cancelled(XQVKIncompleteMovie::discard).isEmpty());
    EXPECT_EQ(entriesOf(folder.path()), (Names{"Take.A1 (partial)-1.mxf", "Take.A1 (partial).mxf",
                                               "Take.V1 (partial)-1.mxf", "Take.V1 (partial).mxf"}));
    // The partial files are finished files: ffprobe reads them, as long as their picture.
    const TestSupport::ProbeResult sound = TestSupport::probe(folder.filePath("Take.A1 (partial).mxf"));
    ASSERT_TRUE(sound.ok) << qPrintable(sound.error);
    EXPECT_NEAR(sound.duration, 1001.0 / 24000, 0.001);
    // Complete, a clip of the same name is not put over the partial files nor replaces anything.
    EXPECT_EQ(cancelled(std::nullopt), (QStringList{folder.filePath("Take.V1.mxf"), folder.filePath("Take.A1.mxf")}));
}

// A cancel that comes while a sample waits for the job (one track never wrote, so the job never started) lets
// that sample go at once rather than after the five seconds a sample may wait, and the movie then finishes at
// once with nothing written.
TEST(OPAtomWriter, ACancelLetsASampleWaitingForTheJobGo) {
    QTemporaryDir folder;
    WriterPtr writer = writerFor(folder.filePath("Cancelled.mov"));
    ASSERT_TRUE(writer);
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    QElapsedTimer timer;
    timer.start();
    auto cancelled = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return writer->cancelMovie(XQVKIncompleteMovie::keepAsPartial);
    });
    EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription()));
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(cancelled.get());
    EXPECT_TRUE(writer->isCancelled());
    timer.restart();
    video->finishWriting();
    sound->finishWriting();
    EXPECT_FALSE(writer->finishMovie());
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}
