/*
 * Gives players one shared clock built on std::chrono::steady_clock, made on the first request,
 * even when several threads ask at once, and kept until the program ends.
 */
#include "Frameworks/XQVKPlayer/XQVKPlayerClock.h"

#include <chrono>

namespace {

class SteadyClock final : public XQVKPlayerClock {
public:
    int64_t nanoseconds() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

XQVKPlayerClock::~XQVKPlayerClock() = default;

std::shared_ptr<XQVKPlayerClock> XQVKPlayerClock::steadyClock() {
    static const auto clock = std::make_shared<SteadyClock>();
    return clock;
}
