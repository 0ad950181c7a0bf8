// Turns decoded pictures into pictures ready for the encoder: rotation, the effects dictionary's filters in
// order (3D LUT, output colour, resize into a frame with edge insets), overlays (text, burnt-in timecode,
// images) and the conversion to the encoder's size and pixel format.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace XQVKTranscode {

// Keys of the effects dictionary.
inline const QString kFxOptionsKey = QStringLiteral("com.vuvezezovuzu.vano.fxoptions");
inline const QString kTimecodeToken = QStringLiteral("{{TIMECODE}}");

struct EffectsSettings {
    QVariantMap fxOptions;  // the "com.vuvezezovuzu.vano.fxoptions" dictionary, may be empty
    int rotation = 0;       // clockwise degrees: 0, 90, 180 or 270
    VideoFormat output;     // encoded (and picture) size, rate and colour the pictures must come out in
    AVPixelFormat outputPixelFormat = AV_PIX_FMT_NONE;
    XQVKLut::Interpolation interpolation = XQVKLut::Interpolation::tetrahedral;
};

// The colour a picture is coded in, H.273 codes (2 = unspecified); range 1 video, 2 full.
struct PictureColor {
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    int range = 1;
};

class EffectsEngine {
public:
    // Reads the filters and overlays; a malformed entry (no LUT object, bad sizes) is an error.
    static std::unique_ptr<EffectsEngine> create(const EffectsSettings& settings, Platform::ErrorRef* error);
    ~EffectsEngine();

    // The colour tags the output pictures carry: the output format's, changed by an "outputColor" filter.
    PictureColor outputColor() const { return outputColor_; }
    bool hasEffects() const;
    // Whether pictures in `from` change on their way to `to` (primaries and transfer; codes not known leave
    // them as they are), as before a LUT filter whose input colour is `to`.
    static bool convertsColor(const PictureColor& from, const PictureColor& to);

    // Makes the encoder's picture from a decoded one. frameIndex counts frames from the clip's start and
    // drives the burnt-in timecode. sourceColor describes the decoded picture.
    FramePtr process(const AVFrame* source, const PictureColor& sourceColor, int64_t frameIndex,
                     Platform::ErrorRef* error);

    struct Filter;
    struct Overlay;

private:
    EffectsEngine() = default;
    // pickChroma: the picture ends in the chroma layout it came in, so same-size steps may replicate and
    // re-pick chroma instead of resampling it.
    bool convert(const AVFrame* source, AVFrame* destination, const PictureColor& from, const PictureColor& to,
                 const QRect& target, SwsPtr& cache, bool pickChroma = true);
    static bool scaleInto(SwsContext* context, const AVFrame* source, AVFrame* destination, const QRect& target);
    // How many threads a scaler between those formats for pictures of that height runs.
    static int scalerThreads(AVPixelFormat from, AVPixelFormat to, int height);
    void drawOverlays(AVFrame* rgba, int64_t frameIndex);
    // Widens a picture of the output's picture size (pooled, so with room for it) to the coded size.
    void padToCodedSize(AVFrame* picture) const;
    // A picture whose memory comes back for the next frame of the same shape once the encoder lets go of it.
    FramePtr pooledFrame(int width, int height, AVPixelFormat format);

    EffectsSettings settings_;
    PictureColor outputColor_;
    std::vector<std::unique_ptr<Filter>> filters_;
    std::vector<std::unique_ptr<Overlay>> overlays_;
    SwsPtr toWorking_, resize_, toOutput_;
    std::map<const SwsPtr*, std::array<int, 12>> scalerKeys_;
    // Buffers by width, height and pixel format. A fresh UHD picture each frame would be mapped and zeroed
    // by the kernel every time (large blocks bypass the allocator's free lists).
    std::map<std::array<int, 3>, AVBufferPoolPtr> framePools_;
    XQVKTimeCodeDescriptionPtr startTimecode_;
};

}  // namespace XQVKTranscode
