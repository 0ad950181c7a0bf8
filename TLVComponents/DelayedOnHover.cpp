#include "TLVComponents/DelayedOnHover.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>

namespace TLVComponents {

// A one-shot wait on the clock that counts on while the machine sleeps (CLOCK_BOOTTIME), for any delay a 64-bit
// count of milliseconds gives (a Qt timer takes an int of milliseconds and stops while the machine sleeps).
// Where the kernel offers no such timer, Qt timers wait in turns of at most INT_MAX milliseconds.
class ContinuousClockTimer {
public:
    ContinuousClockTimer(quint64 milliSeconds, std::function<void()> done) : done_(std::move(done)) {
        fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0) {
            remaining_ = milliSeconds;
            waitInTurns();
            return;
        }
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(milliSeconds / 1000);
        when.it_value.tv_nsec = static_cast<long>(milliSeconds % 1000) * 1000000L;
        // A zero time disarms the timer: the shortest wait still ends on a later turn of the event loop.
        if (milliSeconds == 0) when.it_value.tv_nsec = 1;
        timerfd_settime(fd_, 0, &when, nullptr);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            std::uint64_t expirations = 0;
            if (read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
            notifier_->setEnabled(false);
            done_();
        });
    }
    ~ContinuousClockTimer() {
        notifier_.reset();
        if (fd_ >= 0) close(fd_);
    }
    ContinuousClockTimer(const ContinuousClockTimer&) = delete;
    ContinuousClockTimer& operator=(const ContinuousClockTimer&) = delete;

private:
    void waitInTurns() {
        const quint64 turn = std::min<quint64>(remaining_, INT_MAX);
        remaining_ -= turn;
        fallback_.setSingleShot(true);
        fallback_.disconnect();
        QObject::connect(&fallback_, &QTimer::timeout, [this] { remaining_ > 0 ? waitInTurns() : done_(); });
        fallback_.start(static_cast<int>(turn));
    }

    std::function<void()> done_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;
    quint64 remaining_ = 0;
};

DelayedOnHover::DelayedOnHover(quint64 milliSeconds, std::function<void(bool)> onHover, QObject* parent)
    : QObject(parent), onHover_(std::move(onHover)), milliSeconds_(milliSeconds) {}

DelayedOnHover::~DelayedOnHover() = default;

void DelayedOnHover::appear() {
    if (enableHover_ || delay_) return;
    delay_ = std::make_unique<ContinuousClockTimer>(milliSeconds_, [this] { enableHover_ = true; });
}

void DelayedOnHover::hover(bool entered) {
    if (enableHover_ && onHover_) onHover_(entered);
}

}  // namespace TLVComponents
