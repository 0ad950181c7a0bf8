/*
 * Evaluates a damped oscillator in closed form, so a position depends on time alone and no state
 * is stepped along. The animation takes its length from a scan of that curve, then turns its
 * linear progress back into seconds to read it.
 */
#include "TLVComponents/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TLVComponents {
namespace {

constexpr qreal kSettled = 0.001;

bool usable(const Spring& spring) { return spring.response > 0 && std::isfinite(spring.response); }

// The floor of 0.01 keeps the decay going and the horizon's divisor above zero; NaN or infinity
// counts as critical damping.
qreal damping(const Spring& spring) {
    return std::isfinite(spring.dampingFraction) ? std::max<qreal>(spring.dampingFraction, 0.01) : 1;
}

}  // namespace

qreal Spring::valueAt(qreal seconds) const {
    if (!usable(*this) || seconds <= 0) return usable(*this) ? 0 : 1;
    const qreal omega = 2 * std::numbers::pi / response, zeta = damping(*this);
    const qreal decay = std::exp(-zeta * omega * seconds);
    if (zeta < 1) {
        const qreal damped = omega * std::sqrt(1 - zeta * zeta);
        // The sine term cancels the decay's initial slope, so the motion starts from rest.
        return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    }
    if (zeta == 1) return 1 - decay * (1 + omega * seconds);
    // Overdamped: the slower of the two decays sets the pace.
    const qreal root = omega * std::sqrt(zeta * zeta - 1);
    const qreal slow = -zeta * omega + root, fast = -zeta * omega - root;
    return 1 - (fast * std::exp(slow * seconds) - slow * std::exp(fast * seconds)) / (fast - slow);
}

int Spring::durationMs() const {
    if (!usable(*this)) return 0;
    const qreal omega = 2 * std::numbers::pi / response, zeta = damping(*this);
    // Past the horizon the envelope keeps an underdamped spring inside the band; the others creep in.
    const qreal horizon =
        zeta < 1 ? std::log(1 / (kSettled * std::sqrt(1 - zeta * zeta))) / (zeta * omega) : 20 * zeta * response;
    // With response 0.5 and damping 0.5 the horizon is about 1.12 s, scanned in 5 ms steps.
    const qreal step = 0.005;
    qreal settledAt = 0;
    for (qreal t = step; t <= horizon; t += step) {
        // Keeps the last sample outside the band, so a late overshoot still counts.
        if (std::abs(1 - valueAt(t)) > kSettled) settledAt = t + step;
    }
    return std::max(1, static_cast<int>(std::ceil(settledAt * 1000)));
}

SpringAnimation::SpringAnimation(Spring spring, QObject* parent) : QVariantAnimation(parent), spring_(spring) {
    setDuration(spring_.durationMs());
}

void SpringAnimation::springTo(qreal from, qreal to) {
    // Starting a running animation does nothing in Qt, so it must stop first.
    stop();
    setStartValue(from);
    setEndValue(to);
    start();
}

QVariant SpringAnimation::interpolated(const QVariant& from, const QVariant& to, qreal progress) const {
    // The easing curve stays linear: progress is the share of the duration that has passed.
    const qreal start = from.toReal(), end = to.toReal();
    // Lands exactly on the end, where the curve may still be a thousandth away.
    if (progress >= 1) return end;
    return start + (end - start) * spring_.valueAt(progress * spring_.durationMs() / 1000.0);
}

}  // namespace TLVComponents
