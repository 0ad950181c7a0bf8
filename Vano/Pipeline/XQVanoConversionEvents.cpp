#include "Vano/Pipeline/XQVanoConversionEvents.h"

#include <mutex>
#include <vector>

#include "Platform/Dispatch.h"
#include "ZEVEventScripting/AppEvent.h"

namespace {

// The application's event listener: the scripts and other handlers registered for the event run in order.
void raiseThroughListener(const QVariantMap& info, XQVanoConversionEventCompletion completion) {
    EventListenerForKern::triggerWithEventInfoCompletionHandler(AppEventForKern::vlrFileConversionCompleted(), info,
                                                                std::move(completion));
}

std::mutex sinkMutex;
XQVanoConversionEventSink installedSink = raiseThroughListener;

// The events raised and not yet handled, and who waits for there to be none. Never destroyed: events may still
// be handled on a work queue while the process ends.
struct EventsUnderWay {
    std::mutex mutex;
    int count = 0;
    std::vector<std::function<void()>> waiting;
};

EventsUnderWay& eventsUnderWay() {
    static auto* events = new EventsUnderWay;
    return *events;
}

void eventHandled() {
    std::vector<std::function<void()>> waiting;
    {
        EventsUnderWay& events = eventsUnderWay();
        std::lock_guard lock(events.mutex);
        if (--events.count > 0) return;
        waiting.swap(events.waiting);
    }
    for (const auto& handled : waiting) handled();
}

}  // namespace

void XQVanoTriggerFileConversionCompleted(const QVariantMap& info, XQVanoConversionEventCompletion completion) {
    XQVanoConversionEventSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = installedSink;
    }
    {
        EventsUnderWay& events = eventsUnderWay();
        std::lock_guard lock(events.mutex);
        ++events.count;
    }
    // The event is handled once the sink calls its completion, whatever the caller's completion does.
    auto done = [completion = std::move(completion), once = std::make_shared<std::once_flag>()] {
        std::call_once(*once, [&] {
            if (completion) completion();
            eventHandled();
        });
    };
    // The caller never waits for handlers: they run, like the completion, on a work queue.
    Platform::DispatchQueue::global()->async(
        [sink = std::move(sink), info, done = std::move(done)] { sink(info, done); });
}

void XQVanoWhenFileConversionEventsHandled(std::function<void()> handled) {
    if (!handled) return;
    {
        EventsUnderWay& events = eventsUnderWay();
        std::lock_guard lock(events.mutex);
        if (events.count > 0) {
            events.waiting.push_back(std::move(handled));
            return;
        }
    }
    handled();
}

XQVanoConversionEventSink XQVanoSetFileConversionCompletedSink(XQVanoConversionEventSink sink) {
    std::lock_guard lock(sinkMutex);
    if (!sink) sink = raiseThroughListener;
    std::swap(installedSink, sink);
    return sink;
}
