// What every movie reader and writer gets from the protocols: the track lists filtered by the associated track
// types, the audio-only and video-only questions, and the error codes.
#include <gtest/gtest.h>

#include "PellixKit/Media/PLXMovieReader.h"
#include "PellixKit/Media/PLXMovieWriter.h"

using namespace PellixKit;

namespace MovieProtocolFakes {

// Neither this description nor the audio one is compared field by field in these tests. They only
// give the fakes something valid to return.
PLXVideoMediaDescription protocolVideoDescription() {
    return PLXVideoMediaDescription({}, PLXCodecFourCC::avc1, QSizeF(16, 16), QSizeF(16, 16), 0,
                                    PLXMediaVideoColor::unknown());
}
// From 48000 on, the values follow the order of Core Audio's stream description. Two channels of
// 16 bits make 4 bytes a frame, with one frame to a packet, so the 4-byte sample in the last test
// is one whole frame.
PLXAudioMediaDescription protocolAudioDescription(std::int64_t channel) {
    return PLXAudioMediaDescription({}, 0, 48000, fourCharCode("lpcm"), 0, 4, 1, 4, 2, 16, channel);
}

// The base is a parameter so that the same stubs serve video, audio and text tracks.
// mediaDescription() is left to the subclasses because its return type differs with the kind of
// track.
template <typename Base>
class FakeTrack : public Base {
public:
    PLXTime duration() const override { return PLXTime(1, 1); }
    PLXAnySample sampleAt(const PLXTime&) override { throw PLXMovieReaderError::notSupported; }
    void stopReading() override {}
    void startReading(std::intptr_t) override {}
    // Acts as a track with no samples: the first read already reports the end.
    PLXAnySample nextSample() override { throw PLXMovieReaderError::EOF_; }
};
class FakeVideoTrack : public FakeTrack<PLXMovieVideoTrackReader> {
public:
    PLXVideoMediaDescription mediaDescription() const override { return protocolVideoDescription(); }
};
class FakeAudioTrack : public FakeTrack<PLXMovieAudioTrackReader> {
public:
    explicit FakeAudioTrack(std::int64_t channel) : channel_(channel) {}
    PLXAudioMediaDescription mediaDescription() const override { return protocolAudioDescription(channel_); }

private:
    std::int64_t channel_;
};
// A video track of another type than the reader's VideoTrackType.
class OtherVideoTrack : public FakeVideoTrack {};
// A third kind: neither video nor audio.
struct TextDescription {
    PLXMediaTimingDescription timing() const { return {}; }
};
// Built on the same track template as the real kinds but with its own description type, so a cast
// to a video or audio track reader fails.
class FakeTextTrack : public FakeTrack<PLXMovieTrackReaderOf<TextDescription>> {
public:
    TextDescription mediaDescription() const override { return {}; }
};

// Video tracks of the reader's own type only; any audio track reader.
class FakeReader : public PLXMovieReaderOf<FakeVideoTrack> {
public:
    // The list is kept as given, null entries and order included, so the tests see what the
    // filters themselves do with it.
    explicit FakeReader(std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks) : tracks_(std::move(tracks)) {}
    void configure(const PLXMovieReaderContext&) override {}
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() const override { return tracks_; }
    QUrl url() const override { return {}; }
    bool hasInterleavedTrack() const override { return false; }
    std::shared_ptr<PLXMovieInterleavedTrackReader> interleavedTrack() override { return nullptr; }

private:
    std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks_;
};

}  // namespace MovieProtocolFakes

using namespace MovieProtocolFakes;

TEST(MovieProtocols, ReaderFiltersTracksByTheAssociatedTypesInTrackOrder) {
    // The video track sits between the two audio tracks, so the audio list is right only if the
    // filter skips over it and keeps the order of tracks().
    auto audio1 = std::make_shared<FakeAudioTrack>(0);
    auto video = std::make_shared<FakeVideoTrack>();
    auto audio2 = std::make_shared<FakeAudioTrack>(1);
    FakeReader reader({audio1, video, audio2});
    // Asserted rather than expected, because the next line indexes the list and would read past
    // its end if it were empty.
    ASSERT_EQ(reader.videoTracks().size(), 1u);
    EXPECT_EQ(reader.videoTracks()[0], video);
    ASSERT_EQ(reader.audioTracks().size(), 2u);
    EXPECT_EQ(reader.audioTracks()[0], audio1);
    EXPECT_EQ(reader.audioTracks()[1], audio2);
    EXPECT_FALSE(reader.isAudioOnlyReader());
    EXPECT_FALSE(reader.isVideoOnlyReader());

    // With no tracks nothing speaks against either answer, so both are true. A true
    // isAudioOnlyReader() is therefore no proof that there is any sound.
    const FakeReader empty({});
    EXPECT_TRUE(empty.isAudioOnlyReader());
    EXPECT_TRUE(empty.isVideoOnlyReader());

    // Tracks of a third kind, and video tracks of another type than the reader's, stay in tracks() only.
    auto text = std::make_shared<FakeTextTrack>();
    auto other = std::make_shared<OtherVideoTrack>();
    FakeReader mixed({text, other, audio1});
    EXPECT_EQ(mixed.tracks().size(), 3u);
    EXPECT_EQ(mixed.videoTracks().size(), 1u);  // OtherVideoTrack is a FakeVideoTrack
    // A null entry is skipped by both filters, and a text track counts for neither question. Both
    // answers stay true although tracks() holds two entries.
    FakeReader strange({text, nullptr});
    EXPECT_TRUE(strange.videoTracks().empty());
    EXPECT_TRUE(strange.audioTracks().empty());
    EXPECT_TRUE(strange.isAudioOnlyReader() && strange.isVideoOnlyReader());
}

// The opposite direction to the mixed reader above: a derived track passes a filter for its base
// class, but a base track does not pass a filter for the derived class.
TEST(MovieProtocols, ReaderOfOtherTrackTypesDropsTheVideoOfTheKitsBaseType) {
    class Reader : public PLXMovieReaderOf<OtherVideoTrack> {
    public:
        std::vector<std::shared_ptr<PLXMovieTrackReader>> all;
        void configure(const PLXMovieReaderContext&) override {}
        std::vector<std::shared_ptr<PLXMovieTrackReader>> tracks() const override { return all; }
        QUrl url() const override { return {}; }
        bool hasInterleavedTrack() const override { return false; }
        std::shared_ptr<PLXMovieInterleavedTrackReader> interleavedTrack() override { return nullptr; }
    } reader;
    // The base-type track comes first, so a filter that let it through would give two tracks, and
    // one that merely took the first would fail the identity check against all[1].
    reader.all = {std::make_shared<FakeVideoTrack>(), std::make_shared<OtherVideoTrack>()};
    ASSERT_EQ(reader.videoTracks().size(), 1u);
    EXPECT_EQ(reader.videoTracks()[0], reader.all[1]);
    EXPECT_TRUE(reader.isVideoOnlyReader());
}

TEST(MovieProtocols, WriterFiltersItsTracks) {
    struct VideoWriter : PLXMovieVideoTrackWriter {
        void write(const PLXAnySample&) override {}
        void finishTrack() override {}
    };
    struct AudioWriter : PLXMovieAudioTrackWriter {
        void write(const PLXAnySample&) override {}
        void finishTrack() override {}
    };
    // The two template arguments are the types the writer's lists are filtered by, in the order
    // video, audio.
    class Writer : public PLXMovieWriterOf<VideoWriter, AudioWriter> {
    public:
        std::vector<std::shared_ptr<PLXMovieTrackWriter>> made;
        std::vector<std::shared_ptr<PLXMovieTrackWriter>> tracks() const override { return made; }
        void configure(std::optional<bool>, std::optional<std::int64_t>) override {}
        // The same shared pointer is stored and returned, which lets the test compare the filtered
        // entry with the returned track by identity.
        std::shared_ptr<PLXMovieVideoTrackWriter> addVideoTrack(const PLXVideoMediaDescription&) override {
            auto track = std::make_shared<VideoWriter>();
            made.push_back(track);
            return track;
        }
        std::shared_ptr<PLXMovieAudioTrackWriter> addAudioTrack(const PLXAudioMediaDescription&) override {
            auto track = std::make_shared<AudioWriter>();
            made.push_back(track);
            return track;
        }
        void finishWriting() override {}
    } writer;
    // The audio track is added first, so the video track is second in tracks() but must be first
    // in videoTracks().
    auto a = writer.addAudioTrack(protocolAudioDescription(0));
    auto v = writer.addVideoTrack(protocolVideoDescription());
    ASSERT_EQ(writer.videoTracks().size(), 1u);
    EXPECT_EQ(writer.videoTracks()[0], v);
    ASSERT_EQ(writer.audioTracks().size(), 1u);
    EXPECT_EQ(writer.audioTracks()[0], a);
}

TEST(MovieProtocols, ErrorCodesContextsAndAnySample) {
    // The numbers are pinned because inserting or reordering enumerators could shift them
    // unnoticed. nilSample has code 3 for reader and writer alike.
    EXPECT_EQ(errorCode(PLXMovieReaderError::wrongClipItemType), 0);
    EXPECT_EQ(errorCode(PLXMovieReaderError::nilSample), 3);
    EXPECT_EQ(errorCode(PLXMovieReaderError::nilReader), 4);
    EXPECT_EQ(errorCode(PLXMovieReaderError::EOF_), 5);
    EXPECT_EQ(errorCode(PLXMovieWriterError::nilSample), 3);
    EXPECT_TRUE(isEndOfStream(PLXMovieReaderError::EOF_));
    // A nil sample counts as the end of the stream just as EOF_ does, while notSupported remains a
    // real error. A loop that stops on isEndOfStream() relies on that difference.
    EXPECT_TRUE(isEndOfStream(PLXMovieReaderError::nilSample));
    EXPECT_FALSE(isEndOfStream(PLXMovieReaderError::notSupported));

    // A default context asks for no particular size or colour but has thumbnailing switched on, so
    // a caller that wants it off must say so.
    const PLXMovieReaderContext context;
    EXPECT_EQ(context.preferedFrameSize, QSizeF(0, 0));
    EXPECT_EQ(context.preferedColorSpace.colorPrimaries, PLXColorPrimaries::unknown);
    EXPECT_EQ(context.preferedColorSpace.codingRange, PLXColorCodingRange::unknown);
    EXPECT_TRUE(context.isThumbnailing);
    const PLXMovieWriterContext writerContext;
    EXPECT_FALSE(writerContext.enableFastStart);
    EXPECT_FALSE(writerContext.compressionTargetBitrate);

    const PLXAnySample none;
    EXPECT_FALSE(none);
    // A sample answers for one kind only: audio() is set and video() is null, so callers can test
    // these to tell which they hold.
    const PLXAnySample audio = PLXSampleData<PLXAudioMediaDescription>::withLength(4, protocolAudioDescription(0));
    EXPECT_TRUE(audio && audio.audio() && !audio.video());
}
