// Frame-rate retiming: plays every frame at a new frame rate. It rewrites video descriptions (rate code,
// time scale, frame duration and, for a per-sample description, its times by frame number) and tells how
// much longer or shorter the result runs (framerateScale: old rate / new rate, e.g. 24 -> 23.976 is 1.001).
#pragma once

#include <memory>
#include <mutex>

#include "Frameworks/XQVK/XQVKMediaDescription.h"

class XQVanoFrameRetiming {
public:
    // initWithFramerate: with a frame-rate code of XQVKVideoFormatMatrix.
    explicit XQVanoFrameRetiming(FourCharCode framerate);

    FourCharCode framerate() const { return framerate_; }

    // Rewrites the description in place for the target rate. The first description seen fixes
    // framerateScale. Descriptions that are not video, or a target the kit does not know, stay unchanged.
    void retimeVideoDescription(const std::shared_ptr<XQVKMediaDescription>& description);

    // Source duration times this gives the retimed duration; 1 until a description with a known source
    // rate has been retimed.
    double framerateScale() const;

private:
    FourCharCode framerate_;
    int32_t targetTimeScale_;
    int64_t targetSampleDuration_;
    mutable std::mutex mutex_;
    double scale_ = 1.0;
    bool scaleKnown_ = false;
};
