/*
 * Generates test clips by turning a spec into an ffmpeg command line, and reads media files back
 * by parsing ffprobe's JSON. A clip request hashes its own arguments into a file name, and the
 * sharing step returns the file already under that name or makes it under a lock. Probing copies
 * ffprobe's fields into plain structures, with fallback values where a field is absent. Both
 * directions start their program through runProcess and take only a normal exit with code 0 as
 * success.
 */
#include "tests/support/MediaMaker.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

#include "tests/support/Process.h"

namespace TestSupport {
namespace {

QString mediaDir() {
    QString dir = qEnvironmentVariable("VELLORIN_TEST_MEDIA_DIR");
    if (dir.isEmpty()) {
        // Static, so the folder stays the same for the whole process and is removed at its end;
        // clips made here are reused only within this process.
        static QTemporaryDir temporary;
        dir = temporary.path();
    }
    QDir().mkpath(dir);
    return dir;
}

double rateValue(const QString& rate) {
    const QStringList parts = rate.split(u'/');
    if (parts.size() == 2 && parts[1].toDouble() != 0) return parts[0].toDouble() / parts[1].toDouble();
    return rate.toDouble();
}

QString defaultPixelFormat(const ClipSpec& spec) {
    // Profiles from 4 up are the 4444 kinds, which carry full chroma; the lower ones are 4:2:2.
    if (spec.videoCodec == u"prores") return spec.proresProfile >= 4 ? "yuv444p10le" : "yuv422p10le";
    if (spec.videoCodec == u"dnxhd") return "yuv422p";
    return "yuv420p";
}

// Inputs come first, then the maps and codecs, then the output's name, because ffmpeg applies
// options to the file that follows them.
QStringList clipArguments(const ClipSpec& spec, const QString& output) {
    // Gives the tones the length of the pictures: 10 frames at 25 fps make 0.4 seconds.
    const double seconds = spec.frames / rateValue(spec.rate);
    QStringList args;
    const bool hasVideo = !spec.videoCodec.isEmpty();
    if (hasVideo) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("testsrc2=size=%1x%2:rate=%3,trim=end_frame=%4")
                    .arg(spec.width)
                    .arg(spec.height)
                    .arg(spec.rate)
                    .arg(spec.frames);
    }
    // Zero channels means no tones, whatever audioTracks says. Each track has its own pitch (440,
    // 550, 660 Hz and so on), which keeps the tracks distinguishable.
    for (int t = 0; t < (spec.audioChannels > 0 ? spec.audioTracks : 0); ++t) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                    .arg(440 + 110 * t)
                    .arg(spec.sampleRate)
                    .arg(seconds, 0, 'f', 6);
    }
    // Counts inputs in the order they were added above. A picture with two tracks maps 0:v, 1:a
    // and 2:a; without a picture the tones start at 0:a.
    int input = 0;
    if (hasVideo) {
        args << "-map" << QString::number(input++) + ":v";
        // The source ends after the frames (not -frames:v, which would end the sound with the pictures).
        if (spec.videoCodec == u"prores") {
            args << "-c:v"
                 << "prores_ks"
                 << "-profile:v" << QString::number(spec.proresProfile);
        } else if (spec.videoCodec == u"h264") {
            args << "-c:v"
                 << "libx264"
                 << "-preset"
                 << "ultrafast";
        } else {
            args << "-c:v" << spec.videoCodec;
        }
        args << "-pix_fmt" << (spec.pixelFormat.isEmpty() ? defaultPixelFormat(spec) : spec.pixelFormat);
    }
    for (int t = 0; t < (spec.audioChannels > 0 ? spec.audioTracks : 0); ++t) {
        args << "-map" << QString::number(input++) + ":a";
    }
    if (spec.audioChannels > 0) {
        // The sine source is mono, so -ac spreads it over the wanted channels, in all the tracks
        // alike.
        args << "-c:a" << spec.audioCodec << "-ac" << QString::number(spec.audioChannels);
    }
    if (!spec.timecode.isEmpty()) args << "-timecode" << spec.timecode;
    args << spec.extraArgs << output;
    return args;
}

// An empty object stands for failure; errorText is written only when the run itself failed.
QJsonObject runJson(const QStringList& arguments, QString* errorText) {
    const ProcessResult run = runProcess(QStringLiteral("ffprobe"), arguments, 120000);
    if (!run.finished || run.exitCode != 0) {
        if (errorText) *errorText = QString::fromUtf8(run.standardError).trimmed();
        return {};
    }
    return QJsonDocument::fromJson(run.standardOutput).object();
}

QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// ffprobe writes some numbers as JSON numbers (width) and others as strings (bit_rate), so both
// are read. A missing key or text such as "N/A" gives the fallback.
qint64 number(const QJsonObject& object, const char* key, qint64 fallback = 0) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble()) return static_cast<qint64>(value.toDouble());
    bool ok = false;
    const qint64 parsed = value.toString().toLongLong(&ok);
    return ok ? parsed : fallback;
}

// Reads strings only, as ffprobe writes times: "0.400000" gives 0.4, and a missing key gives 0.
double real(const QJsonObject& object, const char* key) { return text(object, key).toDouble(); }

}  // namespace

bool runFFmpeg(const QStringList& arguments, QString* errorText) {
    const ProcessResult run =
        runProcess(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments, 300000);
    // A run stopped by the five-minute limit counts as failed too. On success errorText keeps what
    // it held.
    const bool ok = run.finished && run.exitCode == 0;
    if (!ok && errorText) *errorText = QString::fromUtf8(run.standardError).trimmed();
    return ok;
}

QString makeShared(const QString& name, const std::function<bool(const QString& partial)>& make) {
    const QString path = QDir(mediaDir()).filePath(name);
    // Needs no lock: the final name appears only by the rename below, once the content is
    // complete.
    if (QFile::exists(path)) return path;

    // CTest runs every test case as a process of its own, often several wanting the same thing at once:
    // one makes it while the others wait. A maker that dies leaves a lock that the next one takes over
    // (its process is gone); a slow maker is never overtaken, however long it takes.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        std::fprintf(stderr, "makeShared: cannot lock %s\n", qPrintable(lock.fileName()));
        return {};
    }
    // Looks again, since another process may have made it while this one waited for the lock;
    // without this it would be made twice.
    if (QFile::exists(path)) return path;

    // Made beside its final name and renamed, so a test that does not take the lock never sees half of it.
    // The temporary name keeps the final extension, from which ffmpeg picks its muxer.
    const QString suffix = QFileInfo(name).suffix();
    const QString partial =
        path + u'.' + QUuid::createUuid().toString(QUuid::Id128) + (suffix.isEmpty() ? QString() : u'.' + suffix);
    // A maker may have left a file, a folder or nothing, so both kinds are handled.
    const auto removePartial = [&] {
        QFileInfo(partial).isDir() ? QDir(partial).removeRecursively() : QFile::remove(partial);
    };
    if (!make(partial)) {
        removePartial();
        return {};
    }
    if (!QFile::rename(partial, path)) removePartial();  // another process made it first
    return path;
}

QString makeClip(const ClipSpec& spec) {
    // A fixed word takes the place of the output path, so the key depends on the spec alone and
    // equal specs meet at the same file.
    const QStringList probeArgs = clipArguments(spec, QStringLiteral("OUT"));
    // The separator keeps argument borders in the hash: "a b" as one argument and "a", "b" as two
    // give different keys.
    const QByteArray key = QCryptographicHash::hash(probeArgs.join(u'\x1f').toUtf8(), QCryptographicHash::Sha1).toHex();
    // The container is not among the hashed arguments; the extension in the name is what keeps a
    // mov and an mxf of the same spec apart.
    return makeShared(QString::fromLatin1(key.left(16)) + u'.' + spec.container, [&](const QString& partial) {
        QString error;
        if (runFFmpeg(clipArguments(spec, partial), &error)) return true;
        std::fprintf(stderr, "makeClip: ffmpeg failed: %s\n", qPrintable(error));
        return false;
    });
}

double ProbeStream::frameRate() const {
    // "0/0" is ffprobe's way of saying the average is unknown; the stream's r_frame_rate then
    // steps in.
    const QString rate = avgFrameRate.isEmpty() || avgFrameRate == u"0/0" ? rFrameRate : avgFrameRate;
    return rateValue(rate);
}

std::vector<ProbeStream> ProbeResult::streamsOfType(const QString& type) const {
    std::vector<ProbeStream> found;
    for (const ProbeStream& stream : streams) {
        if (stream.codecType == type) found.push_back(stream);
    }
    return found;
}

// Returns a copy, so the stream stays valid after the ProbeResult is gone.
std::optional<ProbeStream> ProbeResult::first(const QString& type) const {
    for (const ProbeStream& stream : streams) {
        if (stream.codecType == type) return stream;
    }
    return std::nullopt;
}

QString ProbeResult::timecode() const {
    // The format's tag wins over the streams' tags, which are tried in file order. A tag that is
    // present but empty also ends the search.
    if (formatTags.contains("timecode")) return formatTags.value("timecode").toString();
    for (const ProbeStream& stream : streams) {
        if (stream.tags.contains("timecode")) return stream.tags.value("timecode").toString();
    }
    return {};
}

ProbeResult probe(const QString& path, bool countFrames) {
    ProbeResult result;
    QStringList args{"-v", "error", "-print_format", "json", "-show_format", "-show_streams"};
    if (countFrames) args << "-count_frames";
    const QJsonObject root = runJson(args << path, &result.error);
    // Leaves ok false, with any error text runJson stored.
    if (root.isEmpty()) return result;
    const QJsonObject format = root.value("format").toObject();
    result.ok = true;
    result.formatName = text(format, "format_name");
    result.duration = real(format, "duration");
    result.bitRate = number(format, "bit_rate");
    result.formatTags = format.value("tags").toObject().toVariantMap();
    for (const QJsonValue& value : root.value("streams").toArray()) {
        const QJsonObject s = value.toObject();
        ProbeStream stream;
        // Keeps the whole object, so a test can read fields that have no member here.
        stream.raw = s;
        stream.index = static_cast<int>(number(s, "index", -1));
        stream.codecType = text(s, "codec_type");
        stream.codecName = text(s, "codec_name");
        stream.codecTag = text(s, "codec_tag_string");
        stream.profile = text(s, "profile");
        stream.pixelFormat = text(s, "pix_fmt");
        stream.width = static_cast<int>(number(s, "width"));
        stream.height = static_cast<int>(number(s, "height"));
        stream.sampleAspectRatio = text(s, "sample_aspect_ratio");
        stream.displayAspectRatio = text(s, "display_aspect_ratio");
        stream.rFrameRate = text(s, "r_frame_rate");
        stream.avgFrameRate = text(s, "avg_frame_rate");
        stream.fieldOrder = text(s, "field_order");
        stream.colorRange = text(s, "color_range");
        stream.colorSpace = text(s, "color_space");
        stream.colorTransfer = text(s, "color_transfer");
        stream.colorPrimaries = text(s, "color_primaries");
        // nb_read_frames exists only after counting, while nb_frames is what the container states
        // and may be absent. The fallback of -1 tells "unknown" from a stream with 0 frames.
        stream.frameCount = countFrames ? number(s, "nb_read_frames", -1) : number(s, "nb_frames", -1);
        stream.duration = real(s, "duration");
        stream.startTime = real(s, "start_time");
        stream.sampleRate = static_cast<int>(number(s, "sample_rate"));
        stream.channels = static_cast<int>(number(s, "channels"));
        stream.channelLayout = text(s, "channel_layout");
        stream.sampleFormat = text(s, "sample_fmt");
        stream.bitsPerRawSample = static_cast<int>(number(s, "bits_per_raw_sample"));
        stream.bitRate = number(s, "bit_rate");
        stream.tags = s.value("tags").toObject().toVariantMap();
        result.streams.push_back(stream);
    }
    return result;
}

std::vector<ProbePacket> probePackets(const QString& path) {
    std::vector<ProbePacket> packets;
    // No error text is asked for: a failed run gives an empty list, just as a file without packets
    // does.
    const QJsonObject root = runJson({"-v", "error", "-print_format", "json", "-show_packets", path}, nullptr);
    for (const QJsonValue& value : root.value("packets").toArray()) {
        const QJsonObject p = value.toObject();
        ProbePacket packet;
        packet.streamIndex = static_cast<int>(number(p, "stream_index", -1));
        // A packet without a timestamp reads as 0 here and in the fields below, while a missing
        // position reads as -1.
        packet.pts = number(p, "pts");
        packet.dts = number(p, "dts");
        packet.ptsTime = real(p, "pts_time");
        packet.dtsTime = real(p, "dts_time");
        packet.durationTime = real(p, "duration_time");
        packet.position = number(p, "pos", -1);
        packet.size = number(p, "size");
        // The flags are a short text such as "K__", where K marks a key frame.
        packet.keyFrame = text(p, "flags").contains(u'K');
        packets.push_back(packet);
    }
    return packets;
}

}  // namespace TestSupport
