#include "Vellorin_Server/BridgedConverter.h"

#include <cmath>
#include <limits>

namespace Vellorin_Server {

XQVKTimeCodeDescriptionPtr BridgedSourceClip::endTimecode() const {
    if (!startTimecode) return nullptr;
    const double seconds = CMTimeGetSeconds(movieDuration);
    if (!std::isfinite(seconds)) return nullptr;
    const double whole = std::trunc(seconds);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) return nullptr;
    // The rest is below one second, so its frames stay far inside the 32-bit range.
    const int32_t frames = static_cast<int32_t>(startTimecode->framesPerSecond() * (seconds - whole));
    const auto length = XQVKTimeCodeDescription::timecodeWithHoursMinutesSecondsFramesFramerate(
        0, 0, static_cast<int32_t>(whole), frames, startTimecode->framerate());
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
