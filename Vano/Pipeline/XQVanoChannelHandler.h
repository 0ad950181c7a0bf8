// The one interface through which a file converter drives each of its output channels (video, passthrough,
// audio) without asking which kind it holds. A concrete handler is made over one reader track and one writer
// track, prerolled before any handler starts, started once, and ends by calling its completion handler
// exactly once: without an error when its track is done, with one when it failed or was told to stop. Its
// work runs on its own serial queue; pause, resume and cancel may arrive from the converter's queue meanwhile.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Error.h"

// How long a handler whose writer track is not ready for more samples waits before it asks again.
inline constexpr std::chrono::milliseconds kXQVanoWriterRetry{10};

// How the pipeline names an object in its log lines: "<ClassName: 0x…>".
QString XQVanoObjectDescription(const char* className, const void* object);
// The label of an object's own serial queue: its description followed by " serialization queue".
QString XQVanoSerializationQueueLabel(const QString& description);

class XQVanoChannelHandler {
public:
    using CompletionHandler = std::function<void(Platform::ErrorRef error)>;
    // Seconds of media written so far.
    using ProgressHandler = std::function<void(float seconds)>;

    virtual ~XQVanoChannelHandler() = default;

    // The handler as log lines name it.
    virtual QString description() const { return XQVanoObjectDescription("XQVanoChannelHandler", this); }

    // Seeking and decoder and encoder set-up, before any handler of the conversion starts.
    virtual void prerollConversion() = 0;
    // Keeps the closure as completionHandler, starts moving samples and returns at once.
    virtual void startWithCompletionHandler(CompletionHandler completionHandler) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // A cancelled handler ends through its completion handler.
    virtual void cancel() = 0;

    ProgressHandler progressHandler() const;
    void setProgressHandler(ProgressHandler handler);
    CompletionHandler completionHandler() const;
    void setCompletionHandler(CompletionHandler handler);

protected:
    // Calls the completion handler the first time only, so a handler that both fails and is cancelled still
    // ends once.
    void callCompletionHandler(const Platform::ErrorRef& error);

private:
    mutable std::mutex mutex_;
    ProgressHandler progressHandler_;
    CompletionHandler completionHandler_;
    bool completed_ = false;
};

using XQVanoChannelHandlerPtr = std::shared_ptr<XQVanoChannelHandler>;
