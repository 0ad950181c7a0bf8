// The OP-Atom writer driven the way the kit drives its writers: fixture clips converted into one MXF file per
// track and read back with ffprobe, the working folder beside the requested path, formats the files cannot
// hold, and writes that fail.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <future>
#include <thread>

#include "tests/XQVK/XQVKTestHelpers.h"
#include "tests/plugins/opatom_writer/OPAtomWriterTestHelpers.h"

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

struct FixtureCase {
    const char* name;
    ClipSpec (*spec)();
    const char* outputName;
    const char* profile;
    const char* rate;
    const char* soundCodec;
};

class Conversion : public ::testing::TestWithParam<FixtureCase> {};

// One video and four sound files beside the requested path, each an OP-Atom file that ffprobe reads with the
// codec, edit rate, length, start timecode, reel and material names of the clip; the working folder is gone.
TEST_P(Conversion, WritesOneOPAtomFilePerTrackBesideTheRequestedPath) {
    const FixtureCase& c = GetParam();
    const QString source = makeClip(c.spec());
    ASSERT_FALSE(source.isEmpty());
    QTemporaryDir folder;
    const QString name = QString::fromUtf8(c.outputName);
    Platform::ErrorRef error;
    ASSERT_TRUE(convert(source, folder.filePath(name + ".mov"), &error))
        << (error ? qPrintable(error->localizedDescription()) : "");

    QStringList expected{name + ".A1.mxf", name + ".A2.mxf", name + ".A3.mxf", name + ".A4.mxf", name + ".V1.mxf"};
    Names expectedNames;
    for (const QString& file : expected) expectedNames.push_back(file.toStdString());
    ASSERT_EQ(entriesOf(folder.path()), expectedNames);

    const TestSupport::ProbeResult original = TestSupport::probe(source, true);
    const auto originalVideo = original.first("video");
    ASSERT_TRUE(originalVideo);
    for (const QString& file : expected) {
        SCOPED_TRACE(file.toStdString());
        const TestSupport::ProbeResult probed = TestSupport::probe(folder.filePath(file), true);
        ASSERT_TRUE(probed.ok) << qPrintable(probed.error);
        EXPECT_EQ(probed.formatName, "mxf");
        EXPECT_EQ(probed.formatTags.value("operational_pattern_ul").toString(), kOPAtomPattern);
        ASSERT_EQ(probed.streams.size(), 1u);
        const TestSupport::ProbeStream& stream = probed.streams.front();
        if (file.endsWith(".V1.mxf")) {
            EXPECT_EQ(stream.codecName, "dnxhd");
            EXPECT_EQ(stream.profile, QLatin1String(c.profile));
            EXPECT_EQ(stream.width, originalVideo->width);
            EXPECT_EQ(stream.rFrameRate, QLatin1String(c.rate));
            EXPECT_EQ(stream.frameCount, originalVideo->frameCount);
        } else {
            EXPECT_EQ(stream.codecName, QLatin1String(c.soundCodec));
            EXPECT_EQ(stream.channels, 1);
            EXPECT_EQ(stream.sampleRate, 48000);
        }
        // Sound is cut into edit units of the picture's rate, so every file is as long as the pictures.
        EXPECT_NEAR(probed.duration, originalVideo->duration, 0.001);
        EXPECT_EQ(probed.timecode(), original.timecode());
        EXPECT_EQ(stream.tags.value("reel_name").toString(), name);
        EXPECT_EQ(probed.formatTags.value("material_package_name").toString(), name);
        EXPECT_EQ(probed.formatTags.value("company_name").toString(), "Tolvane");
        EXPECT_EQ(probed.formatTags.value("product_name").toString(), "Vellorin");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Conversion,
                         ::testing::Values(
                             // A name outside the Basic Multilingual Plane, with characters that XML escapes.
                             FixtureCase{"DNxHRAt23976", dnxhrFourMono, "A Roll \xF0\x9F\x8E\xAC & <Co> 'take'",
                                         "DNXHR LB", "24000/1001", "pcm_s24le"},
                             FixtureCase{"DNxHDAt25", dnxhdFourMono, "Clip.take 2", "DNXHD", "25/1", "pcm_s16le"}),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                             return std::string(info.param.name);
                         });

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
    auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(makeClip(dnxhrOneMono())));
    ASSERT_TRUE(reader);
    auto [frame, frameDescription] = reader->findTrackOfType(kXQVKMediaTypeVideo)->retrieveNextSample();
    auto [audio, audioDescription] = reader->findTrackOfType(kXQVKMediaTypeSound)->retrieveNextSample();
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

// A track that never writes keeps the job from starting: the other track's samples give up after 5 seconds.
TEST(OPAtomWriter, ASampleWaitsAtMostFiveSecondsForTheJob) {
    QTemporaryDir folder;
    WriterPtr writer = writerFor(folder.filePath("Waiting.mov"));
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription()));
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_FALSE(writer->finishMovie());
    EXPECT_TRUE(writer->error()->localizedDescription().contains("not every track received a sample"));
    EXPECT_TRUE(entriesOf(folder.path()).empty());
}

// A cancelled conversion tells the writer, which stops its job at once: a sample waiting for the job is let go,
// later samples are refused, and the job ends with what it was given.
TEST(OPAtomWriter, ACancelStopsTheJobAtOnce) {
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "job under way" : "waiting for the job");
        QTemporaryDir folder;
        WriterPtr writer = writerFor(folder.filePath("Cancelled.mov"));
        ASSERT_TRUE(writer);
        auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
        auto sound = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
        std::vector<std::pair<XQVKSampleDataPtr, XQVKMediaDescriptionPtr>> pictures;
        if (started) {
            const QString source = makeClip(dnxhrOneMono());
            ASSERT_FALSE(source.isEmpty());
            auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(source));
            ASSERT_TRUE(reader);
            auto sourceVideo = reader->findTrackOfType(kXQVKMediaTypeVideo);
            auto sourceSound = reader->findTrackOfType(kXQVKMediaTypeSound);
            ASSERT_TRUE(sourceVideo && sourceSound);
            for (auto next = sourceVideo->retrieveNextSample(); next.first; next = sourceVideo->retrieveNextSample())
                pictures.push_back(next);
            ASSERT_GE(pictures.size(), 2u);
            const auto [soundSample, soundDescription] = sourceSound->retrieveNextSample();
            ASSERT_TRUE(soundSample);
            // The job starts once each track has written: the first sample of one waits for the other's.
            auto soundWritten =
                std::async(std::launch::async, [&, soundSample = soundSample, soundDescription = soundDescription] {
                    return sound->writeSampleDescription(soundSample, soundDescription);
                });
            ASSERT_TRUE(video->writeSampleDescription(pictures[0].first, pictures[0].second));
            ASSERT_TRUE(soundWritten.get());
        }
        QElapsedTimer timer;
        timer.start();
        auto cancelled = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writer->cancelMovie();
        });
        if (!started) {
            // The sound track never writes: the picture waits for the job until the cancel lets it go.
            EXPECT_FALSE(video->writeSampleDescription(bytes(4096), dnxDescription()));
            EXPECT_LT(timer.elapsed(), 2000);
        }
        cancelled.get();
        if (started) {
            EXPECT_FALSE(video->writeSampleDescription(pictures[1].first, pictures[1].second));
        }
        timer.restart();
        writer->finishMovie();
        EXPECT_LT(timer.elapsed(), 2000);
        EXPECT_TRUE(writer->isCancelled());
    }
}
