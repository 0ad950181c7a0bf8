/*
 * Weighs finished and running conversions against the summed clip lengths. A clip enters through
 * addClip, setFraction updates its running share under the conversion's pointer, and
 * conversionEnded turns that share into completed time. Give the calls for one clip the same
 * seconds, so that both totals truncate alike.
 */
#include "Vano/Pipeline/XQVanoBatchProgressTotals.h"

#include <algorithm>
#include <cmath>

namespace {

quint64 addWholeSeconds(quint64 total, double seconds) {
    // A total of 10 plus 2.9 gives 12.
    const double sum = std::trunc(double(total) + seconds);
    return std::isfinite(sum) && sum > 0 ? static_cast<quint64>(sum) : total;
}

}  // namespace

double XQVanoBatchProgressTotals::durationSeconds(const XQVanoSourceClipItemPtr& clip) {
    if (!clip) return 0;
    const CMTime duration = clip->movieDuration();
    if (CMTIME_IS_INVALID(duration)) return 0;
    const double seconds = CMTimeGetSeconds(duration);
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void XQVanoBatchProgressTotals::addClip(double seconds) {
    totalDuration_ = addWholeSeconds(totalDuration_, seconds);
    ++clips_;
}

void XQVanoBatchProgressTotals::setFraction(const void* conversion, double seconds, double fraction) {
    running_[conversion] = {seconds, std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0};
}

void XQVanoBatchProgressTotals::conversionEnded(const void* conversion, double seconds) {
    // Without this the clip would count as running and completed at once.
    running_.erase(conversion);
    timeCompleted_ = addWholeSeconds(timeCompleted_, seconds);
    ++clipsEnded_;
}

void XQVanoBatchProgressTotals::reset() { *this = XQVanoBatchProgressTotals(); }

double XQVanoBatchProgressTotals::fraction() const {
    double value = 0;
    if (totalDuration_ > 0) {
        double done = double(timeCompleted_);
        for (const auto& [conversion, share] : running_) done += share.seconds * share.fraction;
        value = done / double(totalDuration_);
    } else if (clips_ > 0) {
        // Four half-second clips, one ended and one half done, give (1 + 0.5) / 4 = 0.375.
        double done = double(clipsEnded_);
        for (const auto& [conversion, share] : running_) done += share.fraction;
        value = done / double(clips_);
    }
    // Running shares keep their fractions of a second, so 2.9 of a total of 2 is possible and is
    // cut to 1.
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}
