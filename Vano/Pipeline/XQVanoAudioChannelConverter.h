// The channel handler that re-encodes audio: one track input per source track decodes into a canonical
// format (32-bit float, one plane per channel), the planes of all inputs are laid side by side (each input in
// its place on the movie's time line, silence where it has not started or has ended), optionally
// mixed down to stereo or thinned by a drop mask, and one track output per output track encodes and writes
// them. It works one block per turn on its own serial queue and ends once through its completion handler; a
// channel it was told to drop that turns out to hold sound ends it with the silent error, so that the file
// converter runs the file again keeping every channel.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQVanoAudioConverterTrackInput.h"
#include "Vano/Pipeline/XQVanoAudioConverterTrackOutput.h"
#include "Vano/Pipeline/XQVanoChannelHandler.h"

// The media-extension keys of an output format the converter and its outputs read.
inline const QString kXQVanoMixdownAudioKey = QStringLiteral("mixdownAudio");
inline const QString kXQVanoIconikAACBitrateKey = QStringLiteral("iconikAACBitrate");

class XQVanoAudioChannelConverter : public XQVanoChannelHandler,
                                    public std::enable_shared_from_this<XQVanoAudioChannelConverter> {
public:
    // initWithInputTracks:outputTracks:.
    XQVanoAudioChannelConverter(const std::vector<XQVKMovieReaderTrackPtr>& inputTracks,
                                const std::vector<XQVKMovieWriterTrackPtr>& outputTracks);
    // initWithInputTrack:outputTrack:.
    XQVanoAudioChannelConverter(const XQVKMovieReaderTrackPtr& inputTrack, const XQVKMovieWriterTrackPtr& outputTrack);
    ~XQVanoAudioChannelConverter() override;

    QString description() const override;

    // Set before preroll. The format is copied.
    XQVKAudioDescriptionPtr outputFormat() const { return outputFormat_; }
    void setOutputFormat(const XQVKAudioDescriptionPtr& format);
    double audioRetimingScaleFactor() const { return audioRetimingScaleFactor_; }
    void setAudioRetimingScaleFactor(double factor) { audioRetimingScaleFactor_ = factor; }
    // One entry per canonical channel: 1 for a channel to leave out, 0 for one to keep; none for no mask.
    const std::optional<std::vector<int>>& dropChannelHintMask() const { return dropChannelHintMask_; }
    void setDropChannelHintMask(std::optional<std::vector<int>> mask) { dropChannelHintMask_ = std::move(mask); }
    bool stripSilentTracks() const { return stripSilentTracks_; }
    void setStripSilentTracks(bool strip) { stripSilentTracks_ = strip; }

    const std::vector<std::unique_ptr<XQVanoAudioConverterTrackInput>>& inputSources() const { return inputSources_; }
    const std::vector<std::unique_ptr<XQVanoAudioConverterTrackOutput>>& outputDests() const { return outputDests_; }
    const CAStreamBasicDescription& canonicalFormat() const { return canonical_; }
    const CAChannelMapper* channelMapper() const { return channelMapper_.get(); }
    const Platform::DispatchQueuePtr& serializationQueue() const { return serializationQueue_; }

    // Builds the canonical format, the decoders, the optional downmixer, the encoders and the buffers, on
    // the caller's queue. A failure tears the converter down with its error.
    void prerollConversion() override;
    void startWithCompletionHandler(CompletionHandler completionHandler) override;
    void pause() override;
    void resume() override;
    // Tears down without an error.
    void cancel() override;
    // Ends the conversion once: finishes the outputs and calls the completion with the error, if any.
    void sendTearDown(const Platform::ErrorRef& error);
    // Calls the completion closure when there is one and it has not run yet.
    void callCompletionHandlerIfNecessaryWithError(const Platform::ErrorRef& error);

private:
    void processSamples(unsigned loop);
    void scheduleNext(unsigned loop);
    bool writeToOutputs(const CABufferList& list);

    std::vector<std::unique_ptr<XQVanoAudioConverterTrackInput>> inputSources_;
    std::vector<std::unique_ptr<XQVanoAudioConverterTrackOutput>> outputDests_;
    XQVKAudioDescriptionPtr outputFormat_;
    double audioRetimingScaleFactor_ = 0;
    std::optional<std::vector<int>> dropChannelHintMask_;
    bool stripSilentTracks_ = false;
    const Platform::DispatchQueuePtr serializationQueue_;

    // Made at preroll; used on the queue.
    CAStreamBasicDescription canonical_;
    std::unique_ptr<CAChannelMapper> channelMapper_;
    std::unique_ptr<CABufferList> canonicalBuffer_;
    std::unique_ptr<CABufferList> mixDownBuffer_;
    uint32_t maxOutputBufferSize_ = 0;
    int64_t seekPts_ = 0;
    unsigned loop_ = 0;

    std::atomic<bool> finished_{false};
    std::atomic<bool> paused_{false};
    bool hasBeenTornDown_ = false;  // on the queue
    // The error of a tear-down that ran before the completion closure was handed over.
    std::optional<Platform::ErrorRef> pendingCompletion_;
    bool completionCalled_ = false;
    // When the earliest input sample starts, in seconds; the outputs start there.
    double firstPtsSeconds_ = 0;
    // When each input's first sample starts, in seconds (none for an input without samples), and, from
    // preroll, in frames after the earliest; which inputs have run dry.
    std::vector<std::optional<double>> inputStartSeconds_;
    std::vector<int64_t> inputStarts_;
    std::vector<bool> inputsDry_;
};

using XQVanoAudioChannelConverterPtr = std::shared_ptr<XQVanoAudioChannelConverter>;
