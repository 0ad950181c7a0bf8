/*
 * Runs a pull loop as a chain of blocks on one serial queue, each pass queuing or awaiting the
 * next. Pausing and finishing are atomic flags read at the start of a pass, while loop and wait
 * numbers belong to the queue and need no lock. Those numbers let blocks that were overtaken
 * recognise themselves and do nothing.
 */
#include "Vano/Pipeline/XQVanoTrackChannel.h"

// The queue's label calls description(), which reads className_, so className_ must stay declared
// before serializationQueue_.
XQVanoTrackChannel::XQVanoTrackChannel(const char* className, XQVKMovieReaderTrackPtr inputTrack,
                                       XQVKMovieWriterTrackPtr outputTrack)
    : inputTrack_(std::move(inputTrack)),
      outputTrack_(std::move(outputTrack)),
      className_(className),
      serializationQueue_(Platform::DispatchQueue::serial(XQVanoSerializationQueueLabel(description()),
                                                          Platform::QualityOfService::userInitiated)) {}

XQVanoTrackChannel::~XQVanoTrackChannel() = default;

QString XQVanoTrackChannel::description() const { return XQVanoObjectDescription(className_, this); }

void XQVanoTrackChannel::prerollConversion() { inputTrack_->seekToTime(kCMTimeZero); }

void XQVanoTrackChannel::startWithCompletionHandler(CompletionHandler completionHandler) {
    setCompletionHandler(std::move(completionHandler));
    serializationQueue_->async([self = shared_from_this()] { self->startLoop(); });
}

void XQVanoTrackChannel::pause() { paused_ = true; }

void XQVanoTrackChannel::resume() {
    if (!paused_ || finished_) return;
    serializationQueue_->async([self = shared_from_this()] {
        // Two resumes may both queue this block; the exchange lets only the first start a loop.
        if (self->paused_.exchange(false)) self->startLoop();
    });
}

void XQVanoTrackChannel::startLoop() {
    wait_.reset();
    runPass(++loop_);
}

void XQVanoTrackChannel::runPass(unsigned loop) {
    // If loop 1 is paused with a pass queued and resume starts loop 2, the old pass arrives with 1
    // and stops here.
    if (loop != loop_ || finished_ || paused_) return;
    processSamples();
}

void XQVanoTrackChannel::continueLoop(std::optional<std::chrono::milliseconds> delay) {
    auto next = [self = shared_from_this(), loop = loop_] { self->runPass(loop); };
    if (delay) {
        serializationQueue_->after(*delay, std::move(next));
    } else {
        serializationQueue_->async(std::move(next));
    }
}

bool XQVanoTrackChannel::waitsForWriter() {
    if (!outputTrack_ || outputTrack_->isReadyForMoreSamples()) return false;
    continueLoop(kXQVanoWriterRetry);
    return true;
}

void XQVanoTrackChannel::waitForWake(std::chrono::milliseconds timeout) {
    const unsigned number = ++waits_;
    wait_ = Wait{number, loop_};
    serializationQueue_->after(timeout, [self = shared_from_this(), number] { self->endWait(number); });
}

void XQVanoTrackChannel::wake() {
    if (wait_) endWait(wait_->number);
}

void XQVanoTrackChannel::endWait(unsigned wait) {
    // A timer outlives a wait that was woken early: timer 3 firing during wait 4 must not end it.
    if (!wait_ || wait_->number != wait) return;
    const unsigned loop = wait_->loop;
    // Cleared before the pass, which may begin a new wait.
    wait_.reset();
    runPass(loop);
}
