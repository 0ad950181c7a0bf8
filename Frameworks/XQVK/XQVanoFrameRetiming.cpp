#include "Frameworks/XQVK/XQVanoFrameRetiming.h"

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

XQVanoFrameRetiming::XQVanoFrameRetiming(FourCharCode framerate)
    : framerate_(framerate),
      targetTimeScale_(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(framerate)),
      targetSampleDuration_(XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(framerate)) {}

void XQVanoFrameRetiming::retimeVideoDescription(const std::shared_ptr<XQVKMediaDescription>& description) {
    auto* video = dynamic_cast<XQVKVideoDescription*>(description.get());
    if (!video || targetTimeScale_ <= 0 || targetSampleDuration_ <= 0) return;

    const int32_t sourceScale = video->timeScale();
    const int64_t sourceDuration = video->sampleDuration();
    const bool sourceKnown = sourceScale > 0 && sourceDuration > 0;
    if (sourceKnown) {
        std::lock_guard lock(mutex_);
        if (!scaleKnown_) {
            const double sourceFps = double(sourceScale) / double(sourceDuration);
            const double targetFps = double(targetTimeScale_) / double(targetSampleDuration_);
            scale_ = sourceFps / targetFps;
            scaleKnown_ = true;
        }
    }

    // Sample times move by frame number, so frame n of the source is frame n of the result. A time that
    // does not fit at the new rate becomes unknown, which writers place after the sample before it.
    auto retimed = [&](int64_t time) -> int64_t {
        if (time == kXQVKNoTimestamp || !sourceKnown) return time;
        return XQVKRescaleTime(time, targetSampleDuration_, sourceDuration).value_or(kXQVKNoTimestamp);
    };
    video->setPts(retimed(video->pts()));
    video->setDts(retimed(video->dts()));
    video->setTimeScale(targetTimeScale_);
    video->setSampleDuration(targetSampleDuration_);
    video->setVideoFrameRate(framerate_);
}

double XQVanoFrameRetiming::framerateScale() const {
    std::lock_guard lock(mutex_);
    return scale_;
}
