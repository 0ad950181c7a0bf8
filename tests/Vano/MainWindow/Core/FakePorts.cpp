/*
 * Keeps the work that code under test hands to its ports, and carries it out later inside the
 * test's own calls, on the calling thread. Completions wait in the picker's queue, timer handlers
 * in the clock and blocks under their queue's label. Stored work is taken off its queue, or moved
 * to its next due time, before it is called, so it may safely add more work of the same kind.
 */
#include "FakePorts.h"

#include <algorithm>

namespace FakePorts {

bool FilePicker::answer(const QList<QUrl>& urls) {
    if (requests.empty()) return false;
    Request request = std::move(requests.front());
    requests.pop_front();
    request.completion(urls);
    return true;
}

// Shared by the clock, which holds it weakly, and the Timer handle, which owns it: dropping the
// handle ends the timer just as cancel() does.
struct Clock::TimerState {
    Milliseconds interval;
    QDateTime due;
    std::function<void()> handler;
    bool cancelled = false;
};

class Clock::Timer : public XQVanoTimer {
public:
    explicit Timer(std::shared_ptr<TimerState> state) : state_(std::move(state)) {}
    void cancel() override { state_->cancelled = true; }
    bool isCancelled() const override { return state_->cancelled; }

private:
    std::shared_ptr<TimerState> state_;
};

std::unique_ptr<XQVanoTimer> Clock::scheduleRepeating(Milliseconds interval, std::function<void()> handler) {
    auto state = std::make_shared<TimerState>();
    state->interval = interval;
    state->due = now_.addMSecs(interval.count());
    state->handler = std::move(handler);
    timers_.push_back(state);
    return std::make_unique<Timer>(state);
}

// With an interval of 100 ms, advance(250) fires at 100 and 200, then leaves the time at 250 and
// the next firing at 300. The interval must be above zero, or a running timer would stay due and
// the loop would not end.
void Clock::advance(Milliseconds duration) {
    const QDateTime end = now_.addMSecs(duration.count());
    for (;;) {
        std::shared_ptr<TimerState> next;
        for (const std::weak_ptr<TimerState>& weak : timers_) {
            const auto timer = weak.lock();
            // The strict comparison lets the timer scheduled first win a tie.
            if (timer && !timer->cancelled && timer->due <= end && (!next || timer->due < next->due)) next = timer;
        }
        if (!next) break;
        now_ = next->due;
        next->due = next->due.addMSecs(next->interval.count());
        next->handler();
    }
    now_ = end;
}

int Clock::runningTimers() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(), [](const std::weak_ptr<TimerState>& weak) {
        const auto timer = weak.lock();
        return timer && !timer->cancelled;
    }));
}

namespace {

class Queue : public XQVanoExecutor {
public:
    Queue(Executors& owner, QString label) : owner_(owner), label_(std::move(label)) {}
    QString label() const override { return label_; }
    // Blocks are filed by label, so two queues made with the same label share one line.
    void async(std::function<void()> block) override { owner_.pending[label_].push_back(std::move(block)); }

private:
    Executors& owner_;
    QString label_;
};

}  // namespace

std::shared_ptr<XQVanoExecutor> Executors::queue(const QString& label, bool serial) {
    made_[label] = serial;
    return std::make_shared<Queue>(*this, label);
}

int Executors::run(const QString& label) {
    int ran = 0;
    while (!pending[label].empty()) {
        std::function<void()> block = std::move(pending[label].front());
        pending[label].pop_front();
        block();
        ++ran;
    }
    return ran;
}

qsizetype Executors::waiting(const QString& label) const {
    const auto found = pending.find(label);
    return found == pending.end() ? 0 : static_cast<qsizetype>(found->second.size());
}

std::optional<bool> Executors::madeSerial(const QString& label) const {
    const auto found = made_.find(label);
    if (found == made_.end()) return std::nullopt;
    return found->second;
}

std::optional<int> Executors::madeWidth(const QString& label) const {
    const auto found = widths_.find(label);
    if (found == widths_.end()) return std::nullopt;
    return found->second;
}

bool pressAlertButton(TLVSharedModels::AlertPresenter& alerts, const QString& title) {
    if (!alerts.details()) return false;
    const QList<TLVSharedModels::ButtonAction> buttons = alerts.details()->buttons();
    const auto button = std::find_if(buttons.begin(), buttons.end(),
                                     [&title](const TLVSharedModels::ButtonAction& b) { return b.title() == title; });
    if (button == buttons.end()) return false;
    // The copied button list keeps the action alive once the alert is cleared, and clearing first
    // lets the action show an alert of its own.
    alerts.setDetails(std::nullopt);
    button->action()();
    return true;
}

}  // namespace FakePorts
