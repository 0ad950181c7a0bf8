// The media kit's frame pump: converts a whole movie under a transcode preset, from a movie reader to a movie
// writer, one channel converter per source track (or one for a multiplexed source), with the clip's metadata,
// progress and two log lines. Synchronous on the caller's thread. The application's batch conversion does not use
// it (XQVanoFileConverter is its pipeline); it is the kit's own facility for a simple front end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PellixKit/Media/ChannelConverter.h"

namespace PellixKit {

class FileConverter {
public:
    using ProgressCallback = std::function<void(double)>;

    // init(reader:writer:preset:): configures the writer with the preset's fastStart and targetBitrate, adds one
    // output track per source track (video tracks first; of a multiplexed source's video streams only the first),
    // builds the channel converters and, when the preset scales and scaledReadOptimizations holds, asks the
    // reader to decode at the output size. Does not throw: a box no picture fits is refused by process().
    FileConverter(std::shared_ptr<PLXMovieReader> reader, std::shared_ptr<PLXMovieWriter> writer,
                  TranscodePreset preset);
    virtual ~FileConverter() = default;
    FileConverter(const FileConverter&) = delete;
    FileConverter& operator=(const FileConverter&) = delete;

    // Read by the initialiser only: changing it later has no effect.
    virtual bool scaledReadOptimizations() const { return scaledReadOptimizations_; }
    virtual void setScaledReadOptimizations(bool on) { scaledReadOptimizations_ = on; }
    // Called on the thread that runs process(), with the first converter's progress after each pass and 1.0 at
    // the end.
    virtual const ProgressCallback& progressCallback() const { return progressCallback_; }
    virtual void setProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
    virtual const std::vector<std::shared_ptr<ChannelConverter>>& channelConverters() const {
        return channelConverters_;
    }
    virtual void setChannelConverters(std::vector<std::shared_ptr<ChannelConverter>> converters) {
        channelConverters_ = std::move(converters);
    }

    // Starts every converter, copies the metadata (a read failure is swallowed), steps the converters in time order
    // (the one whose output ends earliest first) until all have reached their end, finishes them and the writer. Throws
    // the first error that is not swallowed, after which nothing is finished: the caller decides about the partial
    // output. Throws notSupported before the first sample when the preset's box fits no picture (the reason logged),
    // and noVideoTrack when the reader has no track to convert. Called once.
    virtual void process();

private:
    void addVideoTrack(const PLXVideoMediaDescription& source, std::optional<QSizeF>& preferredReadSize,
                       std::vector<std::shared_ptr<PLXMovieTrackWriter>>* interleavedWriters,
                       const std::shared_ptr<PLXMovieVideoTrackReader>& trackReader);

    std::shared_ptr<PLXMovieReader> reader_;
    std::shared_ptr<PLXMovieWriter> writer_;
    TranscodePreset preset_;
    bool scaledReadOptimizations_ = true;
    ProgressCallback progressCallback_;
    std::vector<std::shared_ptr<ChannelConverter>> channelConverters_;
    // The preset's box fits no picture of the source: process() refuses to start.
    bool refusedBox_ = false;
};

}  // namespace PellixKit
