// The handle of something that goes on until it is stopped: a subscription to a publisher, an action waiting on
// a scheduler. Releasing the handle stops it, so whoever keeps the handle decides how long it lasts.
#pragma once

#include <functional>
#include <utility>

namespace TLVSharedExtensions {

// Move-only. cancel() runs the stop action at most once: by hand, when another handle is assigned, or when the
// handle is destroyed. An empty handle stops nothing. A handle is used by one thread at a time; the stop action
// it wraps says for itself from which threads it may run.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto stop = std::exchange(cancel_, nullptr)) stop();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace TLVSharedExtensions
