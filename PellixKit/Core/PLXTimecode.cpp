#include "PellixKit/Core/PLXTimecode.h"

#include <cmath>
#include <cstdio>

namespace PellixKit {

namespace {

QString twoDigits(__int128 value) {
    // Same text as "%02.0f" of the value as a double.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02.0f", static_cast<double>(value));
    return QString::fromLatin1(buffer);
}

}  // namespace

QString PLXTimecode::string() const {
    if (frameDuration < 1) return {};
    const double rate = std::round(static_cast<double>(timeScale) / static_cast<double>(frameDuration));
    // Beyond this a frame-per-hour count no longer fits; no real rate comes near it.
    if (!(rate >= 1.0) || rate > 1.0e12) return {};
    // 128-bit intermediates: a frame count near the 64-bit limit plus the dropped labels must not overflow.
    const __int128 fps = static_cast<__int128>(rate);
    __int128 n = frameCount;
    if (isDrop) {
        // SMPTE 12M: the first `drop` labels of every minute are skipped, except in minutes divisible by
        // ten. Counting minutes by the nominal rate would mislabel frames from the end of the first minute
        // on, so the real length of each minute (and of each ten-minute block) is used instead.
        const __int128 drop = 2 * (fps / 30);
        if (drop > 0) {
            const __int128 framesPerMinute = fps * 60 - drop;
            const __int128 framesPerTenMinutes = fps * 600 - drop * 9;
            __int128 blocks = n / framesPerTenMinutes;
            __int128 rest = n % framesPerTenMinutes;
            if (rest < 0) {  // label negative counts by whole blocks below zero
                rest += framesPerTenMinutes;
                blocks -= 1;
            }
            n += drop * 9 * blocks;
            if (rest >= drop) n += drop * ((rest - drop) / framesPerMinute);
        }
    }
    const __int128 framesPerHour = fps * 3600;
    const __int128 framesPerMinute = fps * 60;
    const __int128 hours = n / framesPerHour;
    const __int128 r = n % framesPerHour;
    const __int128 minutes = r / framesPerMinute;
    const __int128 r2 = r % framesPerMinute;
    const __int128 seconds = r2 / fps;
    const __int128 frames = r2 % fps;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds) +
           QLatin1Char(isDrop ? ';' : ':') + twoDigits(frames);
}

}  // namespace PellixKit
