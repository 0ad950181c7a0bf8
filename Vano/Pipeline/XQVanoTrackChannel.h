// What the video and passthrough channels share: one reader track in, one writer track out, a serial queue
// of their own, and a pull loop that a pause stops and a resume starts again. A subclass does one pass of the
// loop in processSamples() and queues the next with continueLoop().
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQVanoChannelHandler.h"

class XQVanoTrackChannel : public XQVanoChannelHandler, public std::enable_shared_from_this<XQVanoTrackChannel> {
public:
    ~XQVanoTrackChannel() override;

    QString description() const override;
    // Seeks the input to its start.
    void prerollConversion() override;
    void startWithCompletionHandler(CompletionHandler completionHandler) override;
    // Any thread; the pass under way finishes first.
    void pause() override;
    // Starts the loop again when it is paused and not finished. Any thread.
    void resume() override;

    const Platform::DispatchQueuePtr& serializationQueue() const { return serializationQueue_; }

protected:
    XQVanoTrackChannel(const char* className, XQVKMovieReaderTrackPtr inputTrack, XQVKMovieWriterTrackPtr outputTrack);

    // One pass of the pull loop, on the queue; not called once the channel is finished or paused.
    virtual void processSamples() = 0;
    // Queues the next pass of the loop under way, at once or after the delay. On the queue.
    void continueLoop(std::optional<std::chrono::milliseconds> delay = std::nullopt);
    // True, with the next pass queued a little later, while the writer track is further ahead of the movie's
    // other tracks than the writer interleaves: the pass then hands it nothing, so nothing piles up in front of
    // the file. On the queue.
    bool waitsForWriter();
    // The loop under way waits: its next pass runs at wake() or once the time-out has passed, whichever
    // comes first. On the queue.
    void waitForWake(std::chrono::milliseconds timeout);
    // Runs the next pass of a waiting loop now; does nothing when no loop waits. On the queue.
    void wake();

    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
    const XQVKMovieReaderTrackPtr inputTrack_;
    const XQVKMovieWriterTrackPtr outputTrack_;

private:
    void startLoop();
    // A pass of a loop that a pause has ended since does nothing, so a resume never runs two loops at once.
    void runPass(unsigned loop);
    // Ends the wait with that number, if it is still the one under way, and runs the loop's next pass.
    void endWait(unsigned wait);

    const char* const className_;
    const Platform::DispatchQueuePtr serializationQueue_;
    unsigned loop_ = 0;  // on the queue
    // The wait under way (its number and the loop it holds); on the queue.
    struct Wait {
        unsigned number;
        unsigned loop;
    };
    std::optional<Wait> wait_;
    unsigned waits_ = 0;
};
