// In-memory readers and writers for the frame pump and the thumbnail generator: tracks that hand out prepared
// samples (camera RAW among them, which no real file here decodes), a multiplexed reader driven by a script, and
// writers that note every call in one journal shared by the fakes of a test.
#pragma once

#include <QByteArray>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PellixKit/Media/PLXImagePixel.h"
#include "PellixKit/Media/PLXMovieWriter.h"

namespace PellixKit::PipelineFakes {

// The calls of one test's fakes, in order.
using Journal = std::shared_ptr<std::vector<std::string>>;
// Handing the same pointer to several fakes puts their calls into one list, so a test can check
// the order between a reader and a writer and not just within each.
inline Journal makeJournal() { return std::make_shared<std::vector<std::string>>(); }
// A null journal is allowed and drops the entry, which lets the fakes that default to nullptr run
// unrecorded.
inline void note(const Journal& journal, std::string entry) {
    if (journal) journal->push_back(std::move(entry));
}

// "y420", "avc1": the four characters of a codec.
inline std::string codeText(PLXCodecFourCC codec) {
    // The first character sits in the highest byte: 0x61766331 gives 'a', 'v', 'c', '1'. Each cast
    // to char keeps the low 8 bits of the shifted value.
    const std::uint32_t code = rawValue(codec);
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Matrix and range are fixed, so samples made with this differ in transfer and primaries alone.
inline PLXMediaVideoColor color(PLXColorTransfer transfer,
                                PLXColorPrimaries primaries = PLXColorPrimaries::smpteBT2020) {
    return {primaries, transfer, PLXColorMatrix::unknown, PLXColorCodingRange::full};
}

// A float RGBA frame ("RGfA") whose pixel (x, y) is pixel(x, y), shown at `display` (the encoded size when empty).
inline std::shared_ptr<PLXVideoSample> floatFrame(int width, int height, PLXMediaVideoColor colorspace,
                                                  const std::function<RGBA<float>(int, int)>& pixel,
                                                  std::int64_t pts = 0, std::int64_t timeScale = 25,
                                                  QSizeF display = {}) {
    // The buffer may start uninitialized because the loops below fill every pixel. Rows follow
    // each other without padding, matching the row length given in the description.
    QByteArray bytes(width * height * int(sizeof(RGBA<float>)), Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The function is called once for each pixel, left to right within a row and rows in
            // rising y, so even a callback that keeps state gives repeatable pictures.
            const RGBA<float> p = pixel(x, y);
            std::memcpy(bytes.data() + (y * width + x) * sizeof(RGBA<float>), &p, sizeof p);
        }
    // QSizeF::isEmpty is true as soon as one side is zero or less, so a display size of 4 × 0 also
    // falls back to the encoded size. The frame lasts one unit of timeScale, 0.04 s at the default
    // of 25.
    const QSizeF size(width, height);
    return PLXSampleData<PLXVideoMediaDescription>::with(
        bytes, PLXVideoMediaDescription(PLXMediaTimingDescription{pts, pts, 1, timeScale},
                                        PLXCodecFourCC::uncompressedRGBAfloat, size, display.isEmpty() ? size : display,
                                        std::int64_t(width * sizeof(RGBA<float>)), colorspace));
}

// Each sample lasts 1024 units of 1/48000 s, about 21.3 ms, so samples that follow without a gap
// need pts 0, 1024, 2048. The channel index is what tells the streams of a test apart.
inline PLXAudioMediaDescription pcmDescription(std::int64_t channelIndex, std::int64_t pts = 0) {
    return PLXAudioMediaDescription(PLXMediaTimingDescription{pts, pts, 1024, 48000}, 0, 48000, fourCharCode("lpcm"), 0,
                                    4, 1, 4, 2, 16, channelIndex);
}
inline std::shared_ptr<PLXAudioSample> pcmSample(std::int64_t channelIndex, std::int64_t pts = 0) {
    return PLXSampleData<PLXAudioMediaDescription>::withLength(4096, pcmDescription(channelIndex, pts));
}
// The nil sample still has a description, so a receiver can read from the channel index which
// stream it belongs to. Its time stamps stay 0, wherever the stream has got to.
inline std::shared_ptr<PLXAudioSample> endMarker(std::int64_t channelIndex) {
    return PLXSampleNil<PLXAudioMediaDescription>::withDescription(pcmDescription(channelIndex));
}

// A track that hands out its samples in order, then throws `end` (EOF_ by default) at every call; `failure`, when
// set, is thrown instead of the sample of that index.
template <typename Base, typename Sample>
class FakeTrack : public Base {
public:
    using Description = typename Base::MediaDescriptionType;
    // Name, description and samples are fixed here; the duration, the closing error and the
    // failure are public fields that a test sets afterwards.
    FakeTrack(std::string name, Description description, std::vector<std::shared_ptr<Sample>> samples,
              Journal journal = nullptr)
        : name(std::move(name)),
          description(std::move(description)),
          samples(std::move(samples)),
          journal(std::move(journal)) {}

    PLXTime duration() const override { return durationValue; }
    // The time goes into the journal but does not choose the sample: the answer is the first one,
    // and the position of nextSample stays put. A set failure is thrown whatever failAt says,
    // after the call has been noted.
    PLXAnySample sampleAt(const PLXTime& time) override {
        note(journal, name + " sampleAt " + std::to_string(time.asSeconds()));
        if (failure) throw *failure;
        if (samples.empty()) throw PLXMovieReaderError::EOF_;
        return samples.front();
    }
    void stopReading() override {}
    // Starting records the position but does not rewind, so a second start goes on from where
    // nextSample stopped.
    void startReading(std::intptr_t start) override { note(journal, name + " start " + std::to_string(start)); }
    PLXAnySample nextSample() override {
        // The failure is checked before the end and without advancing, so it repeats at every
        // later call. With three samples and failAt 1, the first call returns sample 0 and all
        // others throw. A failAt equal to the number of samples replaces the closing error.
        if (failure && failAt == next) throw *failure;
        if (next >= samples.size()) throw end;
        return samples[next++];
    }
    Description mediaDescription() const override { return description; }

    std::string name;
    Description description;
    std::vector<std::shared_ptr<Sample>> samples;
    Journal journal;
    PLXTime durationValue = PLXTime(1, 1);
    // Another value here makes a track that breaks off with an error after its last sample instead
    // of ending normally.
    PLXMovieReaderError end = PLXMovieReaderError::EOF_;
    std::optional<PLXMovieReaderError> failure;
    // Has no effect until failure is set; left at 0, it makes the very first nextSample throw.
    std::size_t failAt = 0;
    std::size_t next = 0;
};
using FakeVideoTrack = FakeTrack<PLXMovieVideoTrackReader, PLXVideoSample>;
using FakeAudioTrack = FakeTrack<PLXMovieAudioTrackReader, PLXAudioSample>;

// One unit of a multiplexed stream: what the reader hands to the handlers at one call.
using InterleavedStep = std::function<void(const PLXMovieInterleavedTrackReader::VideoHandler&,
                                           const PLXMovieInterleavedTrackReader::AudioHandler&)>;

class FakeInterleavedTrack : public PLXMovieInterleavedTrackReader {
public:
    FakeInterleavedTrack(std::vector<std::shared_ptr<PLXMovieTrackReader>> streams, std::deque<InterleavedStep> steps,
                         Journal journal = nullptr)
        : streams(std::move(streams)), steps(std::move(steps)), journal(std::move(journal)) {}

    PLXTime duration() const override { return durationValue; }
    void startReading(std::intptr_t start) override { note(journal, "interleaved start " + std::to_string(start)); }
    // Each call plays one step, and the step decides how often it calls either handler, including
    // not at all. An empty script throws EOF_ at every call.
    void readNextSamples(const VideoHandler& video, const AudioHandler& audio) override {
        if (steps.empty()) throw PLXMovieReaderError::EOF_;
        // The step is copied and removed before it runs. The copy keeps the function alive after
        // the pop, and a step that throws counts as used, so the next call goes on with the one
        // after it.
        const InterleavedStep step = steps.front();
        steps.pop_front();
        step(video, audio);
    }
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() override { return streams; }

    std::vector<std::shared_ptr<PLXMovieTrackReader>> streams;
    std::deque<InterleavedStep> steps;
    Journal journal;
    // Fixed independently of the script; a test that depends on the length sets it to match its
    // steps.
    PLXTime durationValue = PLXTime(4, 25);
};

class FakeReader : public PLXMovieReaderOf<> {
public:
    explicit FakeReader(std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks, Journal journal = nullptr)
        : trackList(std::move(tracks)), journal(std::move(journal)) {}
    void configure(const PLXMovieReaderContext& context) override {
        // Every context is kept in order, so a test can check both how often the reader was
        // configured and with what.
        contexts.push_back(context);
        note(journal, "configure");
    }
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() const override { return trackList; }
    QUrl url() const override { return {}; }
    // Setting the interleaved field after construction is all that turns this into a multiplexed
    // reader. The same object is returned each time, so the progress through its script is shared
    // by all who ask.
    bool hasInterleavedTrack() const override { return interleaved != nullptr; }
    std::shared_ptr<PLXMovieInterleavedTrackReader> interleavedTrack() override { return interleaved; }

    std::vector<std::shared_ptr<PLXMovieTrackReader>> trackList;
    std::shared_ptr<PLXMovieInterleavedTrackReader> interleaved;
    std::vector<PLXMovieReaderContext> contexts;
    Journal journal;
};

// A reader that also reads metadata: the collection, or the error when one is set; each read counted.
class FakeMetadataReader : public FakeReader, public PLXMovieMetadataReader {
public:
    using FakeReader::FakeReader;
    PLXMetadataCollection readMetadata() override {
        // Counting and noting come before the failure, so a read that throws is still counted and
        // recorded.
        ++reads;
        note(journal, "readMetadata");
        if (readFailure) throw *readFailure;
        return metadata;
    }
    PLXMetadataCollection metadata;
    std::optional<PLXMovieReaderError> readFailure;
    int reads = 0;
};

template <typename Base>
class FakeTrackWriter : public Base {
public:
    FakeTrackWriter(std::string name, Journal journal) : name(std::move(name)), journal(std::move(journal)) {}
    // A set failure is thrown before anything is noted or kept, so a refused sample leaves no
    // trace in the journal. finishTrack does it the other way round and notes the call first.
    void write(const PLXAnySample& sample) override {
        if (failure) throw *failure;
        // A video entry reads like "video1 write y420 320x240", with the sizes cut to whole
        // numbers. A sample that is neither video nor audio is passed over without an entry.
        if (const auto& video = sample.video()) {
            const PLXVideoMediaDescription& d = video->description();
            note(journal, name + " write " + codeText(d.codec()) + " " +
                              std::to_string(std::int64_t(d.encodedSize().width())) + "x" +
                              std::to_string(std::int64_t(d.encodedSize().height())));
            videoSamples.push_back(video);
        } else if (const auto& audio = sample.audio()) {
            note(journal, name + " write audio " + std::to_string(audio->description().channelIndex()));
            // The shared pointer is kept, so the sample outlives the pump and a test can look into
            // it after the run.
            audioSamples.push_back(audio);
        }
    }
    void finishTrack() override {
        note(journal, name + " finishTrack");
        if (finishFailure) throw *finishFailure;
    }

    std::string name;
    Journal journal;
    std::vector<std::shared_ptr<PLXVideoSample>> videoSamples;
    std::vector<std::shared_ptr<PLXAudioSample>> audioSamples;
    std::optional<PLXMovieWriterError> failure;
    std::optional<PLXMovieWriterError> finishFailure;
};
using FakeVideoTrackWriter = FakeTrackWriter<PLXMovieVideoTrackWriter>;
using FakeAudioTrackWriter = FakeTrackWriter<PLXMovieAudioTrackWriter>;

class FakeWriter : public PLXMovieWriterOf<> {
public:
    explicit FakeWriter(Journal journal) : journal(std::move(journal)) {}
    std::vector<std::shared_ptr<PLXMovieTrackWriter>> tracks() const override { return trackList; }
    // Unset and false are recorded differently: the entry reads "writer configure none none" when
    // nothing was asked for and "writer configure false 400000" when fast start was turned down
    // and a rate given.
    void configure(std::optional<bool> fastStart, std::optional<std::int64_t> targetBitrate) override {
        note(journal, "writer configure " + std::string(fastStart ? (*fastStart ? "true" : "false") : "none") + " " +
                          (targetBitrate ? std::to_string(*targetBitrate) : "none"));
    }
    std::shared_ptr<PLXMovieVideoTrackWriter> addVideoTrack(const PLXVideoMediaDescription& d) override {
        // The number is the count of earlier video tracks plus one, so it must be worked out
        // before the description is stored. Video and audio count separately: adding video, audio,
        // video gives video1, audio1, video2.
        const std::string name = "video" + std::to_string(videoDescriptions.size() + 1);
        note(journal, "add " + name + " " + codeText(d.codec()) + " " +
                          std::to_string(std::int64_t(d.encodedSize().width())) + "x" +
                          std::to_string(std::int64_t(d.encodedSize().height())));
        videoDescriptions.push_back(d);
        auto track = std::make_shared<FakeVideoTrackWriter>(name, journal);
        // The same object goes into two lists: this one keeps the fake's type, so a test can set
        // failures or read samples, while trackList holds all tracks in the order they were added.
        videoWriters.push_back(track);
        trackList.push_back(track);
        return track;
    }
    std::shared_ptr<PLXMovieAudioTrackWriter> addAudioTrack(const PLXAudioMediaDescription& d) override {
        const std::string name = "audio" + std::to_string(audioWriters.size() + 1);
        // The description itself is not kept for audio; the channel index in the journal is what
        // remains of it.
        note(journal, "add " + name + " channel " + std::to_string(d.channelIndex()));
        auto track = std::make_shared<FakeAudioTrackWriter>(name, journal);
        audioWriters.push_back(track);
        trackList.push_back(track);
        return track;
    }
    // The entry is made before a set failure is thrown, so a failed finish still shows in the
    // journal.
    void finishWriting() override {
        note(journal, "finishWriting");
        if (finishFailure) throw *finishFailure;
    }

    Journal journal;
    std::vector<std::shared_ptr<PLXMovieTrackWriter>> trackList;
    std::vector<PLXVideoMediaDescription> videoDescriptions;
    std::vector<std::shared_ptr<FakeVideoTrackWriter>> videoWriters;
    std::vector<std::shared_ptr<FakeAudioTrackWriter>> audioWriters;
    std::optional<PLXMovieWriterError> finishFailure;
};

class FakeMetadataWriter : public FakeWriter, public PLXMovieMetadataWriter {
public:
    using FakeWriter::FakeWriter;
    void writeMetadata(const PLXMetadataCollection& metadata) override {
        // The number of items is recorded, not their content: a collection with one item gives
        // "writeMetadata 1".
        note(journal, "writeMetadata " + std::to_string(metadata.metadataItems.size()));
    }
};

}  // namespace PellixKit::PipelineFakes
