// A frame count at a frame rate that renders itself as hours:minutes:seconds:frames text, with SMPTE
// drop-frame labelling at the 29.97 and 59.94 families.
#pragma once

#include <QString>
#include <cstdint>

namespace PellixKit {

struct PLXTimecode {
    std::int64_t frameCount = 0;     // frames since 00:00:00:00
    bool isDrop = false;             // drop-frame counting
    std::int64_t frameDuration = 0;  // one frame, in timeScale units
    std::int64_t timeScale = 0;      // units per second

    PLXTimecode() = default;
    PLXTimecode(std::int64_t frameCount, bool isDrop, std::int64_t frameDuration, std::int64_t timeScale)
        : frameCount(frameCount), isDrop(isDrop), frameDuration(frameDuration), timeScale(timeScale) {}

    // "HH:MM:SS:FF", or "HH:MM:SS;FF" for drop frame. Hours grow past 24 rather than wrap. Empty when the
    // frame duration is below 1 or the rate rounds to no whole frame per second.
    QString string() const;
    QString debugDescription() const { return QStringLiteral("(") + string() + QStringLiteral(")"); }

    bool operator==(const PLXTimecode&) const = default;
};

}  // namespace PellixKit
