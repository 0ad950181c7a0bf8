// A start timecode: a frame count at a frame-rate code, counted non-drop or drop-frame (SMPTE 12M), with
// an optional source (reel) name. It is also the media description of a writer's 'tmcd' track.
#pragma once

#include <QMetaType>
#include <QString>
#include <memory>

#include "Frameworks/XQVK/XQVKMediaDescription.h"

class XQVKTimeCodeDescription : public XQVKMediaDescription {
public:
    // Zero frames at frame-rate code 0.
    XQVKTimeCodeDescription();
    // initWithFrames:framerate:. Frames may be negative or beyond a day; the text wraps at 24 hours.
    XQVKTimeCodeDescription(int64_t frames, FourCharCode framerate);
    // initWithHours:minutes:seconds:frames:framerate:, counted non-drop.
    static std::shared_ptr<XQVKTimeCodeDescription> timecodeWithHoursMinutesSecondsFramesFramerate(
        int hours, int minutes, int seconds, int frames, FourCharCode framerate);
    // "HH:MM:SS:FF"; a ';', '.' or ',' before the frames means drop-frame where the rate allows it. Null
    // for text that is not a timecode at that rate.
    static std::shared_ptr<XQVKTimeCodeDescription> timecodeWithStringFramerate(const QString& text,
                                                                                FourCharCode framerate);
    // Whole frames per second that timecode counts at a rate code (30 for 29.97); 0 when unknown.
    static int32_t frameRateFrameCountPerSecond(FourCharCode framerate);

    int64_t frameCount() const { return frameCount_; }
    void setFrameCount(int64_t frames) { frameCount_ = frames; }
    FourCharCode framerate() const { return framerate_; }
    // Changes the rate keeping the hours, minutes, seconds and frames the text shows (frames beyond the
    // new rate are clamped), so a start timecode stays where it was when a clip is retimed.
    void setFramerate(FourCharCode framerate);
    int32_t framesPerSecond() const { return frameRateFrameCountPerSecond(framerate_); }
    bool dropframe() const { return dropframe_; }
    // Only rates of 1000/1001 count drop-frame; elsewhere the flag stays off.
    void setDropframe(bool dropframe);
    QString sourceName() const { return sourceName_; }
    void setSourceName(const QString& name) { sourceName_ = name; }

    int hours() const;
    int minutes() const;
    int seconds() const;
    int frames() const;
    QString timecodeString() const;

    // This timecode advanced by the other's frames, keeping this one's rate, counting and source name.
    // Null when the other is null or counts at a different known rate.
    std::shared_ptr<XQVKTimeCodeDescription> timecodePlus(
        const std::shared_ptr<const XQVKTimeCodeDescription>& other) const;
    std::shared_ptr<XQVKTimeCodeDescription> timecodeByAddingFrames(int64_t frames) const;

    std::shared_ptr<XQVKMediaDescription> copy() const override;
    std::shared_ptr<XQVKTimeCodeDescription> timecodeCopy() const;

private:
    struct Fields {
        int64_t hours;
        int minutes, seconds, frames;
    };
    Fields fields() const;
    static int64_t frameCountFor(int64_t hours, int minutes, int seconds, int frames, int fps, bool drop);
    int countingFps() const;

    int64_t frameCount_ = 0;
    FourCharCode framerate_ = 0;
    bool dropframe_ = false;
    QString sourceName_;
};

using XQVKTimeCodeDescriptionPtr = std::shared_ptr<XQVKTimeCodeDescription>;

Q_DECLARE_METATYPE(XQVKTimeCodeDescriptionPtr)
