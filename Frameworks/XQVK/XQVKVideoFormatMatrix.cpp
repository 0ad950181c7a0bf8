/*
 * Answers questions about frame rates, frame formats and codecs from three constant tables held in
 * this source. Each query looks up the row for its code and returns one column, or a neutral value
 * such as 0, false or "Unknown" when the code has no row, so callers need no separate check before
 * asking. Two lookups run backwards, from measured timing or picture size to a code, and codec
 * families add wildcard matching for codecs without a row. There is no changing state, so the
 * order of calls does not matter.
 */
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

#include <array>
#include <cmath>

namespace {

// The exact rate is timeScale / sampleDuration, while nominal is the whole number that timecode
// counts: 30000 / 1001 is about 29.97 and counts as 30. The two must not be swapped, or timing
// drifts from the frames.
struct RateRow {
    FourCharCode code;
    int32_t timeScale;
    int64_t sampleDuration;
    int32_t nominal;
    bool interlaced;
    bool dropCapable;
};

// Interlaced codes count frames (two fields each): 'f50i' is 25 frames a second, 'f60i' 29.97.
constexpr std::array<RateRow, 16> kRates{{
    {kXQVKFrameRate23_976, 24000, 1001, 24, false, false},
    {kXQVKFrameRate24, 24000, 1000, 24, false, false},
    {kXQVKFrameRate25, 25000, 1000, 25, false, false},
    {kXQVKFrameRate29_97, 30000, 1001, 30, false, true},
    {kXQVKFrameRate30, 30000, 1000, 30, false, false},
    {kXQVKFrameRate50i, 25000, 1000, 25, true, false},
    {kXQVKFrameRate50, 50000, 1000, 50, false, false},
    {kXQVKFrameRate59_94, 60000, 1001, 60, false, true},
    {kXQVKFrameRate60i, 30000, 1001, 30, true, true},
    {kXQVKFrameRate60, 60000, 1000, 60, false, false},
    {kXQVKFrameRate100, 100000, 1000, 100, false, false},
    {kXQVKFrameRate120, 120000, 1000, 120, false, false},
    {kXQVKFrameRate48, 48000, 1000, 48, false, false},
    {kXQVKFrameRate12, 12000, 1000, 12, false, false},
    {kXQVKFrameRate15, 15000, 1000, 15, false, false},
    {kXQVKFrameRate240, 240000, 1000, 240, false, false},
}};

// Returns a pointer into the constant table, which stays valid for the whole run, or null for a
// code without a row. Callers turn null into their own fallback.
const RateRow* rateRow(FourCharCode code) {
    for (const RateRow& row : kRates) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Encoded size is what is stored, display size what is shown with square pixels. They differ for
// anamorphic and other non-square formats: 1440x1080 is shown as 1920x1080.
struct FormatRow {
    uint32_t code;
    int32_t encodedWidth, encodedHeight, displayWidth, displayHeight;
};

// Order matters where several rows share an encoded size, because frameFormatForEncodedSize()
// starts from the first one it meets.
constexpr std::array<FormatRow, 16> kFormats{{
    {kXQVKFrameFormat640x480, 640, 480, 640, 480},
    {kXQVKFrameFormat640x486, 640, 486, 640, 486},
    {kXQVKFrameFormat720x480, 720, 480, 640, 480},
    {kXQVKFrameFormat720x480Anamorphic, 720, 480, 853, 480},
    {kXQVKFrameFormat720x486, 720, 486, 640, 486},
    {kXQVKFrameFormat720x486Anamorphic, 720, 486, 853, 486},
    {kXQVKFrameFormat720x576, 720, 576, 768, 576},
    {kXQVKFrameFormat720x576Anamorphic, 720, 576, 1024, 576},
    {kXQVKFrameFormat960x720, 960, 720, 1280, 720},
    {kXQVKFrameFormat1280x720, 1280, 720, 1280, 720},
    {kXQVKFrameFormat1280x1080, 1280, 1080, 1920, 1080},
    {kXQVKFrameFormat1440x1080, 1440, 1080, 1920, 1080},
    {kXQVKFrameFormat1920x1080, 1920, 1080, 1920, 1080},
    {kXQVKFrameFormat2048x1080, 2048, 1080, 2048, 1080},
    {kXQVKFrameFormat2048x1556, 2048, 1556, 2048, 1556},
    {kXQVKFrameFormat3840x2160, 3840, 2160, 3840, 2160},
}};
// Kept outside kFormats, so code that walks the formats must visit this row as well, as
// formatRow() and frameFormatForEncodedSize() do.
constexpr FormatRow k4K{kXQVKFrameFormat4096x2160, 4096, 2160, 4096, 2160};

const FormatRow* formatRow(uint32_t code) {
    if (code == k4K.code) return &k4K;
    for (const FormatRow& row : kFormats) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// These are fixed properties of a codec's code, not of a particular stream. The chroma text and
// is444 are separate columns, so a new 4:4:4 codec needs both set.
struct CodecRow {
    FourCharCode code;
    FourCharCode family;
    int32_t bitDepth;
    const char* chroma;
    bool alpha;
    bool is444;
    bool interframe;
};

// Marks a codec that belongs to no family. isCodecInCodecFamily() refuses family 0 before it looks
// at the table, so such rows never match one.
constexpr FourCharCode kNoFamily = 0;

// Codes are compared exactly, including case and trailing spaces, which is why 'NRAW' and 'nraw'
// have a row each and 'dvc ' keeps its blank. Listing a codec here also switches off wildcard
// family matching for it.
const CodecRow kCodecs[] = {
    {XQVKFourCC("apco"), kXQVKCodecFamilyProRes, 10, "4:2:2", false, false, false},
    {XQVKFourCC("apcs"), kXQVKCodecFamilyProRes, 10, "4:2:2", false, false, false},
    {XQVKFourCC("apcn"), kXQVKCodecFamilyProRes, 10, "4:2:2", false, false, false},
    {XQVKFourCC("apch"), kXQVKCodecFamilyProRes, 10, "4:2:2", false, false, false},
    {XQVKFourCC("ap4h"), kXQVKCodecFamilyProRes, 12, "4:4:4:4", true, true, false},
    {XQVKFourCC("ap4x"), kXQVKCodecFamilyProRes, 12, "4:4:4:4", true, true, false},
    {XQVKFourCC("AVdn"), kXQVKCodecFamilyDNxHD, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dnxL"), kXQVKCodecFamilyDNxHD, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dnxM"), kXQVKCodecFamilyDNxHD, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dnxH"), kXQVKCodecFamilyDNxHD, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dnxX"), kXQVKCodecFamilyDNxHD, 10, "4:2:2", false, false, false},
    {XQVKFourCC("dnx4"), kXQVKCodecFamilyDNxHD, 10, "4:4:4", false, true, false},
    {XQVKFourCC("AVdh"), kXQVKCodecFamilyDNxHR, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dh44"), kXQVKCodecFamilyDNxHR, 12, "4:4:4", false, true, false},
    {XQVKFourCC("dh10"), kXQVKCodecFamilyDNxHR, 10, "4:2:2", false, false, false},
    {XQVKFourCC("dh08"), kXQVKCodecFamilyDNxHR, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dhsq"), kXQVKCodecFamilyDNxHR, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dhlq"), kXQVKCodecFamilyDNxHR, 8, "4:2:2", false, false, false},
    {XQVKFourCC("avc1"), kXQVKCodecFamilyAVC, 8, "4:2:0", false, false, true},
    {XQVKFourCC("ffmp"), kXQVKCodecFamilyAVC, 10, "4:2:0", false, false, true},
    {XQVKFourCC("hvc1"), kXQVKCodecFamilyHEVC, 8, "4:2:0", false, false, true},
    {XQVKFourCC("hev1"), kXQVKCodecFamilyHEVC, 8, "4:2:0", false, false, true},
    {XQVKFourCC("mp2v"), kXQVKCodecFamilyMPEG2, 8, "4:2:0", false, false, true},
    {XQVKFourCC("mp1v"), kXQVKCodecFamilyMPEG2, 8, "4:2:0", false, false, true},
    {XQVKFourCC("mp4v"), kNoFamily, 8, "4:2:0", false, false, true},
    {XQVKFourCC("av01"), kNoFamily, 8, "4:2:0", false, false, true},
    {XQVKFourCC("vp09"), kNoFamily, 8, "4:2:0", false, false, true},
    {XQVKFourCC("jpeg"), kXQVKCodecFamilyJPEG, 8, "4:2:2", false, false, false},
    {XQVKFourCC("mjpa"), kXQVKCodecFamilyJPEG, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dvc "), kXQVKCodecFamilyDV, 8, "4:1:1", false, false, false},
    {XQVKFourCC("dvcp"), kXQVKCodecFamilyDV, 8, "4:2:0", false, false, false},
    {XQVKFourCC("dvpp"), kXQVKCodecFamilyDV, 8, "4:1:1", false, false, false},
    {XQVKFourCC("dv5n"), kXQVKCodecFamilyDV50, 8, "4:2:2", false, false, false},
    {XQVKFourCC("dv5p"), kXQVKCodecFamilyDV50, 8, "4:2:2", false, false, false},
    {XQVKFourCC("2vuy"), kXQVKCodecFamilyUncompressed, 8, "4:2:2", false, false, false},
    {XQVKFourCC("v210"), kXQVKCodecFamilyUncompressed, 10, "4:2:2", false, false, false},
    {XQVKFourCC("icod"), kXQVKCodecFamilyAIC, 8, "4:2:0", false, false, true},
    {XQVKFourCC("BRAW"), kXQVKCodecFamilyBRAW, 12, "Unknown", false, false, false},
    {XQVKFourCC("r3d "), kNoFamily, 16, "Unknown", false, false, false},
    {XQVKFourCC("NRAW"), kXQVKCodecFamilyNRAW, 12, "Unknown", false, false, false},
    {XQVKFourCC("nraw"), kXQVKCodecFamilyNRAW, 12, "Unknown", false, false, false},
    {XQVKFourCC("CRAW"), kXQVKCodecFamilyCRAW, 12, "Unknown", false, false, false},
    {XQVKFourCC("Arri"), kXQVKCodecFamilyARRI, 12, "Unknown", false, false, false},
    {XQVKFourCC("AriX"), kXQVKCodecFamilyARRI, 12, "Unknown", false, false, false},
    {XQVKFourCC("aprn"), kNoFamily, 12, "Unknown", false, false, false},
    {XQVKFourCC("aprh"), kNoFamily, 12, "Unknown", false, false, false},
    {XQVKFourCC("PHTM"), kXQVKCodecFamilyPhantom, 12, "Unknown", false, false, false},
};

const CodecRow* codecRow(FourCharCode code) {
    for (const CodecRow& row : kCodecs) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// Compares the four characters one by one, where '*' in the pattern accepts any character: 'dv5*'
// would match 'dv5n' but not 'dvcp'. A pattern without '*' matches only the identical code.
bool matchesPattern(FourCharCode code, FourCharCode pattern) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto want = uint8_t(pattern >> shift);
        if (want != '*' && want != uint8_t(code >> shift)) return false;
    }
    return true;
}

}  // namespace

// Goes together with the default sample duration: both come from the same row, and both are 0 for
// an unknown code, so a caller must check before dividing.
int32_t XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    return row ? row->timeScale : 0;
}

int64_t XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    return row ? row->sampleDuration : 0;
}

int32_t XQVKVideoFormatMatrix::nominalFramesPerSecondForVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    return row ? row->nominal : 0;
}

double XQVKVideoFormatMatrix::framesPerSecondForVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    // The division is done in double, so 60000 / 1001 gives about 59.94 instead of being cut to
    // 59. An unknown code returns before it and gives 0.0.
    return row ? double(row->timeScale) / double(row->sampleDuration) : 0.0;
}

bool XQVKVideoFormatMatrix::isInterlacedVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    return row && row->interlaced;
}

// Not the same as having a 1001 sample duration: 23.976 has one, yet its row does not allow
// drop-frame.
bool XQVKVideoFormatMatrix::supportsDropFrameForVideoFramerate(FourCharCode framerate) {
    const RateRow* row = rateRow(framerate);
    return row && row->dropCapable;
}

// Exact whole rates are settled first, then the 1001-based ones within a tolerance. A time scale
// of 600 with duration 20 gives 30, and 90000 with 3003 gives 29.97. Zero or negative input gives
// 0, which also keeps the remainder and division valid.
FourCharCode XQVKVideoFormatMatrix::videoFramerateForTimeScale(int64_t timeScale, int64_t sampleDuration,
                                                               bool interlaced) {
    if (sampleDuration <= 0 || timeScale <= 0) return 0;
    if (timeScale % sampleDuration == 0) {
        switch (timeScale / sampleDuration) {
            case 12:
                return kXQVKFrameRate12;
            case 15:
                return kXQVKFrameRate15;
            case 24:
                return kXQVKFrameRate24;
            case 25:
                // Rates are in frames, not fields, so interlaced material at 25 frames a second
                // gets the code named for 50 fields. The flag has no effect on a rate of 50 or 60.
                return interlaced ? kXQVKFrameRate50i : kXQVKFrameRate25;
            case 30:
                return interlaced ? kXQVKFrameRate60i : kXQVKFrameRate30;
            case 48:
                return kXQVKFrameRate48;
            case 50:
                return kXQVKFrameRate50;
            case 60:
                return kXQVKFrameRate60;
            case 100:
                return kXQVKFrameRate100;
            case 120:
                return kXQVKFrameRate120;
            case 240:
                return kXQVKFrameRate240;
            default:
                // A whole rate without a code, such as 75, ends here and never reaches the
                // tolerance tests.
                return 0;
        }
    }
    const double fps = double(timeScale) / double(sampleDuration);
    // The tolerance admits rounded rates such as 2997 / 100, which is 0.00003 off, and stays far
    // below the 0.03 between 29.97 and 30. A rate of 23.98 is about 0.004 from 23.976 and so gives
    // 0.
    if (std::fabs(fps - 30000.0 / 1001.0) < 0.001) return interlaced ? kXQVKFrameRate60i : kXQVKFrameRate29_97;
    if (std::fabs(fps - 60000.0 / 1001.0) < 0.001) return kXQVKFrameRate59_94;
    if (std::fabs(fps - 24000.0 / 1001.0) < 0.001) return kXQVKFrameRate23_976;
    return 0;
}

int32_t XQVKVideoFormatMatrix::getEncodedWidthForFrameFormat(uint32_t frameFormat) {
    const FormatRow* row = formatRow(frameFormat);
    return row ? row->encodedWidth : 0;
}

int32_t XQVKVideoFormatMatrix::getEncodedHeightForFrameFormat(uint32_t frameFormat) {
    const FormatRow* row = formatRow(frameFormat);
    return row ? row->encodedHeight : 0;
}

// May differ from the encoded width of the same format: the anamorphic 720x576 format is displayed
// 1024 wide. Scaling a picture by the encoded width would show it squeezed.
int32_t XQVKVideoFormatMatrix::getDisplayWidthForFrameFormat(uint32_t frameFormat) {
    const FormatRow* row = formatRow(frameFormat);
    return row ? row->displayWidth : 0;
}

int32_t XQVKVideoFormatMatrix::getDisplayHeightForFrameFormat(uint32_t frameFormat) {
    const FormatRow* row = formatRow(frameFormat);
    return row ? row->displayHeight : 0;
}

// The encoded size must match a row exactly; the display shape only chooses between rows of that
// size. Thus 720x480 shown at 853x480 gives the anamorphic code and at 640x480 the plain one. A
// size without a row gives 0.
uint32_t XQVKVideoFormatMatrix::frameFormatForEncodedSize(const QSizeF& encodedSize, const QSizeF& displaySize) {
    // The height is tested first to avoid dividing by zero; an empty display size counts as not
    // wide.
    const bool wide =
        displaySize.height() > 0 && std::fabs(displaySize.width() / displaySize.height() - 16.0 / 9.0) < 0.02;
    uint32_t found = 0;
    auto consider = [&](const FormatRow& row) {
        if (row.encodedWidth != encodedSize.width() || row.encodedHeight != encodedSize.height()) return;
        const bool rowWide = std::fabs(double(row.displayWidth) / row.displayHeight - 16.0 / 9.0) < 0.02;
        // The first row of the right size is kept whatever its shape, so a size with a single row
        // is found even when the display shape disagrees. A later row replaces it only when its
        // shape agrees.
        if (found == 0 || rowWide == wide) found = row.code;
    };
    for (const FormatRow& row : kFormats) consider(row);
    consider(k4K);
    return found;
}

bool XQVKVideoFormatMatrix::isCodecInCodecFamily(FourCharCode codec, FourCharCode family) {
    if (codec == 0 || family == 0) return false;
    // The rows carry either the DNxHD or the DNxHR family, never this joint one, so it has to be
    // answered before the row comparison below.
    if (family == kXQVKCodecFamilyDNx) return isDNxHD(codec) || isDNxHR(codec);
    // A listed codec is judged by its row alone, even if the family's characters would match its
    // code. Only an unlisted codec falls through to the pattern.
    if (const CodecRow* row = codecRow(codec)) return row->family == family;
    return matchesPattern(codec, family);
}

bool XQVKVideoFormatMatrix::isDNxHD(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    return row && row->family == kXQVKCodecFamilyDNxHD;
}

bool XQVKVideoFormatMatrix::isDNxHR(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    return row && row->family == kXQVKCodecFamilyDNxHR;
}

bool XQVKVideoFormatMatrix::isProRes(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    return row && row->family == kXQVKCodecFamilyProRes;
}

int32_t XQVKVideoFormatMatrix::bitDepthForCodec(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    // Eight bits is the assumption for unlisted codecs. Listed ones get their row's figure
    // whatever the stream holds, so 'hvc1' always reports 8.
    return row ? row->bitDepth : 8;
}

QString XQVKVideoFormatMatrix::chromaSubsamplingForCodec(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    // "Unknown" is also the text in the rows of camera raw codecs, so it does not tell a caller
    // that the codec is unlisted.
    return QString::fromLatin1(row ? row->chroma : "Unknown");
}

bool XQVKVideoFormatMatrix::codecSupportsAlpha(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    return row && row->alpha;
}

bool XQVKVideoFormatMatrix::isCodec444(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    return row && row->is444;
}

bool XQVKVideoFormatMatrix::isCodecInterframe(FourCharCode codec) {
    const CodecRow* row = codecRow(codec);
    // An unlisted codec is reported as not interframe, so false does not prove that each of its
    // frames decodes alone.
    return row && row->interframe;
}

// A list of its own, since no column of kCodecs says the same: 'r3d ' is here but has no family,
// and 'PHTM' has "Unknown" chroma but is not here. A code added to the table is not picked up here
// by itself.
bool XQVKVideoFormatMatrix::isCameraRawCodec(FourCharCode codec) {
    switch (codec) {
        case XQVKFourCC("BRAW"):
        case XQVKFourCC("r3d "):
        case XQVKFourCC("NRAW"):
        case XQVKFourCC("nraw"):
        case XQVKFourCC("CRAW"):
        case XQVKFourCC("Arri"):
        case XQVKFourCC("AriX"):
            return true;
        default:
            return false;
    }
}
