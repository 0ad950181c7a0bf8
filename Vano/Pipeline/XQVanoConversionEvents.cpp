#include "Vano/Pipeline/XQVanoConversionEvents.h"

#include <mutex>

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

}  // namespace

void XQVanoTriggerFileConversionCompleted(const QVariantMap& info, XQVanoConversionEventCompletion completion) {
    XQVanoConversionEventSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = installedSink;
    }
    if (!completion) completion = [] {};
    // The caller never waits for handlers: they run, like the completion, on a work queue.
    Platform::DispatchQueue::global()->async(
        [sink = std::move(sink), info, completion = std::move(completion)] { sink(info, completion); });
}

XQVanoConversionEventSink XQVanoSetFileConversionCompletedSink(XQVanoConversionEventSink sink) {
    std::lock_guard lock(sinkMutex);
    if (!sink) sink = raiseThroughListener;
    std::swap(installedSink, sink);
    return sink;
}
