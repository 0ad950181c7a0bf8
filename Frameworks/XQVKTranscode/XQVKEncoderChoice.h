// Which FFmpeg encoder, profile, pixel format and bit rate each output four-character code stands for
// (DNxHD bit rates from the kit's DNx format matrix). Private to the transcode module: it carries FFmpeg's types.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace XQVKTranscode {

struct EncoderChoice {
    QString encoderName;  // "prores_ks", "dnxhd", "libx264", "libx265"
    AVCodecID codecID = AV_CODEC_ID_NONE;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    QString profile;                 // value of the encoder's "profile" option, empty for its default
    int64_t bitRate = 0;             // bits per second, 0 for the encoder's own rate control
    int gopSize = -1;                // frames between key frames, -1 for the encoder's default
    QMap<QString, QString> options;  // further private options of the encoder
    bool interframe = false;
    // Whether interlaced pictures are coded as fields; FFmpeg codes DNxHR only as frames, and x264 heights that
    // are not a multiple of 4 (their field order then lives in the file's tags alone).
    bool codesFields = true;
    // Whether the encoder refuses a width or height its chroma cannot halve (x264 and x265 in 4:2:0): such a
    // picture is coded one pixel larger, its clean aperture saying what to show.
    bool evenSizesOnly = false;
    // FFmpeg's threading for the encoder (FF_THREAD_FRAME, FF_THREAD_SLICE or both, frame threads then).
    int threadType = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Encoder threads per core of the thread budget, in halves: x264 runs three frame threads for every two
    // cores by its own rule (its pictures depend on that number, so ours match what it chooses by itself).
    int threadHalvesPerCore = 2;
};

// The output codes this module can encode, in menu order.
QList<uint32_t> encodableCodecs();

// Key "com.vuvezezovuzu.vano.h264Options" of the video settings.
inline const QString kH264OptionsKey = QStringLiteral("com.vuvezezovuzu.vano.h264Options");

// Chooses the encoder for an output format. sourceHasAlpha picks the 4:4:4:4 layout for the 4444 codes,
// sourceBitDepth the HEVC depth. Fails with a clear message for a code we cannot encode or a DNxHD
// raster/rate the family does not define.
std::optional<EncoderChoice> chooseEncoder(const VideoFormat& output, const QVariantMap& settings, bool sourceHasAlpha,
                                           int sourceBitDepth, Platform::ErrorRef* error);

}  // namespace XQVKTranscode
