// The channel handler that copies the compressed samples of one reader track to one writer track without
// decoding them. A video track may be retimed: its descriptions are rewritten to the new frame rate while
// the samples stay as they are. All work runs on the channel's own serial queue.
#pragma once

#include <memory>

#include "Frameworks/XQVK/XQVanoFrameRetiming.h"
#include "Vano/Pipeline/XQVanoTrackChannel.h"

class XQVanoChannelPassthrough : public XQVanoTrackChannel {
public:
    // initWithInputTrack:outputTrack:.
    XQVanoChannelPassthrough(XQVKMovieReaderTrackPtr inputTrack, XQVKMovieWriterTrackPtr outputTrack);
    ~XQVanoChannelPassthrough() override;

    // Output frame-rate code for retiming a video track; 0 keeps the source rate. Set before start.
    uint32_t framerateAdjustment() const { return framerateAdjustment_; }
    void setFramerateAdjustment(uint32_t framerate) { framerateAdjustment_ = framerate; }

    void cancel() override;
    // Ends the channel once: finishes the output track and calls the completion with the error, if any.
    // Any thread.
    void sendTearDown(const Platform::ErrorRef& error);

private:
    void processSamples() override;

    std::atomic<uint32_t> framerateAdjustment_{0};
    // On the queue only.
    bool hasBeenTornDown_ = false;
    std::unique_ptr<XQVanoFrameRetiming> retimer_;
};
