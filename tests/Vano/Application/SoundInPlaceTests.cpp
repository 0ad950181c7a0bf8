// Every sample of the sound in its place: sources whose sound a converter easily gets wrong (AAC with its priming,
// cut between packets, behind an edit list, starting before the first picture, in six separate tracks) converted
// by the built program into each output type, and compared with what the ffmpeg program decodes of the source.
// Each source is made once per run; each output type converts all of them in one run of the program; one run of
// ffmpeg decodes all the sources, and one all the outputs of a type (a run of ffmpeg costs more to start than to
// decode two seconds).
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "tests/support/AudioMeasure.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"

// Named, not anonymous: the file shares a unity batch with the program's other tests.
namespace sound_in_place {

const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);
constexpr int kRate = 48000;
constexpr double kFrameRate = 25;

QString presetPath(const char* name) {
    return qEnvironmentVariable("VELLORIN_RESOURCES_DIR") + QStringLiteral("/presets/") + QLatin1String(name) +
           QStringLiteral(".vlpreset");
}

// Pictures that differ from one to the next, 256x144 (the smallest DNxHR takes) at 25 fps for `seconds`.
QStringList pictures(double seconds) {
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc=s=256x144:r=25:d=%1").arg(seconds)};
}

// A tone whose pitch rises all along, so that sound shifted by any number of samples differs from itself.
QStringList sweep(int rate, double seconds) {
    return {"-f", "lavfi", "-i",
            QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*t*(300+400*t))':s=%1:d=%2").arg(rate).arg(seconds)};
}

QStringList tone(int frequency, int rate, double seconds) {
    return {"-f", "lavfi", "-i", QStringLiteral("sine=f=%1:r=%2:d=%3").arg(frequency).arg(rate).arg(seconds)};
}

const QStringList kH264{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25"};

struct Source {
    const char* name;  // file name; the base names differ, so outputs do too
    // Runs of ffmpeg that make it, in order: "{out}" stands for the file, "{tmp}" for a file made on the way.
    std::vector<QStringList> steps;
    int channels = 1;         // sound channels, over all tracks
    bool mixdown = false;     // also converted to a stereo mixdown
    int timecodeFrames = -1;  // the start timecode its first picture carries, in frames at 25 fps; -1 for none
    int frequencies[6] = {};
};

std::vector<Source> sources() {
    std::vector<Source> list;
    auto aac = [](const char* name, int rate, const QStringList& more = {}) {
        return Source{
            name, {pictures(2) + sweep(rate, 2) + kH264 + QStringList{"-c:a", "aac"} + more + QStringList{"{out}"}}};
    };
    list.push_back(aac("aac48mp4.mp4", 48000));
    list.push_back(aac("aac441mp4.mp4", 44100));
    list.push_back(aac("aac48mov.mov", 48000));
    list.push_back(aac("aac441mov.mov", 44100));
    // Cut between sound packets and pictures, the way `ffmpeg -ss … -c copy` cuts: an edit list hides the
    // sound and pictures before the cut.
    list.push_back(Source{"trimmed.mov",
                          {pictures(4) + sweep(48000, 4) + kH264 + QStringList{"-c:a", "aac", "-f", "mov", "{tmp}"},
                           {"-ss", "1.72", "-i", "{tmp}", "-c", "copy", "-f", "mov", "{out}"}}});
    // Without an edit list the pictures (reordered) start 2 frames after the sound, which (priming and padding
    // kept as sound) ends before them.
    list.push_back(aac("noedits.mp4", 48000, {"-use_editlist", "0"}));
    // Pictures from 0.5 s beside sound from 0, whose tone lasts from 0.1 to 0.3 s; the first picture's timecode is
    // 10:00:00:00.
    Source early{"early.mov",
                 {pictures(2) + kH264 + QStringList{"-f", "mp4", "{tmp}"},
                  {"-f",         "lavfi",
                   "-i",         "sine=f=1000:r=48000:d=2.5,volume=enable='not(between(t,0.1,0.3))':volume=0",
                   "-itsoffset", "0.5",
                   "-i",         "{tmp}",
                   "-map",       "1:v",
                   "-map",       "0:a",
                   "-c:v",       "copy",
                   "-c:a",       "aac",
                   "-timecode",  "10:00:00:00",
                   "-f",         "mov",
                   "{out}"}}};
    early.timecodeFrames = 10 * 3600 * 25;
    list.push_back(early);
    Source six{"six.mov", {pictures(2)}};
    six.channels = 6;
    six.mixdown = true;
    QStringList& arguments = six.steps.front();
    for (int track = 0; track < 6; ++track) {
        // The fourth is low, as sound on a low-frequency channel would be.
        six.frequencies[track] = track == 3 ? 100 : 300 + 200 * track;
        arguments += tone(six.frequencies[track], 48000, 2);
    }
    arguments += QStringList{"-map", "0:v"};
    for (int track = 1; track <= 6; ++track) arguments += QStringList{"-map", QStringLiteral("%1:a").arg(track)};
    arguments += kH264 + QStringList{"-c:a", "pcm_s16le", "{out}"};
    list.push_back(six);
    return list;
}

QString makeSource(const Source& source) {
    // Named by what makes it too: a source made otherwise by an earlier version of this test is not taken.
    QCryptographicHash recipe(QCryptographicHash::Sha1);
    for (const QStringList& step : source.steps) recipe.addData(step.join(u'\n').toUtf8());
    const QString key = QString::fromLatin1(recipe.result().toHex().left(10));
    return TestSupport::makeShared(
        QStringLiteral("sound-in-place-%1-").arg(key) + QLatin1String(source.name), [&](const QString& partial) {
            const QString between = partial + QStringLiteral(".step");
            bool made = true;
            for (QStringList step : source.steps) {
                step.replaceInStrings(QStringLiteral("{out}"), partial);
                step.replaceInStrings(QStringLiteral("{tmp}"), between);
                // The file's name has no extension to tell ffmpeg the container.
                if (step.lastIndexOf(QStringLiteral("-f")) != step.size() - 3) {
                    step.insert(step.size() - 1, QStringLiteral("-f"));
                    step.insert(step.size() - 1, QFileInfo(QLatin1String(source.name)).suffix());
                }
                made = made && TestSupport::runFFmpeg(step);
            }
            QFile::remove(between);
            return made;
        });
}

// What ffmpeg decodes of a movie (or of the files of an OP-Atom clip): the checksum of each picture, every sound
// channel at 48 kHz, and where pictures and sound start.
struct Decoded {
    QStringList pictures;
    std::vector<std::vector<float>> channels;
    double pictureStart = 0, soundStart = 0;
    TestSupport::ProbeResult pictureProbe;  // ffprobe's report of the pictures' file
    // The time of the first picture that differs from the one before it: a held first picture counts once.
    double secondPicture() const {
        int index = 1;
        while (index < pictures.size() && pictures[index] == pictures[0]) ++index;
        return pictureStart + index / kFrameRate;
    }
};

// A movie to decode: its pictures' file and the files of its sound, each with `channelsPerFile` channels taken
// apart at 48 kHz; or, with `separateTracks`, the pictures' file's own `tracks` mono tracks as they are.
struct ToDecode {
    QString picturesFile;
    QStringList soundFiles;
    int channelsPerFile = 1;
    bool separateTracks = false;
    int tracks = 0;
};

std::vector<float> readSamples(const QString& path) {
    QFile file(path);
    std::vector<float> samples;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        samples.resize(size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    }
    return samples;
}

// Every movie decoded by one run of ffmpeg (each input's timestamps are its own, as in a run of its own), then
// probed for where its pictures and sound start.
std::vector<Decoded> decodeAll(const std::vector<ToDecode>& movies) {
    std::vector<Decoded> decoded(movies.size());
    QTemporaryDir folder;
    QStringList inputs, outputs;
    std::vector<std::vector<QString>> raw(movies.size());
    for (size_t movie = 0; movie < movies.size(); ++movie) {
        const ToDecode& what = movies[movie];
        const int picturesInput = int(inputs.size() / 2);
        inputs << "-i" << what.picturesFile;
        outputs << "-map" << QStringLiteral("%1:v:0").arg(picturesInput) << "-f"
                << "framemd5" << folder.filePath(QStringLiteral("pictures%1.md5").arg(movie));
        if (what.separateTracks) {
            for (int track = 0; track < what.tracks; ++track) {
                raw[movie].push_back(folder.filePath(QStringLiteral("movie%1-track%2.f32").arg(movie).arg(track)));
                outputs << "-map" << QStringLiteral("%1:a:%2").arg(picturesInput).arg(track) << "-c:a"
                        << "pcm_f32le"
                        << "-f"
                        << "f32le" << raw[movie].back();
            }
            continue;
        }
        for (const QString& file : what.soundFiles) {
            int input = picturesInput;
            if (file != what.picturesFile) {
                input = int(inputs.size() / 2);
                inputs << "-i" << file;
            }
            for (int own = 0; own < what.channelsPerFile; ++own) {
                raw[movie].push_back(
                    folder.filePath(QStringLiteral("movie%1-channel%2.f32").arg(movie).arg(raw[movie].size())));
                outputs << "-map" << QStringLiteral("%1:a:0").arg(input) << "-af"
                        << QStringLiteral("pan=mono|c0=c%1").arg(own) << "-ar" << QString::number(kRate) << "-c:a"
                        << "pcm_f32le"
                        << "-f"
                        << "f32le" << raw[movie].back();
            }
        }
    }
    if (!TestSupport::runFFmpeg(inputs + outputs)) return decoded;
    for (size_t movie = 0; movie < movies.size(); ++movie) {
        const ToDecode& what = movies[movie];
        Decoded& result = decoded[movie];
        QFile list(folder.filePath(QStringLiteral("pictures%1.md5").arg(movie)));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                if (!line.startsWith('#') && !line.trimmed().isEmpty())
                    result.pictures << QString::fromLatin1(line.split(',').last().trimmed());
            }
        }
        for (const QString& path : raw[movie]) result.channels.push_back(readSamples(path));
        result.pictureProbe = TestSupport::probe(what.picturesFile);
        if (const auto video = result.pictureProbe.first("video")) result.pictureStart = video->startTime;
        const QString soundFile = what.soundFiles.isEmpty() ? what.picturesFile : what.soundFiles.front();
        const TestSupport::ProbeResult soundProbe =
            soundFile == what.picturesFile ? result.pictureProbe : TestSupport::probe(soundFile);
        if (const auto audio = soundProbe.first("audio")) result.soundStart = audio->startTime;
    }
    return decoded;
}

// The sound of several tracks, each with its own channels, as ffmpeg decodes a source: mono tracks, one channel
// each.
ToDecode sourceToDecode(const QString& path, const Source& source) {
    if (source.channels == 1) return {path, {path}, 1};
    return {path, {}, 1, true, source.channels};
}

QString timecodeText(int frames) {
    const int perSecond = int(kFrameRate);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(frames / (3600 * perSecond), 2, 10, QLatin1Char('0'))
        .arg(frames / (60 * perSecond) % 60, 2, 10, QLatin1Char('0'))
        .arg(frames / perSecond % 60, 2, 10, QLatin1Char('0'))
        .arg(frames % perSecond, 2, 10, QLatin1Char('0'));
}

// How loud a tone of `frequency` is in a second of the samples, from 0.1 s on.
double rms(const std::vector<float>& samples, size_t from, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t index = from; index < from + count && index < samples.size(); ++index, ++n)
        sum += double(samples[index]) * samples[index];
    return n ? std::sqrt(sum / double(n)) : 0;
}

// The shift of `output` against `source` (in samples) at which a stretch of the source's sound fits best; of
// shifts that fit as well (a steady tone repeats itself), the smallest.
int bestLag(const std::vector<float>& source, const std::vector<float>& output, size_t from, int range) {
    std::vector<double> errors;
    for (int lag = -range; lag <= range; ++lag) {
        double error = 0;
        for (size_t index = from; index < from + 4800 && index < source.size(); index += 3) {
            const int64_t at = int64_t(index) + lag;
            const double other = at >= 0 && size_t(at) < output.size() ? output[size_t(at)] : 0;
            error += std::fabs(source[index] - other);
        }
        errors.push_back(error);
    }
    const double least = *std::min_element(errors.begin(), errors.end());
    int best = range + 1;
    for (int lag = -range; lag <= range; ++lag) {
        if (errors[size_t(lag + range)] <= least * 1.01 + 1e-9 && std::abs(lag) < std::abs(best)) best = lag;
    }
    return best;
}

// The first sample louder than a tenth of the channel's loudest, or the channel's length.
size_t firstSound(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    for (size_t index = 0; index < samples.size(); ++index) {
        if (std::fabs(samples[index]) > 0.1f * peak) return index;
    }
    return samples.size();
}

struct Output {
    const char* what;
    QString preset;
    const char* extension;
    bool opAtom = false;
    bool lossy = false;  // AAC: compared by level, not sample by sample
};

TEST(SoundInPlace, EverySampleWhereTheSourcePlaysIt) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const std::vector<Source> all = sources();
    std::map<std::string, QString> paths;
    std::map<std::string, Decoded> original;
    QStringList inputs, mixdownInputs;
    std::vector<ToDecode> sourcesToDecode;
    for (const Source& source : all) {
        const QString path = makeSource(source);
        ASSERT_FALSE(path.isEmpty()) << source.name;
        // The outputs are named after the sources: each source under its own name.
        const QString named = work.filePath(QStringLiteral("card/") + QLatin1String(source.name));
        QDir().mkpath(QFileInfo(named).absolutePath());
        ASSERT_TRUE(QFile::link(path, named)) << source.name;
        paths[source.name] = named;
        sourcesToDecode.push_back(sourceToDecode(path, source));
        inputs << named;
        if (source.mixdown) mixdownInputs << named;
    }
    std::vector<Decoded> decodedSources = decodeAll(sourcesToDecode);
    for (size_t index = 0; index < all.size(); ++index) {
        const Source& source = all[index];
        original[source.name] = std::move(decodedSources[index]);
        ASSERT_EQ(int(original[source.name].channels.size()), source.channels) << source.name;
    }
    const QString mixdownPreset = work.filePath(QStringLiteral("mixdown.vlpreset"));
    {
        QFile file(mixdownPreset);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"presetName": "Mixdown", "videosettings": {"videocodec": "avc1"},
                       "audiosettings": {"audiocodec": "aacm"}, "fileNameTemplate": "{{sourcename}}",
                       "fileTypeFormat": 3})");
    }

    const Output outputs[] = {
        {"ProRes MOV", presetPath("ProRes_422_Proxy"), "mov"},
        {"H.264 MP4", presetPath("H264_MP4"), "mp4", false, true},
        {"DNxHR MXF", presetPath("DNxHR_HQ_MXF"), "mxf"},
        {"OP-Atom", presetPath("DNxHR_HQ_OPAtom_MXF"), "mxf", true},
        {"mixdown", mixdownPreset, "mp4", false, true},
    };
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.what);
        const bool mixdown = QLatin1String(output.what) == QLatin1String("mixdown");
        const QString out = work.filePath(QLatin1String(output.what));
        ASSERT_TRUE(QDir().mkpath(out));
        QStringList arguments;
        for (const QString& input : mixdown ? mixdownInputs : inputs) arguments << "-s" << input;
        arguments << "-d" << out << "-p" << output.preset;
        const TestSupport::ProcessResult run = TestSupport::runProcess(kProgram, arguments, 600000);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.right(3000).toStdString();

        std::vector<const Source*> converting;
        std::vector<ToDecode> toDecode;
        for (const Source& source : all) {
            if (mixdown && !source.mixdown) continue;
            const QString base = out + u'/' + QFileInfo(QLatin1String(source.name)).completeBaseName();
            if (output.opAtom) {
                QStringList sound;
                for (int track = 1; track <= source.channels; ++track)
                    sound << base + QStringLiteral(".A%1.mxf").arg(track);
                toDecode.push_back({base + QStringLiteral(".V1.mxf"), sound, 1});
            } else {
                const QString file = base + u'.' + QLatin1String(output.extension);
                toDecode.push_back({file, {file}, mixdown ? 2 : source.channels});
            }
            converting.push_back(&source);
        }
        const std::vector<Decoded> decodedOutputs = decodeAll(toDecode);
        for (size_t index = 0; index < converting.size(); ++index) {
            const Source& source = *converting[index];
            SCOPED_TRACE(source.name);
            const Decoded& converted = decodedOutputs[index];
            const int expectedChannels = mixdown ? 2 : source.channels;
            const Decoded& from = original[source.name];
            ASSERT_EQ(int(converted.channels.size()), expectedChannels);
            // Every picture, the first held over the sound before it where the output starts all tracks together.
            const int held =
                int(std::lround((converted.secondPicture() - converted.pictureStart - 1 / kFrameRate) * kFrameRate));
            EXPECT_EQ(converted.pictures.size() - held, from.pictures.size());
            if (source.timecodeFrames >= 0) {
                // The first picture keeps its timecode: held pictures before it count back from it, and a timecode
                // track starts with the pictures.
                const TestSupport::ProbeResult& probed = converted.pictureProbe;
                EXPECT_EQ(probed.timecode(), timecodeText(source.timecodeFrames - held));
                const auto video = probed.first(QStringLiteral("video"));
                for (const TestSupport::ProbeStream& track : probed.streamsOfType(QStringLiteral("data"))) {
                    if (video && track.codecTag == QLatin1String("tmcd")) {
                        EXPECT_NEAR(track.startTime, video->startTime, 1e-3) << "the timecode track starts elsewhere";
                    }
                }
            }

            if (output.lossy && !mixdown && source.channels > 1) {
                // Six tracks of no known place are six separate sounds in AAC (none on a low-frequency channel),
                // each track's tone in its own channel. Steady tones coded by a lossy encoder fit themselves
                // shifted by whole periods: the separate tracks are compared sample by sample in the outputs that
                // keep them exactly.
                const auto sound = converted.pictureProbe.first(QStringLiteral("audio"));
                ASSERT_TRUE(sound);
                EXPECT_EQ(sound->channelLayout, QLatin1String("hexagonal"));
                for (int track = 0; track < source.channels; ++track) {
                    EXPECT_GT(TestSupport::toneLevel(converted.channels[size_t(track)], source.frequencies[track]), 0.1)
                        << "the tone of track " << track + 1 << " is missing from its channel";
                }
                continue;
            }
            if (mixdown) {
                // Each track's tone is heard in the mix, on one side or both.
                for (int track = 0; track < source.channels; ++track) {
                    const int frequency = source.frequencies[track];
                    double level = 0;
                    for (const auto& side : converted.channels)
                        level = std::max(level, TestSupport::toneLevel(side, frequency));
                    EXPECT_GT(level, 0.01)
                        << "the tone of track " << track + 1 << " (" << frequency << " Hz) is missing from the mixdown";
                }
                continue;
            }

            for (int channel = 0; channel < expectedChannels; ++channel) {
                SCOPED_TRACE(channel);
                const std::vector<float>& want = from.channels[size_t(channel)];
                const std::vector<float>& got = converted.channels[size_t(channel)];
                ASSERT_GT(want.size(), size_t(kRate)) << "the source's sound";
                ASSERT_FALSE(got.empty());
                // Where the sound sits against the pictures: the same as in the source, to the sample.
                const size_t onset = firstSound(want);
                const size_t from0 = std::min(onset > 2400 ? onset - 2400 : 0, want.size() - 9600);
                const int lag = bestLag(want, got, from0, 3000);
                const double against = (converted.soundStart + lag / double(kRate) - converted.secondPicture()) -
                                       (from.soundStart - from.secondPicture());
                EXPECT_LE(std::fabs(against), 1.0 / kRate + 1e-6) << "sound off the pictures by " << against << " s";
                // Nothing missing at the start (no silence the source does not have) or at the end.
                EXPECT_GE(lag, 0);
                const size_t first = std::max<int64_t>(0, -lag);
                const size_t length = std::min<size_t>(480, want.size() - first);
                const double level = std::max(rms(want, first, length), 1e-3);
                double error = 0;
                for (size_t index = first; index < first + length; ++index) {
                    const int64_t at = int64_t(index) + lag;
                    const float other = at >= 0 && size_t(at) < got.size() ? got[size_t(at)] : 0.0f;
                    error += (want[index] - other) * double(want[index] - other);
                }
                error = std::sqrt(error / double(length));
                EXPECT_LT(error / level, output.lossy ? 0.5 : 0.02) << "the first 10 ms differ";
                size_t leadingZeros = 0;
                while (leadingZeros < got.size() && got[leadingZeros] == 0.0f) ++leadingZeros;
                size_t sourceZeros = 0;
                while (sourceZeros < want.size() && want[sourceZeros] == 0.0f) ++sourceZeros;
                EXPECT_LE(int64_t(leadingZeros), int64_t(sourceZeros) + std::max(lag, 0) + 1);
                // As long as the source's sound, give or take the padding of its last packet; where the output
                // ends its tracks together (MXF), sound that ends before the last picture runs on in silence to
                // that picture's end.
                const int64_t kept = int64_t(got.size()) - lag;
                EXPECT_GE(kept, int64_t(want.size()) - 1024) << "the end of the sound is missing";
                const int64_t pictureEnd =
                    std::llround(
                        (converted.pictureStart + converted.pictures.size() / kFrameRate - converted.soundStart) *
                        kRate) -
                    lag;
                EXPECT_LE(kept, std::max(int64_t(want.size()) + 1024, pictureEnd));
                if (!output.lossy && kept > int64_t(want.size()) + 1024) {
                    const auto runOn = got.begin() + std::ptrdiff_t(int64_t(want.size()) + 1024 + lag);
                    EXPECT_TRUE(std::all_of(runOn, got.end(), [](float sample) { return sample == 0.0f; }))
                        << "what runs on past the source's sound is not silence";
                }
                const size_t tail = std::min(want.size(), size_t(std::max<int64_t>(kept, 0))) - 960;
                EXPECT_LT(std::fabs(rms(want, tail, 480) - rms(got, size_t(int64_t(tail) + lag), 480)),
                          0.1 * std::max(rms(want, tail, 480), 1e-3) + (output.lossy ? 0.05 : 0.001))
                    << "the last samples differ";
            }
        }
    }
}

}  // namespace sound_in_place
