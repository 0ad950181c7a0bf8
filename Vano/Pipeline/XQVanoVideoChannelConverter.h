// The channel handler that re-encodes the first video track of a clip: it pulls compressed samples from a
// reader track, sends them through its transcode client and writes the encoded samples it gets back to a
// writer track. It keeps only a few samples waiting for the decoder (so a pause or a cancel has little to
// stop), stops silently when a decode failure may be cured by FFmpeg decoding (so the file converter
// converts again), and reports progress. All its work, the transcode client's callbacks included, runs on
// its own serial queue.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "Vano/Pipeline/XQVanoTrackChannel.h"
#include "Vano/Pipeline/XQVanoTranscodeClient.h"

class XQVanoVideoChannelConverter : public XQVanoTrackChannel, public XQVKTranscodeClientDelegate {
public:
    // How long a throttled channel waits for its transcoder to return anything before it gives up.
    static constexpr std::chrono::milliseconds defaultStallTimeout{60000};

    // initWithInputTrack:outputTrack:.
    XQVanoVideoChannelConverter(XQVKMovieReaderTrackPtr inputTrack, XQVKMovieWriterTrackPtr outputTrack);
    ~XQVanoVideoChannelConverter() override;

    // Makes this channel the client's delegate, called on the channel's queue. Set before start.
    void setTranscoder(const XQVanoTranscodeClientPtr& transcoder);
    XQVanoTranscodeClientPtr transcoder() const;
    // Output frame-rate code (0: none). Kept for the file converter; the client retimes from its settings.
    uint32_t framerateAdjustment() const { return framerateAdjustment_; }
    void setFramerateAdjustment(uint32_t framerate) { framerateAdjustment_ = framerate; }
    void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }

    // Also hold and release the transcoder's work in flight, a flush under way included. Any thread.
    void pause() override;
    void resume() override;
    // Stops at once: nothing more is sent, what is in flight is dropped and nothing more is written; the
    // channel then ends without an error. Any thread.
    void cancel() override;

    // Stops pulling and lets the transcoder flush; the completion follows its final frame. The first error
    // given is the one the channel ends with. Any thread.
    void sendTearDown(const Platform::ErrorRef& error);

    // The transcode client's results.
    void returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                const XQVKVideoDescriptionPtr& format) override;
    void finalFrameTranscoded() override;
    void returnedError(const Platform::ErrorRef& error) override;
    void sampleTakenForTranscode() override;

private:
    void processSamples() override;
    // Null while the channel is being released: the client's calls do not keep it alive.
    std::shared_ptr<XQVanoVideoChannelConverter> strongSelf();
    uint32_t inFlightLimit() const;
    void runFinalFrameStep();
    void keepError(const Platform::ErrorRef& error);
    Platform::ErrorRef errToReturnPostTranscode() const;

    std::atomic<uint32_t> framerateAdjustment_{0};
    std::atomic<bool> cancelled_{false};
    std::chrono::milliseconds stallTimeout_ = defaultStallTimeout;
    XQVanoTranscodeClientPtr transcoder_;
    mutable std::mutex errorMutex_;
    Platform::ErrorRef errToReturnPostTranscode_;
    // On the queue only.
    bool backendFinished_ = false;
    uint32_t numberOfSamplesSent_ = 0;
    uint32_t numberOfSamplesReceived_ = 0;
    // Samples the decoder has begun; the rest of those sent wait for it.
    uint32_t numberOfSamplesTaken_ = 0;
    uint32_t throttleCount_ = 0;
    FourCharCode inputCodec_ = 0;
    // When the transcoder last showed life while the channel was throttled, and when the channel last found
    // itself throttled.
    std::chrono::steady_clock::time_point lastSignOfLife_;
    std::chrono::steady_clock::time_point lastThrottledPass_;
};
