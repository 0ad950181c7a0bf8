#include "Vano/Pipeline/XQVanoConversionEvents.h"

#include <mutex>

#include "Platform/Dispatch.h"

namespace {

std::mutex sinkMutex;
XQVanoConversionEventSink installedSink;

}  // namespace

void XQVanoTriggerFileConversionCompleted(const QVariantMap& info, XQVanoConversionEventCompletion completion) {
    XQVanoConversionEventSink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = installedSink;
    }
    if (!completion) completion = [] {};
    // The caller never waits for handlers: they run, like the completion, on a work queue.
    Platform::DispatchQueue::global()->async([sink = std::move(sink), info, completion = std::move(completion)] {
        if (sink) {
            sink(info, completion);
        } else {
            completion();
        }
    });
}

XQVanoConversionEventSink XQVanoSetFileConversionCompletedSink(XQVanoConversionEventSink sink) {
    std::lock_guard lock(sinkMutex);
    std::swap(installedSink, sink);
    return sink;
}
