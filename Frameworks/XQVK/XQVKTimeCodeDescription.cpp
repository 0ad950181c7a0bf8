/*
 * Converts between a plain frame count and the hours, minutes, seconds and frames that a timecode
 * shows. The count is the stored truth; the shown fields are worked out from it on each request,
 * using the whole-number rate of the frame-rate code and the drop-frame flag. Parsing and rate
 * changes go the other way, from fields to count. Rate, time scale and sample duration come from
 * the video format tables and are set together, and the drop-frame flag is accepted only where
 * those tables allow it.
 */
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"

#include <QRegularExpression>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace {

// Drop-frame counting skips two frame numbers (four at 60) at the start of every minute except each tenth.
int droppedPerMinute(int fps) { return fps / 15; }

// At 30 with drop-frame, ten minutes hold 18000 - 9 * 2 = 17982 frames, and a day has 144 such
// stretches, 2589408 frames. The length must agree with the arithmetic in fields(), which wraps by
// it.
int64_t framesPerDay(int fps, bool drop) {
    if (!drop) return int64_t(fps) * 86400;
    const int64_t perTenMinutes = int64_t(fps) * 600 - 9 * droppedPerMinute(fps);
    return perTenMinutes * 6 * 24;
}

}  // namespace

XQVKTimeCodeDescription::XQVKTimeCodeDescription() : XQVKMediaDescription(kXQVKMediaTypeTimeCode) {
    setCodec(kXQVKMediaTypeTimeCode);
}

XQVKTimeCodeDescription::XQVKTimeCodeDescription(int64_t frames, FourCharCode framerate) : XQVKTimeCodeDescription() {
    frameCount_ = frames;
    framerate_ = framerate;
    setTimeScale(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(framerate));
    setSampleDuration(XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(framerate));
}

int32_t XQVKTimeCodeDescription::frameRateFrameCountPerSecond(FourCharCode framerate) {
    return XQVKVideoFormatMatrix::nominalFramesPerSecondForVideoFramerate(framerate);
}

int XQVKTimeCodeDescription::countingFps() const {
    const int fps = framesPerSecond();
    return fps > 0 ? fps : 30;  // an unknown rate is shown as 30 frames a second
}

// Counts as if no number were skipped, then takes off the skipped ones: 01:00:00;00 at 30 gives
// 108000 - 2 * (60 - 6) = 107892. Values past their range simply carry, so 90 seconds count as a
// minute and a half.
int64_t XQVKTimeCodeDescription::frameCountFor(int64_t hours, int minutes, int seconds, int frames, int fps,
                                               bool drop) {
    const int64_t totalMinutes = hours * 60 + minutes;
    int64_t count = (totalMinutes * 60 + seconds) * fps + frames;
    if (drop) count -= droppedPerMinute(fps) * (totalMinutes - totalMinutes / 10);
    return count;
}

std::shared_ptr<XQVKTimeCodeDescription> XQVKTimeCodeDescription::timecodeWithHoursMinutesSecondsFramesFramerate(
    int hours, int minutes, int seconds, int frames, FourCharCode framerate) {
    auto timecode = std::make_shared<XQVKTimeCodeDescription>(0, framerate);
    timecode->frameCount_ = frameCountFor(hours, minutes, seconds, frames, timecode->countingFps(), false);
    return timecode;
}

std::shared_ptr<XQVKTimeCodeDescription> XQVKTimeCodeDescription::timecodeWithStringFramerate(const QString& text,
                                                                                              FourCharCode framerate) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2}):(\\d{1,2})([:;.,])(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return nullptr;
    auto timecode = std::make_shared<XQVKTimeCodeDescription>(0, framerate);
    const int fps = timecode->countingFps();
    const int hours = match.captured(1).toInt(), minutes = match.captured(2).toInt();
    const int seconds = match.captured(3).toInt(), frames = match.captured(5).toInt();
    if (minutes > 59 || seconds > 59 || frames >= fps) return nullptr;
    // The flag is settled before counting, since a rate without drop-frame turns it off again and
    // the text must then be counted non-drop.
    timecode->setDropframe(match.captured(4) != QLatin1String(":"));
    timecode->frameCount_ = frameCountFor(hours, minutes, seconds, frames, fps, timecode->dropframe_);
    return timecode;
}

// The frame count stays, so the text moves: 107892 frames at 29.97 read 00:59:56:12 non-drop and
// 01:00:00;00 drop-frame.
void XQVKTimeCodeDescription::setDropframe(bool dropframe) {
    dropframe_ = dropframe && XQVKVideoFormatMatrix::supportsDropFrameForVideoFramerate(framerate_);
}

void XQVKTimeCodeDescription::setFramerate(FourCharCode framerate) {
    if (framerate == framerate_) return;
    // Read before the rate changes, because fields() interprets the count at the current rate.
    // Whole days beyond the shown 24 hours are not carried over.
    const Fields shown = fields();
    framerate_ = framerate;
    setTimeScale(XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(framerate));
    setSampleDuration(XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(framerate));
    dropframe_ = dropframe_ && XQVKVideoFormatMatrix::supportsDropFrameForVideoFramerate(framerate);
    const int fps = countingFps();
    const int frames = std::min(shown.frames, fps - 1);
    const bool negative = frameCount_ < 0;
    int64_t count = frameCountFor(shown.hours, shown.minutes, shown.seconds, frames, fps, dropframe_);
    // A negative count shows as a time late in the day, so a day is taken off to keep it negative.
    // At 25, -1 shows 23:59:59:24; at 30 that becomes 2591994 - 2592000 = -6.
    if (negative) count -= framesPerDay(fps, dropframe_);
    frameCount_ = count;
}

XQVKTimeCodeDescription::Fields XQVKTimeCodeDescription::fields() const {
    const int fps = countingFps();
    const int64_t day = framesPerDay(fps, dropframe_);
    int64_t count = frameCount_ % day;
    // The remainder of a negative count is negative in C++, so one day brings it into range.
    if (count < 0) count += day;
    if (dropframe_) {
        const int dropped = droppedPerMinute(fps);
        const int64_t perTenMinutes = int64_t(fps) * 600 - 9 * dropped;
        const int64_t perMinute = int64_t(fps) * 60 - dropped;
        const int64_t tens = count / perTenMinutes;
        const int64_t rest = count % perTenMinutes;
        count += 9 * dropped * tens;
        // Puts the skipped numbers back. The first minute of each ten is full length, hence the
        // offset by dropped: at 30, count 1800 gives (1800 - 2) / 1798 = 1, so 1802, shown as
        // 00:01:00;02.
        if (rest > dropped) count += dropped * ((rest - dropped) / perMinute);
    }
    Fields result;
    result.frames = int(count % fps);
    const int64_t totalSeconds = count / fps;
    result.seconds = int(totalSeconds % 60);
    result.minutes = int((totalSeconds / 60) % 60);
    result.hours = totalSeconds / 3600;
    return result;
}

int XQVKTimeCodeDescription::hours() const { return int(fields().hours); }
int XQVKTimeCodeDescription::minutes() const { return fields().minutes; }
int XQVKTimeCodeDescription::seconds() const { return fields().seconds; }
int XQVKTimeCodeDescription::frames() const { return fields().frames; }

QString XQVKTimeCodeDescription::timecodeString() const {
    const Fields shown = fields();
    // At 100 frames a second the highest frame number is 99, so only faster rates need a third
    // digit.
    const int frameDigits = countingFps() > 100 ? 3 : 2;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(shown.hours, 2, 10, QLatin1Char('0'))
        .arg(shown.minutes, 2, 10, QLatin1Char('0'))
        .arg(shown.seconds, 2, 10, QLatin1Char('0'))
        .arg(dropframe_ ? QLatin1Char(';') : QLatin1Char(':'))
        .arg(shown.frames, frameDigits, 10, QLatin1Char('0'));
}

std::shared_ptr<XQVKTimeCodeDescription> XQVKTimeCodeDescription::timecodePlus(
    const std::shared_ptr<const XQVKTimeCodeDescription>& other) const {
    if (!other) return nullptr;
    // Compared by counted frames, not by code, so 29.97 and 30 add up. Code 0 on either side goes
    // with any rate.
    if (other->framerate_ != 0 && framerate_ != 0 &&
        frameRateFrameCountPerSecond(other->framerate_) != frameRateFrameCountPerSecond(framerate_)) {
        return nullptr;
    }
    return timecodeByAddingFrames(other->frameCount_);
}

std::shared_ptr<XQVKTimeCodeDescription> XQVKTimeCodeDescription::timecodeByAddingFrames(int64_t frames) const {
    // Working on a copy leaves this object unchanged and carries over its rate, drop-frame flag
    // and source name.
    auto result = timecodeCopy();
    result->frameCount_ += frames;
    return result;
}

std::shared_ptr<XQVKMediaDescription> XQVKTimeCodeDescription::copy() const { return timecodeCopy(); }

std::shared_ptr<XQVKTimeCodeDescription> XQVKTimeCodeDescription::timecodeCopy() const {
    return std::make_shared<XQVKTimeCodeDescription>(*this);
}
