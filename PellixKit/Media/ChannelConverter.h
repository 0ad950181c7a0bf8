// Channel converters: each moves the samples of one source channel to its output tracks, one step at a time, and
// says how far it has got. Video frames are post-processed on the way: scaled into the preset's box, given a log
// curve when they are linear camera RAW, and converted to 8-bit Y'CbCr 4:2:0 planar ("y420"). Everything runs on
// the caller's thread; a converter is used by one thread at a time. Each step releases its frame, images and
// samples before it returns, so a bounded number of pictures is in flight however long the clip.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "PellixKit/Media/PLXFittedSize.h"
#include "PellixKit/Media/PLXMovieWriter.h"
#include "PellixKit/Media/TranscodePreset.h"

namespace PellixKit {

class ChannelConverter {
public:
    virtual ~ChannelConverter() = default;

    // Starts reading (each reader once, with 0).
    virtual void start() = 0;
    // processSample(forPreset:): one step. An end of stream (EOF_, nilSample) sets endOfFile and returns; every
    // other error leaves the converter as it was and passes to the caller.
    virtual void processSample(const TranscodePreset& preset) = 0;
    // Finishes the output tracks; the first error stops it.
    virtual void finish() = 0;
    // The fraction done, within 0 and 1; it never decreases.
    virtual double progress() const = 0;
    virtual bool endOfFile() const = 0;
    // How far into the movie this converter's output reaches, in seconds: the end of the last sample it wrote (its
    // presentation time plus its duration), 0 before the first and kept when a sample has no usable time. The file
    // converter steps the one furthest behind, so that the writer's tracks grow together.
    virtual double writtenSeconds() const = 0;

    // postProcessSample(sample:forPreset:sourceTrackDescription:): the frame scaled to the preset's box (see
    // scaledTargetSize), given the S-Log3 curve (Sony RAW tracks) or the PQ curve (ProRes RAW tracks) when its
    // transfer is linear, and copied into "y420". Scaling is skipped when the image's pixels already have the
    // target's size. Throws notSupported for a box no picture fits (see scaledTargetSize) and whatever the image
    // operations throw.
    static std::shared_ptr<PLXVideoSample> postProcessSample(const std::shared_ptr<PLXVideoSample>& sample,
                                                             const TranscodePreset& preset,
                                                             const PLXVideoMediaDescription& sourceTrackDescription);

    // The size a source track's pictures take in the preset's box, as its output track declares it: the box fitted
    // around the track's display size, or its encoded size when the display size has a side that is not above 0.
    // None without a box. Throws notSupported, after logging why, when the box has a side that is not above 0,
    // the base size is empty or the target has a side of 0 or above kPLXMaximumFittedSide.
    static std::optional<PLXPixelSize> scaledTargetSize(const PLXVideoMediaDescription& sourceTrackDescription,
                                                        const TranscodePreset& preset);
};

// What a converter of one track reader to one track writer holds: its state and its two tracks, which it starts
// (startReading(0)) and finishes (finishTrack()).
template <typename ReaderTrack, typename WriterTrack>
class PLXTrackChannelConverter : public ChannelConverter {
public:
    PLXTrackChannelConverter(std::shared_ptr<ReaderTrack> readerTrack, std::shared_ptr<WriterTrack> writerTrack)
        : readerTrack_(std::move(readerTrack)), writerTrack_(std::move(writerTrack)) {}

    double progress() const override { return progress_; }
    virtual void setProgress(double progress) { progress_ = progress; }
    bool endOfFile() const override { return endOfFile_; }
    virtual void setEndOfFile(bool endOfFile) { endOfFile_ = endOfFile; }
    double writtenSeconds() const override { return writtenSeconds_; }
    virtual void setWrittenSeconds(double seconds) { writtenSeconds_ = seconds; }
    void start() override { readerTrack()->startReading(0); }
    void finish() override { writerTrack()->finishTrack(); }
    virtual const std::shared_ptr<ReaderTrack>& readerTrack() const { return readerTrack_; }
    virtual void setReaderTrack(std::shared_ptr<ReaderTrack> track) { readerTrack_ = std::move(track); }
    virtual const std::shared_ptr<WriterTrack>& writerTrack() const { return writerTrack_; }
    virtual void setWriterTrack(std::shared_ptr<WriterTrack> track) { writerTrack_ = std::move(track); }

private:
    double progress_ = 0;
    bool endOfFile_ = false;
    double writtenSeconds_ = 0;
    std::shared_ptr<ReaderTrack> readerTrack_;
    std::shared_ptr<WriterTrack> writerTrack_;
};

// One video track reader to one video track writer.
class VideoChannelConverter : public PLXTrackChannelConverter<PLXMovieVideoTrackReader, PLXMovieVideoTrackWriter> {
public:
    using PLXTrackChannelConverter::PLXTrackChannelConverter;
    void processSample(const TranscodePreset& preset) override;
};

// One audio track reader to one audio track writer; samples pass unchanged, progress stays 0.
class AudioChannelConverter : public PLXTrackChannelConverter<PLXMovieAudioTrackReader, PLXMovieAudioTrackWriter> {
public:
    using PLXTrackChannelConverter::PLXTrackChannelConverter;
    void processSample(const TranscodePreset& preset) override;
};

// One multiplexed reader to an optional video writer and any number of audio writers; audio samples go to the
// writer at their description's channel index.
class InterleavedChannelConverter : public ChannelConverter {
public:
    // The first video track writer of the list feeds the video (later ones are not fed); every audio track writer,
    // in order, takes the audio stream of its index.
    InterleavedChannelConverter(std::shared_ptr<PLXMovieInterleavedTrackReader> readerTrack,
                                const std::vector<std::shared_ptr<PLXMovieTrackWriter>>& writerTracks);

    double progress() const override { return progress_; }
    virtual void setProgress(double progress) { progress_ = progress; }
    bool endOfFile() const override { return endOfFile_; }
    virtual void setEndOfFile(bool endOfFile) { endOfFile_ = endOfFile; }
    // The end of the latest sample written to any of its outputs.
    double writtenSeconds() const override { return writtenSeconds_; }
    virtual void setWrittenSeconds(double seconds) { writtenSeconds_ = seconds; }
    // The description of the stream's video, found by start().
    virtual const std::optional<PLXVideoMediaDescription>& videoDescription() const { return videoDescription_; }
    virtual void setVideoDescription(std::optional<PLXVideoMediaDescription> d) { videoDescription_ = std::move(d); }
    void start() override;
    void finish() override;
    // A step that hands over no video frame keeps the progress it had, unless it completes the stream (1).
    void processSample(const TranscodePreset& preset) override;
    virtual const std::shared_ptr<PLXMovieInterleavedTrackReader>& readerTrack() const { return readerTrack_; }
    virtual void setReaderTrack(std::shared_ptr<PLXMovieInterleavedTrackReader> track) {
        readerTrack_ = std::move(track);
    }
    // The video has ended, or is not written.
    virtual bool videoTrackEOF() const { return videoTrackEOF_; }
    virtual void setVideoTrackEOF(bool eof) { videoTrackEOF_ = eof; }
    // Per audio output, whether its source stream has ended.
    virtual const std::vector<bool>& audioTracksEOF() const { return audioTracksEOF_; }
    virtual void setAudioTracksEOF(std::vector<bool> eof) { audioTracksEOF_ = std::move(eof); }
    virtual const std::shared_ptr<PLXMovieVideoTrackWriter>& writerVideoTrack() const { return writerVideoTrack_; }
    virtual void setWriterVideoTrack(std::shared_ptr<PLXMovieVideoTrackWriter> track) {
        writerVideoTrack_ = std::move(track);
    }
    virtual const std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>>& writerAudioTracks() const {
        return writerAudioTracks_;
    }
    virtual void setWriterAudioTracks(std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>> tracks) {
        writerAudioTracks_ = std::move(tracks);
    }

private:
    double progress_ = 0;
    bool endOfFile_ = false;
    double writtenSeconds_ = 0;
    std::optional<PLXVideoMediaDescription> videoDescription_;
    std::shared_ptr<PLXMovieInterleavedTrackReader> readerTrack_;
    bool videoTrackEOF_ = true;
    std::vector<bool> audioTracksEOF_;
    std::shared_ptr<PLXMovieVideoTrackWriter> writerVideoTrack_;
    std::vector<std::shared_ptr<PLXMovieAudioTrackWriter>> writerAudioTracks_;
};

}  // namespace PellixKit
