// Test media made on demand with the ffmpeg program, and ffprobe's view of a file as a structure.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace TestSupport {

struct ClipSpec {
    int width = 1280;
    int height = 720;
    QString rate = QStringLiteral("25");          // "25", "30000/1001", ...
    QString videoCodec = QStringLiteral("h264");  // "h264", "prores", "dnxhd", "mpeg2video", or "" for none
    int proresProfile = 2;                        // prores_ks profile when videoCodec is "prores"
    QString pixelFormat;                          // default per codec when empty
    int frames = 10;
    int audioChannels = 2;  // per track; 0 for no audio
    int audioTracks = 1;
    QString audioCodec = QStringLiteral("pcm_s16le");
    int sampleRate = 48000;
    QString timecode;                           // start timecode, e.g. "01:00:00:00"
    QString container = QStringLiteral("mov");  // file extension; ffmpeg picks the muxer from it
    QStringList extraArgs;                      // output options added before the file name
};

// Makes (or reuses) a clip for the spec. Clips are cached by their ffmpeg arguments in
// $VELLORIN_TEST_MEDIA_DIR (one folder per test run) or a temporary folder, and made once however many
// test processes ask at the same time. Returns the path, or an empty string with the reason on standard
// error when ffmpeg failed.
QString makeClip(const ClipSpec& spec);

// Makes a file or folder of the shared test media once per run, however many test processes ask at the
// same time: `make` writes it at the temporary path it is given, which is then renamed to `name` in
// $VELLORIN_TEST_MEDIA_DIR (or a temporary folder). Returns the path, or an empty string when `make` failed.
QString makeShared(const QString& name, const std::function<bool(const QString& partial)>& make);

// Runs ffmpeg with the given arguments (after "-nostdin -v error -y"); returns whether it succeeded.
bool runFFmpeg(const QStringList& arguments, QString* errorText = nullptr);

struct ProbeStream {
    int index = -1;
    QString codecType;  // "video", "audio", "data"
    QString codecName;
    QString codecTag;  // four-character text such as "apch"
    QString profile;
    QString pixelFormat;
    int width = 0;
    int height = 0;
    QString sampleAspectRatio;
    QString displayAspectRatio;
    QString rFrameRate;
    QString avgFrameRate;
    QString fieldOrder;
    QString colorRange, colorSpace, colorTransfer, colorPrimaries;
    qint64 frameCount = -1;  // nb_frames, or nb_read_frames when counted
    double duration = 0;
    double startTime = 0;
    int sampleRate = 0;
    int channels = 0;
    QString channelLayout;
    QString sampleFormat;
    int bitsPerRawSample = 0;
    qint64 bitRate = 0;
    QVariantMap tags;
    QJsonObject raw;

    double frameRate() const;  // avg_frame_rate as a number, 0 when unknown
};

struct ProbeResult {
    bool ok = false;
    QString error;
    QString formatName;
    double duration = 0;
    qint64 bitRate = 0;
    QVariantMap formatTags;
    std::vector<ProbeStream> streams;

    std::vector<ProbeStream> streamsOfType(const QString& type) const;
    std::optional<ProbeStream> first(const QString& type) const;
    // The start timecode ffprobe reports, from the format or any stream.
    QString timecode() const;
};

// ffprobe -show_format -show_streams; with countFrames, frame counts come from decoding every frame.
ProbeResult probe(const QString& path, bool countFrames = false);

struct ProbePacket {
    int streamIndex = -1;
    qint64 pts = 0;
    qint64 dts = 0;
    double ptsTime = 0;
    double dtsTime = 0;
    double durationTime = 0;
    qint64 position = -1;
    qint64 size = 0;
    bool keyFrame = false;
};

// Packets in file order, as ffprobe -show_packets lists them.
std::vector<ProbePacket> probePackets(const QString& path);

}  // namespace TestSupport
