// Power assertions: keep the system from sleeping while long work runs. On Linux an assertion is a logind
// inhibitor lock taken over the system D-Bus; where there is no logind (or no D-Bus support in the build)
// an assertion is still handed out and released, but holds nothing, and the first one says so in the log.
#pragma once

#include <QString>
#include <cstdint>

namespace Platform {

using PowerAssertionID = uint32_t;

inline const QString kPowerAssertionTypePreventUserIdleSystemSleep = QStringLiteral("PreventUserIdleSystemSleep");
inline const QString kPowerAssertionTypePreventSystemSleep = QStringLiteral("PreventSystemSleep");
inline constexpr uint32_t kPowerAssertionLevelOff = 0;
inline constexpr uint32_t kPowerAssertionLevelOn = 255;

class PowerAssertion {
public:
    // Takes an assertion of the type with the reason shown to the user; returns its identifier, never 0.
    // Any thread; may wait briefly for the system bus.
    static PowerAssertionID createWithName(const QString& type, uint32_t level, const QString& reason);
    // Lets the assertion go; unknown identifiers are ignored.
    static void release(PowerAssertionID identifier);
    // Assertions handed out and not yet released.
    static int heldCount();
};

}  // namespace Platform
