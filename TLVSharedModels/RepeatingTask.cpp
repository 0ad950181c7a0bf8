#include "TLVSharedModels/RepeatingTask.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <QtDebug>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stop_token>

#include "TLVSharedExtensions/TaskError.h"

namespace TLVSharedModels {
namespace {

using std::chrono::nanoseconds;

// The stop token of the repetition whose work runs on this thread.
thread_local const std::stop_token* currentStop = nullptr;

nanoseconds saturatedNanoseconds(std::uint64_t count) {
    return count > std::uint64_t(std::numeric_limits<nanoseconds::rep>::max()) ? nanoseconds::max()
                                                                               : nanoseconds(count);
}

// Sleeps on CLOCK_BOOTTIME, which goes on counting while the machine is suspended, until a deadline or until a
// stop is requested: a timerfd polled together with an eventfd that the stop request writes.
class Sleeper {
public:
    explicit Sleeper(std::stop_token stop)
        : stop_(std::move(stop)),
          timer_(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          onStop_(stop_, [this] { wakeUp(); }) {}

    ~Sleeper() {
        if (timer_ >= 0) ::close(timer_);
        if (wake_ >= 0) ::close(wake_);
    }

    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    // False when a stop ended the sleep, or came before it.
    bool sleepFor(nanoseconds duration) {
        if (stop_.stop_requested()) return false;
        if (duration <= nanoseconds::zero()) return true;
        if (timer_ < 0 || wake_ < 0) return sleepOnSteadyClock(duration);

        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        constexpr std::int64_t kBillion = 1'000'000'000;
        const std::int64_t count = duration.count();
        itimerspec deadline{};
        deadline.it_value.tv_sec = now.tv_sec + count / kBillion;  // far below time_t's limit
        deadline.it_value.tv_nsec = now.tv_nsec + count % kBillion;
        if (deadline.it_value.tv_nsec >= kBillion) {
            deadline.it_value.tv_sec += 1;
            deadline.it_value.tv_nsec -= kBillion;
        }
        if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &deadline, nullptr) != 0) {
            return sleepOnSteadyClock(duration);
        }
        pollfd watched[2] = {{timer_, POLLIN, 0}, {wake_, POLLIN, 0}};
        while (::poll(watched, 2, -1) < 0 && errno == EINTR) {
        }
        if (watched[1].revents != 0) return false;
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t read = ::read(timer_, &expirations, sizeof expirations);
        return true;
    }

private:
    void wakeUp() {
        if (wake_ < 0) return;  // a wait on the steady clock wakes by itself
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }

    // Only when the process is out of file descriptors: the monotonic clock, which stops during a suspend.
    bool sleepOnSteadyClock(nanoseconds duration) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + std::min(duration, nanoseconds(std::int64_t(1) << 62));
        stopped_.wait_until(lock, stop_, deadline, [] { return false; });
        return !stop_.stop_requested();
    }

    std::stop_token stop_;
    int timer_;
    int wake_;
    std::mutex mutex_;
    std::condition_variable_any stopped_;
    std::stop_callback<std::function<void()>> onStop_;  // last: it may call wakeUp() as soon as it is made
};

void runOnce(const RepeatingTask::Work& work, const std::stop_token& stop) {
    currentStop = &stop;
    std::exception_ptr failure;
    try {
        failure = TLVSharedExtensions::failureOf(work());
    } catch (...) {
        failure = std::current_exception();
    }
    currentStop = nullptr;
    if (failure) {
        qWarning("A repeating task's work failed: %s",
                 qUtf8Printable(TLVSharedExtensions::errorOf(failure).localizedDescription()));
    }
}

void repeat(std::stop_token stop, std::optional<nanoseconds> after, nanoseconds interval, RepeatingTask::Work work) {
    Sleeper sleeper(stop);
    // A stop during the first wait only skips to the check below.
    if (after) sleeper.sleepFor(*after);
    while (!stop.stop_requested()) {
        runOnce(work, stop);
        if (stop.stop_requested() || !sleeper.sleepFor(interval)) return;
    }
}

std::uint64_t nanosecondsOf(std::uint64_t count, std::uint64_t factor, const char* unit) {
    std::uint64_t result = 0;
    if (__builtin_mul_overflow(count, factor, &result)) {
        qFatal("%llu %s do not fit in 64 bits of nanoseconds.", static_cast<unsigned long long>(count), unit);
    }
    return result;
}

}  // namespace

RepeatingTask::RepeatingTask(std::optional<std::uint64_t> after, std::uint64_t interval, Priority priority, Work work)
    : RepeatingTask(after ? std::optional(saturatedNanoseconds(*after)) : std::nullopt, saturatedNanoseconds(interval),
                    priority, std::move(work)) {}

RepeatingTask::RepeatingTask(std::optional<nanoseconds> after, nanoseconds interval, Priority, Work work)
    : task_(repeat, after, interval, std::move(work)) {}

RepeatingTask::~RepeatingTask() {
    task_.request_stop();
    task_.detach();
}

bool RepeatingTask::isCancelled() { return currentStop && currentStop->stop_requested(); }

std::uint64_t UInt64::hours(std::uint64_t count) { return nanosecondsOf(count, 3'600'000'000'000, "hours"); }
std::uint64_t UInt64::minutes(std::uint64_t count) { return nanosecondsOf(count, 60'000'000'000, "minutes"); }
std::uint64_t UInt64::seconds(std::uint64_t count) { return nanosecondsOf(count, 1'000'000'000, "seconds"); }
std::uint64_t UInt64::milliseconds(std::uint64_t count) { return nanosecondsOf(count, 1'000'000, "milliseconds"); }
std::uint64_t UInt64::microseconds(std::uint64_t count) { return nanosecondsOf(count, 1'000, "microseconds"); }

}  // namespace TLVSharedModels
