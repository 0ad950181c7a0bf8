#include "Vellorin_Server/BridgedConverter.h"

#include <cmath>
#include <limits>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace Vellorin_Server {

XQVKTimeCodeDescriptionPtr BridgedSourceClip::endTimecode() const {
    if (!startTimecode) return nullptr;
    const double seconds = CMTimeGetSeconds(movieDuration);
    if (!std::isfinite(seconds)) return nullptr;
    const double whole = std::trunc(seconds);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return nullptr;
    // The length in whole frames of the clip's rate, counted exactly: 263 frames at 25 a second are 10.52
    // seconds, and a sum in floating point would make the frames of the rest 12.9999 and cut them to 12.
    const FourCharCode rate = startTimecode->framerate();
    const __int128 frameScale = XQVKVideoFormatMatrix::defaultTimeScaleForVideoFramerate(rate);
    const __int128 frameDuration = XQVKVideoFormatMatrix::defaultSampleDurationForVideoFramerate(rate);
    if (frameScale > 0 && frameDuration > 0 && movieDuration.timescale > 0) {
        const __int128 units = __int128(movieDuration.value) * frameScale;
        const __int128 perFrame = __int128(movieDuration.timescale) * frameDuration;
        // Cut toward zero, as the length of a clip that ends inside a frame shows no part of that frame.
        const __int128 frames = units / perFrame;
        return startTimecode->timecodePlus(std::make_shared<XQVKTimeCodeDescription>(int64_t(frames), rate));
    }
    // A rate the kit does not know: whole seconds, then the frames of the rest.
    const int32_t frames = static_cast<int32_t>(startTimecode->framesPerSecond() * (seconds - whole));
    const auto length = XQVKTimeCodeDescription::timecodeWithHoursMinutesSecondsFramesFramerate(
        0, 0, static_cast<int32_t>(whole), frames, rate);
    return startTimecode->timecodePlus(length);
}

QString pathOfURL(const QUrl& url) {
    if (url.isEmpty()) return {};
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

std::optional<qint64> truncatedToInt64(double value) {
    const double whole = std::trunc(value);
    // 2^63 itself is one past the range; every whole double below it converts exactly. NaN fails both tests.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return std::nullopt;
    return qint64(whole);
}

std::optional<std::pair<qint64, qint64>> wholeNumberSize(const QSizeF& size) {
    const std::optional<qint64> width = truncatedToInt64(size.width()), height = truncatedToInt64(size.height());
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

}  // namespace Vellorin_Server
