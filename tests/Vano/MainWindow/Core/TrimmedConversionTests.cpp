// A trimmed clip's output holds what the trim shows: sources with B-frames (H.264 with closed and open groups of
// pictures, HEVC), intra-only ones (ProRes, DNxHR), a 29.97 fps one, one whose file's edit lists end it and a card's
// recording spanned over two files, trimmed to whole pictures as the preview trims, converted with the same settings by
// the command line's road (the batch builder's converters, one after the other) and by the window's core; and those
// with B-frames copied into QuickTime and MPEG-4 files, whose edit lists show the trim of what they hold, and into MXF
// files, which show all they hold. Every picture
// carries its number, so ffmpeg's decoding of an output names the source pictures it holds; the sound is a rising tone,
// so its first and last samples name the source's samples they are.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/ScopedUserDefault.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TrimmedMedia.h"

namespace {

using TestSupport::NumberedMovieSpec;

const QStringList kH264WithBFrames{"-c:v", "libx264",       "-preset", "veryfast",    "-bf", "3",        "-g",
                                   "24",   "-sc_threshold", "0",       "-b_strategy", "0",   "-pix_fmt", "yuv420p"};
const QStringList kAAC{"-c:a", "aac", "-b:a", "128k"};
const QStringList kPCM{"-c:a", "pcm_s16le"};

NumberedMovieSpec movie(const QString& name, QStringList pictures, QStringList sound, int sampleRate,
                        const QString& rate = QStringLiteral("25")) {
    NumberedMovieSpec spec;
    spec.name = name;
    spec.pictures = std::move(pictures);
    spec.sound = std::move(sound);
    spec.sampleRate = sampleRate;
    spec.rate = rate;
    return spec;
}

struct Case {
    QString clip;  // the source file's name in the batch's folder, or the spanned card's clip
    std::vector<NumberedMovieSpec> files;
    int rateNumerator = 25, rateDenominator = 1;
    std::optional<int> in, out;  // pictures, as the preview's handles snap to them
    bool outInFile = false;      // the out point is the file's own: its edit lists end there
    // A file without edit lists (MXF) shows every picture it holds: of copied pictures, the smallest run around the
    // trim that decodes by itself, its sound in step, silent beyond the trim.
    std::optional<std::pair<int, int>> wholeRun = std::nullopt;  // its first and last picture
};

std::vector<Case> cases() {
    const NumberedMovieSpec bFrames = movie("numbered-h264-bf3-aac48.mov", kH264WithBFrames, kAAC, 48000);
    QStringList openGOP = kH264WithBFrames;
    openGOP << "-x264-params"
            << "open-gop=1:keyint=12";
    NumberedMovieSpec dnxhr = movie("numbered-dnxhr-pcm44.mov",
                                    {"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"}, kPCM, 44100);
    dnxhr.width = 256;  // the smallest DNxHR picture
    dnxhr.height = 144;
    // The card's recording: pictures 0-29 in the first file, 30-59 in the second, the tone running on across them.
    NumberedMovieSpec chapter = movie("numbered-gopro-1.mp4", kH264WithBFrames, kAAC, 48000);
    chapter.frames = 30;
    NumberedMovieSpec nextChapter = chapter;
    const NumberedMovieSpec mpeg2 =
        movie("numbered-mpeg2-pcm48.mov", {"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-q:v", "4"}, kPCM, 48000);
    nextChapter.name = "numbered-gopro-2.mp4";
    nextChapter.firstFrame = 30;
    return {
        // The out point falls among reordered pictures: the picture after it is decoded before the ones before it.
        {"bframes.mov", {bFrames}, 25, 1, 13, 43},
        {"bframes-in.mov", {bFrames}, 25, 1, 13, std::nullopt},
        {"bframes-out.mov", {bFrames}, 25, 1, std::nullopt, 43},
        {"edit-list.mov", {bFrames}, 25, 1, 13, 43, true},
        {"open-gop.mov", {movie("numbered-h264-open-gop-pcm44.mov", openGOP, kPCM, 44100)}, 25, 1, 7, 50},
        {"hevc.mov",
         {movie("numbered-hevc-aac44.mov",
                {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                 "bframes=3:b-adapt=0:keyint=24:min-keyint=24:scenecut=0:log-level=error", "-tag:v", "hvc1", "-pix_fmt",
                 "yuv420p"},
                kAAC, 44100)},
         25,
         1,
         5,
         38},
        {"prores.mov",
         {movie("numbered-prores-pcm48.mov", {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}, kPCM,
                48000)},
         25,
         1,
         11,
         29},
        {"dnxhr.mov", {dnxhr}, 25, 1, 3, 57},
        {"ntsc.mov",
         {movie("numbered-h264-2997-pcm48.mov", kH264WithBFrames, kPCM, 48000, "30000/1001")},
         30000,
         1001,
         17,
         53},
        // In the first file, out in the second.
        {"GOPR0001", {chapter, nextChapter}, 25, 1, 20, 47},
        // MPEG-2 in open groups of 12 pictures with two B-pictures between the others (I0 B-2 B-1 P3 B1 B2 P6 ...).
        // The group that holds the in point starts with picture 12; the pictures before 41 need P42, and B41 shows
        // before it; nothing before 43 needs P45.
        {"mpeg2.mov", {mpeg2}, 25, 1, 13, 41, false, std::pair(12, 42)},
        {"mpeg2-out.mov", {mpeg2}, 25, 1, 13, 43, false, std::pair(12, 42)},
    };
}

// Ends every edit of a QuickTime movie (one an edit list, as ffmpeg writes them) `seconds` after the edit's start,
// as an editor's trim saved into the file does; false when the movie is not of that form.
bool endEditsAt(const QString& path, double seconds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray movie = file.readAll();
    const auto number = [&](qsizetype at) { return qFromBigEndian<quint32>(movie.constData() + at); };
    const qsizetype header = movie.indexOf("mvhd");
    if (header < 0 || movie[header + 4] != 0) return false;
    const quint32 timeScale = number(header + 16);
    int edits = 0;
    for (qsizetype list = movie.indexOf("elst"); list >= 0; list = movie.indexOf("elst", list + 4), ++edits) {
        if (movie[list + 4] != 0 || number(list + 8) != 1) return false;  // version 0, one edit
        qToBigEndian(quint32(std::lround(seconds * timeScale)), movie.data() + list + 12);
    }
    return edits > 0 && file.seek(0) && file.write(movie) == movie.size();
}

CMTime frameTime(const Case& c, int frame) { return CMTimeMake(int64_t(frame) * c.rateDenominator, c.rateNumerator); }

// The source's pictures and sound as ffmpeg decodes them, the span's files one after the other.
struct Source {
    std::vector<int> frames;
    std::vector<float> sound;
};

// Picture numbers as runs ("13-42, 44"), which say at a glance which pictures are missing or too many.
std::string runs(const std::vector<int>& numbers) {
    std::string text;
    for (size_t start = 0, end = 0; start < numbers.size(); start = end) {
        for (end = start + 1; end < numbers.size() && numbers[end] == numbers[end - 1] + 1;) ++end;
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[start]);
        if (end - start > 1) text += "-" + std::to_string(numbers[end - 1]);
    }
    return text;
}

// Waits on the main thread, as the command line does, until the converter ends.
struct Finish : XQVanoConverterDelegate {
    void fileConverterSetProgressValue(XQVanoFileConverter*, float) override {}
    void fileConverterFinishedWriting(XQVanoFileConverter*) override { finished = true; }
    bool finished = false;
};

// How an output's sound is compared with the source's: linear PCM cut to the sample; a compressed track copied,
// whose last packet ffmpeg decodes whole, so that its length is the one its edit list gives; one coded afresh as AAC,
// whose samples differ from the source's by more than the tone's step from one sample to the next.
enum class Sound { cut, copied, coded };

// One batch over clips of the table: the preset it starts from and what it changes, the clips, how their sound is
// compared, and whether the window's core converts it too (into "<folder>-window").
struct Batch {
    QString folder;
    QString preset;
    std::function<void(XQVanoBatchSettings&)> change;
    QStringList clips;
    Sound sound = Sound::cut;
    bool window = false;
};

// The seconds of the output's first sound track its edit list shows, as ffprobe reads them (to the sample, where
// its own duration is in seconds to the microsecond), and its rate; nothing when ffprobe cannot tell.
std::optional<std::pair<double, double>> shownSound(const QString& path) {
    const std::optional<TestSupport::ProbeStream> sound = TestSupport::probe(path).first("audio");
    const QStringList base = sound ? sound->raw.value("time_base").toString().split(u'/') : QStringList();
    if (base.size() != 2 || base[1].toDouble() <= 0) return std::nullopt;
    return std::pair(sound->raw.value("duration_ts").toVariant().toDouble() * base[0].toDouble() / base[1].toDouble(),
                     double(sound->sampleRate));
}

// The shift (in samples, within ±3) that brings the output's samples closest to the source's, over 512 of them.
int nearestShift(const std::vector<float>& sound, size_t from, const std::vector<float>& source, size_t at) {
    int best = 0;
    double least = -1;
    for (int shift = -3; shift <= 3; ++shift) {
        double sum = 0;
        for (size_t k = 0; k < 512; ++k) sum += std::abs(sound[from + k] - source[size_t(int(at + k) + shift)]);
        if (least < 0 || sum < least) {
            least = sum;
            best = shift;
        }
    }
    return best;
}

}  // namespace

TEST(TrimmedConversion, OutputsHoldThePicturesAndSamplesOfTheTrimOnBothRoads) {
    // Each sound track kept as a track of its own: linear PCM is then copied, AAC still decoded.
    TestSupport::ScopedUserDefault ownTracks("disableAudioConsolidation", true);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ASSERT_TRUE(dir.mkpath("src") && dir.mkpath("card/CARD/DCIM/100GOPRO"));
    const std::vector<Case> table = cases();
    // Copied pictures with B-frames cannot be cut: the file's edit lists show the trim of them, and so of copied AAC
    // (linear PCM is cut). MPEG-4 takes no linear PCM, so there the sound is coded as AAC.
    const QStringList copied{"bframes.mov", "bframes-out.mov", "edit-list.mov", "open-gop.mov", "hevc.mov"};
    QStringList converted;
    for (const Case& c : table) {
        if (!c.wholeRun) converted << c.clip;
    }
    const std::vector<Batch> batches{
        {"prores", "ProRes 422 (Proxy)", nullptr, converted, Sound::cut, true},
        {"rewrap", "Rewrap (Passthrough)", nullptr, copied, Sound::copied},
        {"rewrap-mp4",
         "Rewrap (Passthrough)",
         [](XQVanoBatchSettings& settings) {
             settings.setOutputType(3);
             settings.setAudiocodec(XQVKFourCC("aac "));
         },
         {"bframes.mov", "open-gop.mov", "hevc.mov"},
         Sound::coded},
        {"rewrap-mxf",
         "Rewrap (Passthrough)",
         [](XQVanoBatchSettings& settings) { settings.setOutputType(1); },
         {"mpeg2.mov", "mpeg2-out.mov"}},
    };
    QList<QUrl> sources;
    QStringList sourceFiles;  // every file once, for one decoding of them all
    for (const Case& c : table) {
        for (const NumberedMovieSpec& spec : c.files) {
            const QString made = TestSupport::numberedMovie(spec);
            ASSERT_FALSE(made.isEmpty()) << spec.name.toStdString();
            if (!sourceFiles.contains(made)) sourceFiles << made;
        }
        if (c.files.size() == 1) {
            const QString path = dir.filePath("src/" + c.clip);
            ASSERT_TRUE(QFile::copy(TestSupport::numberedMovie(c.files[0]), path));
            if (c.outInFile) {
                ASSERT_TRUE(endEditsAt(path, CMTimeGetSeconds(frameTime(c, *c.out))));
            }
            sources << QUrl::fromLocalFile(path);
        } else {
            const QStringList names{"GOPR0001.MP4", "GP010001.MP4"};
            for (int part = 0; part < 2; ++part)
                ASSERT_TRUE(QFile::copy(TestSupport::numberedMovie(c.files[size_t(part)]),
                                        dir.filePath("card/CARD/DCIM/100GOPRO/" + names[part])));
            sources << QUrl::fromLocalFile(dir.filePath("card/CARD/"));  // a folder's address ends with "/"
        }
    }

    // The clips as a batch reads them, trimmed as the preview trims them; each batch's are clips of their own.
    const auto trimmedClips = [&](const QStringList& names) {
        std::map<QString, XQVanoSourceClipItemPtr> byName;
        for (const XQVKClipItemPtr& item : JSONClipPreparseCoderWrapper::cliplistForURLs(sources, nullptr)) {
            const XQVanoSourceClipItemPtr clip = XQVanoSourceClipReader::loadSourceClip(item, nullptr);
            if (clip) byName[clip->clipName()] = clip;
        }
        QCoreApplication::processEvents();  // the clips' metadata lands on the main thread
        QList<XQVanoSourceClipItemPtr> clips;
        for (const Case& c : table) {
            if (!names.contains(c.clip)) continue;
            const auto found = byName.find(QFileInfo(c.clip).completeBaseName());
            if (found == byName.end()) {
                ADD_FAILURE() << "no clip " << c.clip.toStdString() << " was found";
                return QList<XQVanoSourceClipItemPtr>();
            }
            if (c.in) found->second->setTrimStart(frameTime(c, *c.in));
            if (c.out && !c.outInFile) found->second->setTrimEnd(frameTime(c, *c.out));
            clips << found->second;
        }
        return clips;
    };
    const auto settingsInto = [&](const Batch& batch, const QString& name) {
        const XQVanoBatchSettingsPtr settings =
            XQVanoBatchPreset::presetWithNameOrUUID(batch.preset)->getBatchSettings();
        if (batch.change) batch.change(*settings);
        settings->setDestinationFolderURL(QUrl::fromLocalFile(dir.filePath(name)));
        EXPECT_TRUE(dir.mkpath(name));
        return settings;
    };

    // Every output, with the case it is of and its batch.
    struct Output {
        QString path;
        const Case* c;
        const Batch* batch;
    };
    std::vector<Output> outputs;
    for (const Batch& batch : batches) {
        const XQVanoBatchSettingsPtr settings = settingsInto(batch, batch.folder);
        const auto outputsIn = [&](const QString& name) {
            for (const Case& c : table) {
                if (batch.clips.contains(c.clip))
                    outputs.push_back({dir.filePath(name + "/" + QFileInfo(c.clip).completeBaseName() + "." +
                                                    settings->outputExtension()),
                                       &c, &batch});
            }
        };
        // The command line's road.
        const QList<XQVanoSourceClipItemPtr> clips = trimmedClips(batch.clips);
        ASSERT_EQ(clips.size(), batch.clips.size());
        XQVanoBatchBuilder builder;
        builder.setBatchSettings(settings);
        builder.setSourceClips(XQVanoBatchBuilder::SourceClips(clips.begin(), clips.end()));
        for (const XQVanoFileConverterPtr& converter : builder.arrayOfFileConverters()) {
            Finish finish;
            converter->setDelegate(&finish);
            converter->start();
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return finish.finished; }, 120000));
            EXPECT_FALSE(converter->error()) << converter->error()->localizedDescription().toStdString();
        }
        outputsIn(batch.folder);
        if (!batch.window) continue;
        // The window's core.
        XQVanoWindowController window(XQVanoWindowPorts::standard());
        window.batchStarter().startBatchForClipsWithSettings(trimmedClips(batch.clips),
                                                             settingsInto(batch, batch.folder + "-window"));
        const QDeadlineTimer deadline(std::chrono::minutes(4));
        while (!window.scheduler().batchProgressDescription().startsWith("Conversion") && !deadline.hasExpired())
            TestSupport::waitForEvents(50);
        EXPECT_EQ(window.scheduler().batchProgressDescription(), "Conversion complete.");
        outputsIn(batch.folder + "-window");
    }

    // One decoding of every source file, and one of every output.
    const std::vector<TestSupport::DecodedNumberedMovie> decodedSources =
        TestSupport::decodeNumberedMovies(sourceFiles);
    ASSERT_EQ(decodedSources.size(), size_t(sourceFiles.size()));
    QStringList paths;
    for (const Output& output : outputs) paths << output.path;
    const std::vector<TestSupport::DecodedNumberedMovie> decoded = TestSupport::decodeNumberedMovies(paths);
    ASSERT_EQ(decoded.size(), outputs.size());

    constexpr int kRate = 48000;
    constexpr size_t kCompared = 8;  // samples at each end
    for (size_t index = 0; index < decoded.size(); ++index) {
        const Case& c = *outputs[index].c;
        const Sound kind = outputs[index].batch->sound;
        SCOPED_TRACE(outputs[index].path.toStdString());
        Source source;
        for (const NumberedMovieSpec& spec : c.files) {
            const auto& file = decodedSources[size_t(sourceFiles.indexOf(TestSupport::numberedMovie(spec)))];
            source.frames.insert(source.frames.end(), file.frameNumbers.begin(), file.frameNumbers.end());
            // ffmpeg gives an AAC file's last packet whole, the encoder's padding after the file's sound with it.
            const auto length = size_t(std::llround(CMTimeGetSeconds(frameTime(c, spec.frames)) * kRate));
            source.sound.insert(source.sound.end(), file.sound.begin(),
                                file.sound.begin() + std::ptrdiff_t(std::min(length, file.sound.size())));
        }
        const int frames = int(source.frames.size());
        const int in = c.in.value_or(0), out = c.out.value_or(frames);
        // The pictures the output shows: the trim's, or the whole run an MXF file holds of them.
        const bool whole = QFileInfo(outputs[index].path).suffix() == "mxf";
        const int from = whole ? c.wholeRun->first : in, to = whole ? c.wholeRun->second + 1 : out;
        std::vector<int> expected(size_t(to - from));
        std::iota(expected.begin(), expected.end(), from);
        ASSERT_EQ(runs(std::vector<int>(source.frames.begin() + from, source.frames.begin() + to)), runs(expected))
            << "the source's pictures carry their numbers";
        EXPECT_EQ(runs(decoded[index].frameNumbers), runs(expected));

        // The sound of [in, out): as many samples, within one, its first and last the source's there; in an MXF file,
        // where its pictures are, silence under the others.
        const double seconds = CMTimeGetSeconds(frameTime(c, in));
        const double end = CMTimeGetSeconds(frameTime(c, out));
        const std::vector<float>& sound = decoded[index].sound;
        const double length = (end - seconds) * kRate;
        const auto first = size_t(std::llround(seconds * kRate));
        const auto last = size_t(std::llround(end * kRate)) - 1;
        ASSERT_LT(last, source.sound.size());
        const auto at = size_t(std::llround(CMTimeGetSeconds(frameTime(c, in - from)) * kRate));
        if (whole) {
            EXPECT_NEAR(double(sound.size()), CMTimeGetSeconds(frameTime(c, to - from)) * kRate, 1.0);
            const auto after = at + size_t(std::llround(length));
            ASSERT_GE(sound.size(), after);
            if (at > 0) {
                EXPECT_EQ(sound[at - 1], 0.0f);
            }
            if (to > out) {
                EXPECT_EQ(sound[after], 0.0f);
            }
        } else if (kind == Sound::cut) {
            EXPECT_NEAR(double(sound.size()), length, 1.0);
        } else {
            const auto shown = shownSound(outputs[index].path);
            ASSERT_TRUE(shown);
            const auto [shownSeconds, rate] = *shown;
            EXPECT_NEAR(shownSeconds * rate, (end - seconds) * rate, 1.0);
            EXPECT_GE(double(sound.size()), length - 1);
            EXPECT_LT(double(sound.size()), length + 1024 * kRate / rate) << "more than the last packet's rest";
        }
        ASSERT_GE(double(sound.size()), double(at) + length - 1);
        if (kind == Sound::coded) {
            // It starts where the source's sound of the trim starts, and lasts as long.
            EXPECT_EQ(nearestShift(sound, 64, source.sound, first + 64), 0);
            continue;
        }
        // Sound resampled to the output's rate rings a little at its ends, as a cut signal does; one sample
        // early or late differs by far more, the tone rising by up to a tenth of its swing from one to the next.
        const float tolerance = c.files.front().sampleRate == kRate ? 1e-3f : 5e-3f;
        const auto lastAt = at + size_t(std::llround(length)) - 1;
        for (size_t k = 0; k < kCompared; ++k) {
            EXPECT_NEAR(sound[at + k], source.sound[first + k], tolerance) << "sample " << k;
            EXPECT_NEAR(sound[lastAt - k], source.sound[last - k], tolerance) << "sample " << k << " from the end";
        }
    }
}
