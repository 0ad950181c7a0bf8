// Readable names of the kit's codes (codecs, audio formats, frame rates, colour codes, scan types) and
// one-line descriptions of media descriptions, for lists, menus, logs and metadata outputs.
#pragma once

#include <QString>

#include "Frameworks/XQVK/XQVKMediaDescription.h"

class XQVKMediaDescriptionUtils {
public:
    // "Apple ProRes 422 (HQ)", "H.264", ...; the code's text for codecs the kit does not name.
    static QString readableNameForVideoCodec(FourCharCode codec);
    // "Linear PCM", "AAC", ...; the code's text for formats the kit does not name.
    static QString readableNameForAudioFormat(AudioFormatID format);
    // "23.976", "25", "29.97", "50i", "59.94i", ...; "Unknown" for 0 and unknown codes.
    static QString readableFramerateForVideoFramerate(FourCharCode framerate);
    static QString readableStringForColorPrimary(int32_t code);
    static QString readableStringForColorTransferFunction(int32_t code);
    static QString readableStringForColorMatrix(int32_t code);
    // "ITU-R BT.709 / ITU-R BT.709 / ITU-R BT.709": primaries, transfer function and matrix.
    static QString readableColorSpace(int32_t primaries, int32_t transfer, int32_t matrix);
    static QString readableInterlacingStyle(XQVKInterlacingStyle style);

    // "Linear PCM, 24-bit little-endian integer, 2 channels, 48000 Hz".
    static QString descriptionForASBD(const AudioStreamBasicDescription& asbd);
    // "Apple ProRes 422 (HQ), 1920 x 1080" (with the display size when it differs).
    static QString descriptionForVideoDescription(const XQVKVideoDescription& description);
    // "25 fps, progressive".
    static QString framerateDescriptionForVideoDescription(const XQVKVideoDescription& description);

    // Whether the codec is H.264 or HEVC, under any of their codes.
    static bool isH264OrHEVC(FourCharCode codec);
    // Whether the video is H.264 coded in an intra profile (AVC-Intra): the one H.264 an MXF file holds.
    static bool isAVCIntra(const XQVKVideoDescription& description);
};
