// Sources users bring that a converter easily gets wrong, converted by the built program with the presets they
// affect: interlaced NTSC (486 lines, which x264 cannot code as fields, and 480, which it can), pictures of odd
// width and height, PQ HEVC with its mastering metadata, a 23.976 timecode marked drop-frame, a movie without an
// extension, sound files, a picture named like a movie and RGB pictures. Each output is checked with ffprobe (sizes,
// field order, side data, timecode) and with what the ffmpeg program decodes of it. Each preset converts all its
// sources in one run of the program; one run of ffmpeg decodes every output.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"

// Named, not anonymous: the file shares a unity batch with the program's other tests.
namespace unusual_sources {

const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);

QString builtInPreset(const char* name) {
    return qEnvironmentVariable("VELLORIN_RESOURCES_DIR") + QStringLiteral("/presets/") + QLatin1String(name) +
           QStringLiteral(".vlpreset");
}

// Pictures that differ from one to the next.
QStringList pictures(const QString& size, const QString& rate) {
    return {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=%2").arg(size, rate)};
}

const QStringList kTone{"-f", "lavfi", "-i", "sine=f=1000:d=0.3"};
// x265's mastering display and light levels, as the HEVC stream's SEI messages carry them.
const QString kMasteringDisplay =
    QStringLiteral("G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)");

struct Source {
    const char* name;       // file name in the card folder; the outputs are named after it
    QStringList arguments;  // of the ffmpeg run that makes it, up to the output file
    int frames = 0;         // 0 for a source that gives no output
};

std::vector<Source> sources() {
    const QStringList interlaced{"-vf",    "setfield=bff", "-c:v",         "prores_ks", "-profile:v", "2",
                                 "-flags", "+ildct",       "-field_order", "bb",        "-frames:v",  "4"};
    const QStringList small =
        pictures("320x180", "24000/1001") + QStringList{"-frames:v", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    return {
        {"ntsc486.mov", pictures("720x486", "30000/1001") + interlaced + QStringList{"-f", "mov"}, 4},
        {"ntsc480.mov", pictures("720x480", "30000/1001") + interlaced + QStringList{"-f", "mov"}, 4},
        // Two pictures are enough for DNxHD's fields.
        {"hd1080i.mov",
         pictures("1920x1080", "30000/1001") + interlaced.mid(0, interlaced.size() - 2) +
             QStringList{"-frames:v", "2", "-f", "mov"},
         2},
        // The crop after the format: cropping a 4:2:0 picture keeps its width and height even.
        {"wide1919.mov",
         pictures("1920x1080", "25") + QStringList{"-vf", "format=yuv444p,crop=1919:1079:0:0", "-frames:v", "2", "-c:v",
                                                   "libx264", "-preset", "ultrafast", "-f", "mov"},
         2},
        {"wide1921.mov",
         pictures("1922x1082", "25") + QStringList{"-vf", "format=yuv444p10le,crop=1921:1081:0:0", "-frames:v", "2",
                                                   "-c:v", "prores_ks", "-profile:v", "4", "-f", "mov"},
         2},
        {"pq.mov",
         pictures("320x180", "25") +
             QStringList{"-frames:v", "3", "-pix_fmt", "yuv420p10le", "-c:v", "libx265", "-x265-params",
                         "log-level=error:master-display=" + kMasteringDisplay + ":max-cll=1000,400", "-tag:v", "hvc1",
                         "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc", "-f",
                         "mov"},
         3},
        {"nondrop.mov", small + QStringList{"-timecode", "01:00:00:00", "-f", "mov"}, 3},
        {"noext", small + QStringList{"-f", "mov"}, 3},
        {"noextmxf", pictures("320x180", "25") + QStringList{"-frames:v", "3", "-c:v", "mpeg2video", "-f", "mxf"}, 3},
        {"sound.wav", kTone + QStringList{"-f", "wav"}},
        {"sound.m4a", kTone + QStringList{"-c:a", "aac", "-f", "ipod"}},
        {"sound.mp3", kTone + QStringList{"-f", "mp3"}},
        {"still.mov", pictures("64x36", "25") + QStringList{"-frames:v", "1", "-c:v", "png", "-f", "image2"}},
        {"rgb720.mov", pictures("1280x720", "25") + QStringList{"-frames:v", "1", "-c:v", "png", "-f", "mov"}, 1},
        {"rgb480.mov",
         pictures("640x480", "25") + QStringList{"-frames:v", "1", "-pix_fmt", "rgb24", "-c:v", "qtrle", "-f", "mov"},
         1},
        {"tiny.mov", pictures("128x96", "25") + QStringList{"-frames:v", "2", "-c:v", "libx264", "-f", "mov"}, 2},
    };
}

// Sets the drop-frame flag of the first timecode track's sample description: FFmpeg writes none at 23.976.
bool markDropFrame(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = file.readAll();
    // 'stsd', version and flags, the entry count, then the entry's size and type; its flags follow 6 reserved
    // bytes, the data reference index and 4 more reserved bytes.
    for (qsizetype at = bytes.indexOf("stsd"); at >= 0; at = bytes.indexOf("stsd", at + 4)) {
        if (bytes.mid(at + 16, 4) != "tmcd") continue;
        bytes[at + 20 + 12 + 3] = char(bytes[at + 20 + 12 + 3] | 1);
        return file.seek(0) && file.write(bytes) == bytes.size();
    }
    return false;
}

QString makeSource(const Source& source) {
    // Named by what makes it: a source made otherwise by an earlier version of this test is not taken.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(source.arguments.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
    return TestSupport::makeShared(
        QStringLiteral("unusual-%1-").arg(key) + QLatin1String(source.name),
        [&](const QString& partial) { return TestSupport::runFFmpeg(source.arguments + QStringList{partial}); });
}

// The same pictures and timecode as the source, its timecode track marked drop-frame.
QString makeDropFrame(const QString& nonDrop) {
    return TestSupport::makeShared(
        QFileInfo(nonDrop).completeBaseName() + QStringLiteral("-dropframe.mov"),
        [&](const QString& partial) { return QFile::copy(nonDrop, partial) && markDropFrame(partial); });
}

// A preset file in the folder, as the command line takes one.
QString writePreset(const QString& folder, const char* name, const QByteArray& json) {
    const QString path = folder + u'/' + QLatin1String(name) + QStringLiteral(".vlpreset");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size() ? path : QString();
}

struct ProgramRun {
    int exitCode = -1;
    std::vector<std::pair<QString, QJsonObject>> lines;  // "ERROR", "WARNING", ... with the line's object
    QByteArray standardError;

    // The descriptions of the "ERROR:" lines about a clip or source whose address ends with the name (a folder's
    // with its last slash).
    QStringList errorsAbout(const QString& name) const {
        QStringList found;
        for (const auto& [kind, line] : lines) {
            const QString clip = line.value("clip").toString();
            if (kind == QLatin1String("ERROR") && (clip.endsWith(u'/' + name) || clip.endsWith(u'/' + name + u'/')))
                found << line.value("errorDescription").toString() + line.value("reason").toString();
        }
        return found;
    }
    QStringList warningsAbout(const QString& name) const {
        QStringList found;
        for (const auto& [kind, line] : lines) {
            if (kind == QLatin1String("WARNING") && line.value("clip").toString().endsWith(u'/' + name))
                found << line.value("warning").toString();
        }
        return found;
    }
};

ProgramRun convert(const QStringList& sources, const QString& destination, const QString& preset) {
    QStringList arguments;
    for (const QString& source : sources) arguments << "-s" << source;
    arguments << "-d" << destination << "-p" << preset;
    const TestSupport::ProcessResult result = TestSupport::runProcess(kProgram, arguments, 600000);
    ProgramRun run;
    run.exitCode = result.finished ? result.exitCode : -1;
    run.standardError = result.standardError;
    for (const QByteArray& line : result.standardOutput.split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            run.lines.emplace_back(QString::fromUtf8(line.left(colon)),
                                   QJsonDocument::fromJson(line.mid(colon + 2)).object());
    }
    return run;
}

// ffprobe's streams of a file, and the first frame of its first video stream (decoded from its first few samples,
// which a long-GOP decoder needs before it gives a picture).
struct Probed {
    QJsonObject video;
    QJsonObject firstFrame;
    QString timecode;  // of the format or any stream
};

Probed probe(const QString& path) {
    const TestSupport::ProcessResult result = TestSupport::runProcess(
        QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-show_frames", "-read_intervals",
                                    "%+#5", "-of", "json", path});
    const QJsonObject root = QJsonDocument::fromJson(result.standardOutput).object();
    Probed probed;
    probed.timecode = root.value("format").toObject().value("tags").toObject().value("timecode").toString();
    for (const QJsonValue& stream : root.value("streams").toArray()) {
        const QJsonObject object = stream.toObject();
        if (probed.video.isEmpty() && object.value("codec_type") == QLatin1String("video")) probed.video = object;
        const QString timecode = object.value("tags").toObject().value("timecode").toString();
        if (probed.timecode.isEmpty()) probed.timecode = timecode;
    }
    for (const QJsonValue& frame : root.value("frames").toArray()) {
        if (frame.toObject().value("media_type") == QLatin1String("video")) {
            probed.firstFrame = frame.toObject();
            break;
        }
    }
    return probed;
}

// A side data entry of that type in a stream's or a frame's list.
std::optional<QJsonObject> sideData(const QJsonObject& owner, const char* type) {
    for (const QJsonValue& entry : owner.value("side_data_list").toArray()) {
        if (entry.toObject().value("side_data_type") == QLatin1String(type)) return entry.toObject();
    }
    return std::nullopt;
}

// The source's mastering display and light levels, as ffprobe gives them.
void expectSourceHDR10(const QJsonObject& owner, bool lightLevels) {
    const std::optional<QJsonObject> display = sideData(owner, "Mastering display metadata");
    ASSERT_TRUE(display) << "no mastering display";
    const std::pair<const char*, const char*> values[] = {
        {"red_x", "34000/50000"},           {"red_y", "16000/50000"},         {"green_x", "13250/50000"},
        {"green_y", "34500/50000"},         {"blue_x", "7500/50000"},         {"blue_y", "3000/50000"},
        {"white_point_x", "15635/50000"},   {"white_point_y", "16450/50000"}, {"min_luminance", "1/10000"},
        {"max_luminance", "10000000/10000"}};
    for (const auto& [key, value] : values) EXPECT_EQ(display->value(key).toString(), QLatin1String(value)) << key;
    const std::optional<QJsonObject> light = sideData(owner, "Content light level metadata");
    if (!lightLevels) return;
    ASSERT_TRUE(light) << "no content light level";
    EXPECT_EQ(light->value("max_content").toInt(), 1000);
    EXPECT_EQ(light->value("max_average").toInt(), 400);
}

// Fields of the HDR10 SEI messages of a stream's samples, as "name value", as FFmpeg's bitstream tracer reads them:
// the red primary's x, and the two light levels.
QStringList hdr10Messages(const QString& path) {
    const TestSupport::ProcessResult result =
        TestSupport::runProcess(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-i", path, "-map", "0:v", "-c",
                                                           "copy", "-bsf:v", "trace_headers", "-f", "null", "-"});
    QStringList found;
    for (const QByteArray& line : result.standardError.split('\n')) {
        // "[trace_headers @ 0x…] <bit position> <name> <bits> = <value>"
        const QList<QByteArray> words = line.simplified().split(' ');
        if (!line.startsWith("[trace_headers") || words.size() != 8) continue;
        const QByteArray& name = words[4];
        if (name == "display_primaries_x[2]" || name == "max_content_light_level" ||
            name == "max_pic_average_light_level")
            found << QString::fromLatin1(name + ' ' + words.last());
    }
    found.removeDuplicates();
    return found;
}

// The width and height a QuickTime or MPEG-4 file's video track header gives, and its clean aperture's ('clap'),
// read from the file's atoms (ffprobe reports neither).
struct TrackAperture {
    QSize header, clean;
};

TrackAperture apertureOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    const auto big = [&](qsizetype at) { return qFromBigEndian<quint32>(bytes.constData() + at); };
    TrackAperture found;
    const std::function<void(qsizetype, qsizetype, QSize)> walk = [&](qsizetype at, qsizetype end, QSize header) {
        while (at + 8 <= end) {
            const qsizetype size = big(at);
            const QByteArray type = bytes.mid(at + 4, 4);
            if (size < 8 || at + size > end) return;
            if (type == "moov" || type == "mdia" || type == "minf" || type == "stbl") walk(at + 8, at + size, header);
            if (type == "trak") {
                header = {};
                walk(at + 8, at + size, header);
            }
            if (type == "tkhd") header = QSize(int(big(at + size - 8) >> 16), int(big(at + size - 4) >> 16));
            // The first sample description, after its 78 bytes of video fields.
            if (type == "stsd" && bytes.mid(at + 20, 4) != "tmcd" && bytes.mid(at + 20, 4) != "mp4a") {
                found.header = header;
                walk(at + 16 + 8 + 78, at + 16 + big(at + 16), header);
            }
            if (type == "clap") found.clean = QSize(int(big(at + 8)), int(big(at + 16)));
            at += size;
        }
    };
    walk(0, bytes.size(), {});
    return found;
}

// What one output of a source should be.
struct Expected {
    const char* source;
    QSize coded;
    QSize clean;               // shown, when the pictures are coded larger; else empty
    const char* fieldOrder;    // ffprobe's
    int interlacedFrame = -1;  // ffprobe's flag of the first frame; -1 not checked
    bool hdr10 = false;
    const char* timecode = nullptr;
    const char* colorSpace = nullptr;
};

struct Output {
    const char* name;
    QString preset;
    const char* extension;
    bool quickTime;  // QuickTime or MPEG-4: the track header and clean aperture are checked
    bool lightLevels;
    std::vector<Expected> expected;
};

// A file's pictures as ffmpeg decodes them, and how close they come to another's (luma, or RGB), within a box.
struct Comparison {
    QString file, reference;
    QSize crop;
    bool rgb = false;
    double least = 0;  // the least PSNR of the frames' comparisons
};

// Decodes every file once, in one run of ffmpeg: the checksum of each picture, and each comparison's PSNR.
std::map<QString, QStringList> decodeAll(const QStringList& files, std::vector<Comparison>& comparisons) {
    QTemporaryDir folder;
    QStringList inputs, outputs, graph;
    std::map<QString, int> input;
    const auto inputOf = [&](const QString& file) {
        if (!input.count(file)) {
            const int next = int(input.size());
            input.emplace(file, next);
            inputs << "-i" << file;
        }
        return input.at(file);
    };
    for (const QString& file : files) {
        outputs << "-map" << QStringLiteral("%1:v:0").arg(inputOf(file)) << "-f"
                << "framemd5" << folder.filePath(QStringLiteral("%1.md5").arg(inputOf(file)));
    }
    for (size_t index = 0; index < comparisons.size(); ++index) {
        const Comparison& c = comparisons[index];
        const QString format = c.rgb ? QStringLiteral("rgb24") : QStringLiteral("gray");
        graph << QStringLiteral(
                     "[%1:v]format=%2,crop=%3:%4:0:0[a%5];[%6:v]format=%2[b%5];[a%5][b%5]psnr=stats_file=%7[p%5]")
                     .arg(inputOf(c.file))
                     .arg(format)
                     .arg(c.crop.width())
                     .arg(c.crop.height())
                     .arg(index)
                     .arg(inputOf(c.reference))
                     .arg(folder.filePath(QStringLiteral("psnr%1.log").arg(index)));
        outputs << "-map" << QStringLiteral("[p%1]").arg(index) << "-f"
                << "null"
                << "-";
    }
    std::map<QString, QStringList> decoded;
    QString error;
    const QStringList filters = graph.isEmpty() ? QStringList{} : QStringList{"-filter_complex", graph.join(u';')};
    if (!TestSupport::runFFmpeg(inputs + filters + outputs, &error)) {
        ADD_FAILURE() << "ffmpeg could not decode the outputs: " << error.toStdString();
        return decoded;
    }
    for (const QString& file : files) {
        QFile list(folder.filePath(QStringLiteral("%1.md5").arg(input[file])));
        if (!list.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : list.readAll().split('\n')) {
            if (!line.startsWith('#') && !line.trimmed().isEmpty())
                decoded[file] << QString::fromLatin1(line.split(',').last().trimmed());
        }
    }
    for (size_t index = 0; index < comparisons.size(); ++index) {
        QFile log(folder.filePath(QStringLiteral("psnr%1.log").arg(index)));
        if (!log.open(QIODevice::ReadOnly)) continue;
        double least = 1000;
        for (const QByteArray& line : log.readAll().split('\n')) {
            for (const QByteArray& field : line.split(' ')) {
                const qsizetype colon = field.indexOf(':');
                const QByteArray name = field.left(colon);
                if (!(name == "psnr_y" || name == "psnr_r" || name == "psnr_g" || name == "psnr_b")) continue;
                const QByteArray value = field.mid(colon + 1);
                least = std::min(least, value == "inf" ? 1000.0 : value.toDouble());
            }
        }
        comparisons[index].least = least;
    }
    return decoded;
}

TEST(UnusualSources, EachPresetConvertsWhatItCanAndRefusesTheRestBeforeWriting) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString card = work.filePath(QStringLiteral("card"));
    ASSERT_TRUE(QDir().mkpath(card));
    std::map<QString, QString> made;  // by name: the shared file, then its link in the card
    std::map<QString, int> frames;
    for (const Source& source : sources()) {
        const QString path = makeSource(source);
        ASSERT_FALSE(path.isEmpty()) << source.name;
        made[QLatin1String(source.name)] = path;
        frames[QLatin1String(source.name)] = source.frames;
    }
    made[QStringLiteral("dropframe.mov")] = makeDropFrame(made[QStringLiteral("nondrop.mov")]);
    ASSERT_FALSE(made[QStringLiteral("dropframe.mov")].isEmpty());
    frames[QStringLiteral("dropframe.mov")] = 3;
    // Each source under its own name, which names its output.
    std::map<QString, QString> in;
    for (const auto& [name, path] : made) {
        in[name] = card + u'/' + name;
        ASSERT_TRUE(QFile::link(path, in[name])) << name.toStdString();
    }
    const auto inCard = [&](std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names) paths << in[QLatin1String(name)];
        return paths;
    };
    // Folders of sound files, copies rather than links (a folder's links are not its files): songs and a
    // recorder's takes.
    const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> soundFolders[] = {
        {"songs", {{"sound.m4a", "one.m4a"}, {"sound.mp3", "two.mp3"}}},
        {"takes", {{"sound.wav", "T001.WAV"}, {"sound.wav", "T002.WAV"}}}};
    for (const auto& [folder, files] : soundFolders) {
        const QString path = work.filePath(QLatin1String(folder));
        ASSERT_TRUE(QDir().mkpath(path));
        for (const auto& [source, name] : files)
            ASSERT_TRUE(QFile::copy(made[QLatin1String(source)], path + u'/' + QLatin1String(name)));
        in[QLatin1String(folder)] = path;
    }

    const QByteArray overlay = R"json({"overlayType": "textOverlay", "bounds": "{{0, 0}, {1, 0.5}}",
        "tokenString": "{{timecode}}", "fontName": "DejaVu Sans",
        "fontColor": "rgba(1.000000,1.000000,1.000000,1.000000)",
        "backgroundColor": "rgba(0.000000,0.000000,0.000000,1.000000)", "textAlignment": 0,
        "fontSizePercentage": 0.3})json";
    const QString burnIn = writePreset(work.path(), "burn-in",
                                       R"({"presetName": "Burn-in", "videosettings": {"videocodec": "apco"},
                                           "audiosettings": {"audiocodec": "lpcm"}, "fileNameTemplate": "{{sourcename}}",
                                           "fileTypeFormat": 0, "enableOverlays": true, "overlayItems": [)" +
                                           overlay + "]}");
    const QString h264InMXF = writePreset(work.path(), "h264-mxf",
                                          R"({"presetName": "H.264 MXF", "videosettings": {"videocodec": "avc1"},
                                              "audiosettings": {"audiocodec": "lpcm"},
                                              "fileNameTemplate": "{{sourcename}}", "fileTypeFormat": 1})");
    ASSERT_FALSE(burnIn.isEmpty());
    ASSERT_FALSE(h264InMXF.isEmpty());

    const QSize sd(720, 486), sd480(720, 480), small(320, 180);
    const QSize odd(1919, 1079), oddPlus(1921, 1081), even(1920, 1080), evenPlus(1922, 1082);
    const Output outputs[] = {
        // x264 codes 486 lines as frames, their field order in the file's 'fiel', and 480 as fields.
        {"H.264 MP4",
         builtInPreset("H264_MP4"),
         "mp4",
         true,
         true,
         {{"ntsc486.mov", sd, {}, "bb", 0},
          {"ntsc480.mov", sd480, {}, "bb", 1},
          {"wide1919.mov", even, odd, "progressive"},
          {"wide1921.mov", evenPlus, oddPlus, "progressive"},
          {"pq.mov", small, {}, "progressive", -1, true},
          {"dropframe.mov", small, {}, "progressive", -1, false, "01:00:00:00"},
          {"noext", small, {}, "progressive"},
          {"noextmxf", small, {}, "progressive"}}},
        {"HEVC MP4",
         builtInPreset("HEVC_MP4"),
         "mp4",
         true,
         true,
         {{"ntsc486.mov", sd, {}, "bb"},
          {"wide1919.mov", even, odd, "progressive"},
          {"wide1921.mov", evenPlus, oddPlus, "progressive"},
          {"pq.mov", small, {}, "progressive", -1, true}}},
        {"ProRes MOV",
         builtInPreset("ProRes_422_HQ"),
         "mov",
         true,
         true,
         {{"ntsc486.mov", sd, {}, "bb", 1},
          {"wide1919.mov", odd, {}, "progressive"},
          {"wide1921.mov", oddPlus, {}, "progressive"},
          {"pq.mov", small, {}, "progressive", -1, true},
          {"dropframe.mov", small, {}, "progressive", -1, false, "01:00:00:00"},
          {"rgb720.mov", QSize(1280, 720), {}, "progressive", -1, false, nullptr, "bt709"},
          {"rgb480.mov", QSize(640, 480), {}, "progressive", -1, false, nullptr, "smpte170m"}}},
        // MXF names the field stored first, then the one shown first; FFmpeg's MXF muxer has no place for the
        // content light levels.
        {"DNxHR MXF",
         builtInPreset("DNxHR_HQ_MXF"),
         "mxf",
         false,
         false,
         {{"ntsc486.mov", sd, {}, "tb"},
          {"wide1919.mov", odd, {}, "progressive"},
          {"wide1921.mov", oddPlus, {}, "progressive"},
          {"pq.mov", small, {}, "progressive", -1, true},
          {"dropframe.mov", small, {}, "progressive", -1, false, "01:00:00:00"}}},
        // One file per track: these sources have pictures only. FFmpeg's OP-Atom muxer describes DNxHD's fields
        // itself, DNxHR's as full frames.
        {"DNxHR OP-Atom",
         builtInPreset("DNxHR_HQ_OPAtom_MXF"),
         "V1.mxf",
         false,
         false,
         {{"ntsc486.mov", sd, {}, "tb"}, {"pq.mov", small, {}, "progressive", -1, true}}},
        {"DNxHD OP-Atom",
         builtInPreset("DNxHD_High_OPAtom_MXF"),
         "V1.mxf",
         false,
         false,
         {{"hd1080i.mov", even, {}, "tb", 1}}},
    };
    const QString dropFrameWarning = QStringLiteral(
        "The timecode of “dropframe.mov” is marked drop-frame, which counts no frames at 23.976 frames per second: "
        "its start 01:00:00:00 is counted as non-drop.");

    QStringList toDecode;
    std::vector<Comparison> comparisons;
    std::vector<std::pair<QString, int>> counts;  // output and the frames of its source
    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        const QString folder = work.filePath(QLatin1String(output.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        QStringList sourcesOfRun, expectedFiles;
        for (const Expected& expected : output.expected) {
            sourcesOfRun << in[QLatin1String(expected.source)];
            expectedFiles << QFileInfo(QLatin1String(expected.source)).completeBaseName() + u'.' +
                                 QLatin1String(output.extension);
        }
        const bool withRefusals = QLatin1String(output.name) == QLatin1String("H.264 MP4");
        if (withRefusals)
            sourcesOfRun += inCard({"sound.wav", "sound.m4a", "sound.mp3", "songs", "takes", "still.mov"});
        const ProgramRun run = convert(sourcesOfRun, folder, output.preset);
        ASSERT_EQ(run.exitCode, withRefusals ? 3 : 0) << run.standardError.right(3000).toStdString();
        if (withRefusals) {
            // Sound files of every kind, and folders of them, are told the same; a picture named like a movie is
            // told it is not one.
            for (const char* sound : {"sound.wav", "sound.m4a", "sound.mp3", "songs", "takes"}) {
                EXPECT_EQ(run.errorsAbout(QLatin1String(sound)),
                          QStringList{QStringLiteral("No clip in this source can be converted.")})
                    << sound;
            }
            EXPECT_EQ(
                run.errorsAbout(QStringLiteral("still.mov")),
                QStringList{QStringLiteral("The file “still.mov” is not a movie: it holds a single PNG picture.")});
        }
        // Every clip converted, and nothing else (no partial file) in the folder.
        QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        written.sort();
        expectedFiles.sort();
        EXPECT_EQ(written, expectedFiles);
        const bool dropFrame = std::any_of(output.expected.begin(), output.expected.end(), [](const Expected& e) {
            return QLatin1String(e.source) == QLatin1String("dropframe.mov");
        });
        EXPECT_EQ(run.warningsAbout(QStringLiteral("dropframe.mov")),
                  dropFrame ? QStringList{dropFrameWarning} : QStringList{});

        for (const Expected& expected : output.expected) {
            SCOPED_TRACE(expected.source);
            const QString file = folder + u'/' + QFileInfo(QLatin1String(expected.source)).completeBaseName() + u'.' +
                                 QLatin1String(output.extension);
            const Probed probed = probe(file);
            ASSERT_FALSE(probed.video.isEmpty());
            EXPECT_EQ(QSize(probed.video.value("width").toInt(), probed.video.value("height").toInt()), expected.coded);
            EXPECT_EQ(probed.video.value("field_order").toString(), QLatin1String(expected.fieldOrder));
            if (expected.interlacedFrame >= 0) {
                EXPECT_EQ(probed.firstFrame.value("interlaced_frame").toInt(), expected.interlacedFrame);
                if (expected.interlacedFrame) {
                    EXPECT_EQ(probed.firstFrame.value("top_field_first").toInt(), 0);
                }
            }
            if (expected.hdr10) {
                EXPECT_EQ(probed.video.value("color_transfer").toString(), QLatin1String("smpte2084"));
                EXPECT_EQ(probed.video.value("color_primaries").toString(), QLatin1String("bt2020"));
                EXPECT_EQ(probed.video.value("color_space").toString(), QLatin1String("bt2020nc"));
                expectSourceHDR10(probed.video, output.lightLevels);
                // H.264 and HEVC carry it in the stream too, for readers that do not look at the container. FFmpeg's
                // H.264 decoder does not read those messages: its bitstream tracer does.
                if (probed.video.value("codec_name") == QLatin1String("hevc"))
                    expectSourceHDR10(probed.firstFrame, true);
                if (probed.video.value("codec_name") == QLatin1String("h264")) {
                    const QStringList messages = hdr10Messages(file);
                    EXPECT_EQ(messages, (QStringList{"display_primaries_x[2] 34000", "max_content_light_level 1000",
                                                     "max_pic_average_light_level 400"}));
                }
            }
            if (expected.timecode) {
                EXPECT_EQ(probed.timecode, QLatin1String(expected.timecode));
            }
            if (expected.colorSpace) {
                EXPECT_EQ(probed.video.value("color_space").toString(), QLatin1String(expected.colorSpace));
            }
            const QSize shown = expected.clean.isEmpty() ? expected.coded : expected.clean;
            if (output.quickTime) {
                const TrackAperture aperture = apertureOf(file);
                EXPECT_EQ(aperture.header, shown);
                EXPECT_EQ(aperture.clean, expected.clean);
            }
            toDecode << file;
            counts.emplace_back(file, frames[QLatin1String(expected.source)]);
            // The source's picture where it is shown: a picture coded larger is not stretched into the frame.
            const QString source = made[QLatin1String(expected.source)];
            if (!expected.clean.isEmpty() || expected.coded.width() % 2) comparisons.push_back({file, source, shown});
            if (expected.colorSpace) comparisons.push_back({file, source, shown, true});
        }
    }

    // The burnt-in timecode of the drop-frame clip is the one of the same clip without the flag.
    const QString burnt = work.filePath(QStringLiteral("burn-in"));
    ASSERT_TRUE(QDir().mkpath(burnt));
    const ProgramRun burning = convert(inCard({"dropframe.mov", "nondrop.mov"}), burnt, burnIn);
    ASSERT_EQ(burning.exitCode, 0) << burning.standardError.right(3000).toStdString();
    toDecode << burnt + QStringLiteral("/dropframe.mov") << burnt + QStringLiteral("/nondrop.mov");

    // Sizes the output cannot take are refused before anything is written.
    const struct {
        const char* what;
        const char* source;
        QString preset;
    } refused[] = {{"DNxHR smaller than it codes", "tiny.mov", builtInPreset("DNxHR_HQ_MXF")},
                   {"an odd size of H.264 in MXF", "wide1919.mov", h264InMXF}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const QString folder = work.filePath(QLatin1String(r.what));
        ASSERT_TRUE(QDir().mkpath(folder));
        const ProgramRun run = convert({in[QLatin1String(r.source)]}, folder, r.preset);
        EXPECT_EQ(run.exitCode, 3);
        const QStringList errors = run.errorsAbout(QLatin1String(r.source));
        ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("❗️Picture size not supported by the output.")))
            << errors[0].toStdString();
        EXPECT_TRUE(QDir(folder).isEmpty()) << "a file was written";
    }

    const std::map<QString, QStringList> decoded = decodeAll(toDecode, comparisons);
    for (const auto& [file, count] : counts) {
        const auto found = decoded.find(file);
        EXPECT_EQ(found == decoded.end() ? -1 : int(found->second.size()), count) << file.toStdString();
    }
    for (const Comparison& c : comparisons) {
        // Pictures stretched by a pixel come to 35 dB, and RGB made Y'CbCr with a matrix other than the one the file
        // names to 27.
        EXPECT_GT(c.least, 38) << c.file.toStdString() << (c.rgb ? " in RGB" : "");
    }
    const QStringList fromDropFrame =
        decoded.count(toDecode[toDecode.size() - 2]) ? decoded.at(toDecode[toDecode.size() - 2]) : QStringList{};
    ASSERT_EQ(fromDropFrame.size(), 3);
    EXPECT_EQ(fromDropFrame, decoded.at(toDecode.back())) << "the burnt-in timecodes differ";
}

}  // namespace unusual_sources
