// The kit's audio engine: the ring buffer and stream checks, decoding to float planes at another rate, and
// encoding to linear PCM and AAC written through the kit's writer, checked with ffprobe and by measuring the
// sine in what ffmpeg decodes of the result.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "Frameworks/XQVK/XQVKAudioConverter.h"
#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/support/AudioMeasure.h"

namespace {

// One buffer per channel with one channel in each, at four bytes per float frame: 600 frames take
// 2400 bytes in every plane.
std::unique_ptr<CABufferList> planesOf(uint32_t channels, uint32_t frames) {
    return CABufferList::allocate(QStringLiteral("test"), channels, 1, frames * 4);
}

// `frames` frames of a sine at `frequency` in every plane, starting at frame `first`.
void fillSine(CABufferList& list, uint32_t frames, double frequency, double rate, int64_t first) {
    // The phase follows from the absolute frame number, so blocks filled one after another join
    // without a jump. The peak is 0.5, which the level checks below rely on. The byte size is set
    // to what was filled, since the last block can be shorter than the buffer.
    for (uint32_t plane = 0; plane < list.numberBuffers(); ++plane) {
        for (uint32_t frame = 0; frame < frames; ++frame)
            list.plane(plane)[frame] = float(0.5 * std::sin(2 * M_PI * frequency * double(first + frame) / rate));
        list.buffer(plane).mDataByteSize = frames * 4;
    }
}

// AAC packets hold 1024 frames each. The count is set both in the stream description and on the
// object around it.
XQVKAudioDescriptionPtr aacOutput(uint32_t channels) {
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mFormatID = kAudioFormatMPEG4AAC;
    asbd.mFramesPerPacket = 1024;
    asbd.mChannelsPerFrame = channels;
    auto description = std::make_shared<XQVKAudioDescription>();
    description->setAsbd(asbd);
    description->setFramesPerPacket(1024);
    return description;
}

// Encodes `seconds` of a 440 Hz sine at `inputRate` in blocks and writes it to a new movie; returns whether
// the movie was finished.
bool writeSine(const QString& path, int32_t type, const XQVKAudioDescriptionPtr& format, double inputRate,
               double seconds, uint32_t bitRate = 0) {
    const uint32_t channels = format->channelCount();
    Platform::ErrorRef error;
    // The encoder takes float planes at the input rate and delivers in the given format, so a
    // differing rate makes it resample on the way.
    auto encoder = XQVKAudioConverter::newEncoder(CAStreamBasicDescription::canonicalFloatPlanar(inputRate, channels),
                                                  *format, bitRate, &error);
    EXPECT_TRUE(encoder) << (error ? error->localizedDescription().toStdString() : "");
    if (!encoder) return false;
    // The cookie goes into a copy, which leaves the caller's format as it was.
    auto description = format->audioCopy();
    // An esds atom begins with four bytes of version and flags, here zero, and the cookie follows
    // them. An encoder without a cookie gets no atom.
    if (const QByteArray cookie = encoder->magicCookie(); !cookie.isEmpty()) {
        QVariantMap atoms;
        atoms.insert(QStringLiteral("esds"), QByteArray(4, '\0') + cookie);
        description->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
    }
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(type, path, &error);
    EXPECT_TRUE(writer);
    if (!writer) return false;
    auto track = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    int64_t pts = 0;
    // Times are counted in output frames at 48000 per second, whatever the input rate. AAC packets
    // therefore start at 0, 1024, 2048 and so on, and the clock moves only after a packet has been
    // written.
    auto write = [&](const std::vector<XQVKAudioPacket>& packets) {
        for (const auto& packet : packets) {
            auto sample = std::make_shared<XQVKSampleData>(packet.bytes);
            auto timing = description->audioCopy();
            timing->setTimeScale(48000);
            timing->setPts(pts);
            timing->setDts(pts);
            timing->setSampleDuration(packet.frames);
            if (!track->writeSampleDescription(sample, timing)) return false;
            pts += packet.frames;
        }
        return true;
    };
    const uint32_t block = 4096;
    auto planes = planesOf(channels, block);
    // One second at 44100 is ten blocks of 4096 frames and a last one of 3140.
    const int64_t total = int64_t(seconds * inputRate);
    for (int64_t first = 0; first < total; first += block) {
        const uint32_t frames = uint32_t(std::min<int64_t>(block, total - first));
        fillSine(*planes, frames, 440, inputRate, first);
        std::vector<const float*> pointers;
        for (uint32_t plane = 0; plane < channels; ++plane) pointers.push_back(planes->plane(plane));
        std::vector<XQVKAudioPacket> packets;
        QString reason;
        EXPECT_TRUE(encoder->encode(pointers.data(), frames, &packets, &reason)) << reason.toStdString();
        if (!write(packets)) return false;
    }
    std::vector<XQVKAudioPacket> packets;
    // A null pointer with no frames tells the encoder that the input has ended, and it hands out
    // what it still holds. 48000 frames are 46.875 AAC packets, so without this call the end of
    // the sine would be missing.
    EXPECT_TRUE(encoder->encode(nullptr, 0, &packets, nullptr));
    if (!write(packets)) return false;
    // The track is finished before the movie that contains it.
    track->finishWriting();
    return writer->finishMovie();
}

}  // namespace

TEST(AudioUtilities, RingBufferHandsOutFramesByAbsoluteNumberAndRefusesWhatItNoLongerHolds) {
    CARingBuffer ring;
    // Two channels, four bytes per frame and room for 1000 frames. Store and fetch return 0 on
    // success.
    ring.allocate(2, 4, 1000);
    auto in = planesOf(2, 600);
    fillSine(*in, 600, 100, 48000, 0);
    ASSERT_EQ(ring.store(*in, 600, 0), 0);
    fillSine(*in, 600, 100, 48000, 600);
    ASSERT_EQ(ring.store(*in, 600, 600), 0);  // wraps: frames 200..1199 are held
    auto out = planesOf(2, 600);
    // Frames 800 to 1099 lie on both sides of the wrap at 1000, so the fetch has to join two
    // pieces. 300 frames of four bytes make the 1200 bytes checked next.
    EXPECT_EQ(ring.fetch(*out, 300, 800), 0);
    EXPECT_EQ(out->buffer(1).mDataByteSize, 1200u);
    EXPECT_FLOAT_EQ(out->plane(1)[0], float(0.5 * std::sin(2 * M_PI * 100 * 800 / 48000.0)));
    EXPECT_NE(ring.fetch(*out, 100, 100), 0);   // dropped already
    EXPECT_NE(ring.fetch(*out, 100, 1150), 0);  // not stored yet
    EXPECT_EQ(ring.fetch(*out, 0, 5000), 0);    // nothing asked: every plane says 0 bytes
    EXPECT_EQ(out->buffer(0).mDataByteSize, 0u);
    // The refused store must leave the ring untouched: frame 800 is read again below, and the next
    // store goes on from 1200.
    EXPECT_NE(ring.store(*in, 1001, 1200), 0);  // more than it can hold

    // Made larger, it keeps what it held (wrapped around its old end) and takes what did not fit before.
    ring.reserve(2500);
    EXPECT_EQ(ring.capacityFrames(), 2500u);
    EXPECT_EQ(ring.fetch(*out, 300, 800), 0);
    EXPECT_FLOAT_EQ(out->plane(1)[0], float(0.5 * std::sin(2 * M_PI * 100 * 800 / 48000.0)));
    EXPECT_FLOAT_EQ(out->plane(0)[299], float(0.5 * std::sin(2 * M_PI * 100 * 1099 / 48000.0)));
    auto more = planesOf(2, 1300);
    fillSine(*more, 1300, 100, 48000, 1200);
    // Frames 1200 to 2499 join the held 200 to 1199. That makes 2300 frames, which fit in 2500, so
    // none of the old ones is dropped.
    ASSERT_EQ(ring.store(*more, 1300, 1200), 0);
    auto all = planesOf(2, 2300);
    ASSERT_EQ(ring.fetch(*all, 2300, 200), 0);
    // These are absolute frames 200, 1199, 1200 and 2499: both ends, and both sides of the seam
    // between the old data and the new.
    for (int frame : {0, 999, 1000, 2299})
        EXPECT_FLOAT_EQ(all->plane(0)[frame], float(0.5 * std::sin(2 * M_PI * 100 * (200 + frame) / 48000.0)));
}

TEST(AudioUtilities, DescriptionsWithoutChannelsRateOrAMatchingLayoutAreRefused) {
    const struct {
        const char* what;
        double rate;
        uint32_t channels;
        AudioChannelLayoutTag layout;
    } cases[] = {
        {"no channels", 48000, 0, 0},
        {"no sample rate", 0, 2, 0},
        {"layout of another count", 48000, 2, kAudioChannelLayoutTag_MPEG_5_1_A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an ordinary PCM description and then puts in the case's rate, channels and
        // layout. In the last case the layout names six channels where the format has two.
        auto output = KitTest::pcmOutput(c.channels, 24);
        AudioStreamBasicDescription asbd = output->asbd();
        asbd.mSampleRate = c.rate;
        output->setAsbd(asbd);
        output->setChannelLayoutTag(c.layout);
        Platform::ErrorRef error;
        EXPECT_FALSE(XQVKAudioConverter::newEncoder(CAStreamBasicDescription::canonicalFloatPlanar(c.rate, c.channels),
                                                    *output, 0, &error));
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->localizedDescription().isEmpty());
        // Cleared so that the last check sees an error from newDecoder and not the one left by
        // newEncoder.
        error.reset();
        // The same description now serves as the source. The output rate is fixed at 48000, so in
        // the case without a rate only the source lacks one.
        EXPECT_FALSE(XQVKAudioConverter::newDecoder(
            *output, CAStreamBasicDescription::canonicalFloatPlanar(48000, c.channels), &error));
        EXPECT_TRUE(error);
    }
    EXPECT_TRUE(XQVKAudioConverter::canDecodeFormat(kAudioFormatAC3));
    EXPECT_TRUE(XQVKAudioConverter::canDecodeFormat(kAudioFormatMPEG4AAC));
    EXPECT_TRUE(XQVKAudioConverter::canEncodeFormat(kAudioFormatMPEG4AAC));
    EXPECT_TRUE(XQVKAudioConverter::loadAndValidateCodecsFromBundle().isEmpty());
}

TEST(AudioUtilities, ChannelMapperMixesFivePointOneDownToStereo) {
    const auto source = CAStreamBasicDescription::canonicalFloatPlanar(48000, 6);
    CAChannelMapper mapper(source, source.withChannels(2),
                           CAAudioChannelLayout::fromTag(kAudioChannelLayoutTag_MPEG_5_1_A),
                           CAAudioChannelLayout::fromTag(kAudioChannelLayoutTag_Stereo));
    // The mixer is opened first, then given its downmix volumes, and only then asked to mix.
    ASSERT_EQ(mapper.openMixer(48000), 0);
    ASSERT_EQ(mapper.configureMixerForDownmix(), 0);
    // Left takes front left, not front right; the centre reaches both sides; the LFE neither.
    EXPECT_GT(mapper.volume(0, 0), 0.0f);
    EXPECT_EQ(mapper.volume(1, 0), 0.0f);
    EXPECT_GT(mapper.volume(2, 0), 0.0f);
    EXPECT_FLOAT_EQ(mapper.volume(2, 0), mapper.volume(2, 1));
    EXPECT_EQ(mapper.volume(3, 0), 0.0f);
    auto in = planesOf(6, 1024);
    fillSine(*in, 1024, 440, 48000, 0);
    auto out = planesOf(2, 1024);
    std::vector<const float*> planes;
    std::vector<uint32_t> rows;
    for (uint32_t index = 0; index < 6; ++index) {
        planes.push_back(in->plane(index));
        // Row numbers run alongside the planes, so each plane keeps its own number as input.
        rows.push_back(index);
    }
    ASSERT_EQ(mapper.mix(planes, rows, *out, 1024), 0);
    EXPECT_EQ(out->buffer(0).mDataByteSize, 4096u);
    float peak = 0;
    for (uint32_t frame = 0; frame < 1024; ++frame) peak = std::max(peak, std::fabs(out->plane(0)[frame]));
    EXPECT_GT(peak, 0.2f);
    // All six inputs carry the same sine in phase, so their volumes simply add up. The peak stays
    // within 0.5 only if those reaching the left side sum to no more than 1; the small allowance
    // is for float rounding.
    EXPECT_LE(peak, 0.5f + 1e-5f);  // normalised: never louder than its loudest input
}

TEST(AudioConverter, EncodesPCMAndAACThatFFprobeReadsWithTheSineIntact) {
    QTemporaryDir folder;
    const struct {
        const char* name;
        int32_t type;
        XQVKAudioDescriptionPtr format;
        double inputRate;
        const char* codecName;
        uint32_t bitRate;
    } cases[] = {
        {"pcm16.mov", 0, KitTest::pcmOutput(2, 16), 48000, "pcm_s16le", 0},
        {"pcm24.mov", 0, KitTest::pcmOutput(2, 24), 48000, "pcm_s24le", 0},
        {"pcm32.mov", 0, KitTest::pcmOutput(1, 32), 48000, "pcm_s32le", 0},
        {"resampled.mov", 0, KitTest::pcmOutput(2, 24), 44100, "pcm_s24le", 0},
        {"aac.mp4", 3, aacOutput(2), 48000, "aac", 256000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(c.name);
        ASSERT_TRUE(writeSine(path, c.type, c.format, c.inputRate, 1.0, c.bitRate));
        const TestSupport::ProbeResult probe = TestSupport::probe(path);
        ASSERT_TRUE(probe.ok) << probe.error.toStdString();
        const auto audio = probe.first(QStringLiteral("audio"));
        ASSERT_TRUE(audio);
        EXPECT_EQ(audio->codecName, c.codecName);
        EXPECT_EQ(audio->sampleRate, 48000);
        EXPECT_EQ(audio->channels, int(c.format->channelCount()));
        // The allowance of 0.05 s is 2400 frames, a little more than two AAC packets, which leaves
        // room for padding at the ends.
        EXPECT_NEAR(audio->duration, 1.0, 0.05);
        // Only the AAC case asks for a bit rate. A quarter either way accepts 192000 to 320000, as
        // one second is too short to settle on the target.
        if (c.bitRate) {
            EXPECT_NEAR(double(audio->bitRate), double(c.bitRate), c.bitRate * 0.25);
        }
        const std::vector<float> decoded = TestSupport::decodedChannel(path);
        // Catches a wrong rate that the header would not show: 44100 Hz samples merely labelled
        // 48000 would measure about 479 Hz.
        EXPECT_NEAR(TestSupport::sineFrequency(decoded, 48000), 440.0, 1.0);
        EXPECT_NEAR(TestSupport::peakLevel(decoded), 0.5, 0.05);
    }
}

TEST(AudioConverter, DecodesACompressedTrackToFloatPlanesAtTheCanonicalRate) {
    TestSupport::ClipSpec spec;
    spec.videoCodec = QString();
    spec.frames = 25;  // one second
    spec.audioCodec = QStringLiteral("aac");
    // Differs from the 48000 asked of the decoder, so this test covers resampling as well as
    // decoding.
    spec.sampleRate = 44100;
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    const auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(path));
    ASSERT_TRUE(reader);
    const auto track = reader->findTrackOfType(kXQVKMediaTypeSound);
    ASSERT_TRUE(track);
    // The track returns the general description type; the decoder needs the audio one.
    const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
    ASSERT_TRUE(description);
    Platform::ErrorRef error;
    auto decoder =
        XQVKAudioConverter::newDecoder(*description, CAStreamBasicDescription::canonicalFloatPlanar(48000, 2), &error);
    ASSERT_TRUE(decoder) << error->localizedDescription().toStdString();
    // Kept outside the loop because each decode call adds its frames to the planes. The total is
    // checked at the end.
    std::vector<std::vector<float>> planes;
    while (true) {
        auto [sample, sampleDescription] = track->retrieveNextSample();
        if (!sample) break;
        QString reason;
        ASSERT_TRUE(decoder->decode(sample->bytes(), &planes, &reason)) << reason.toStdString();
    }
    // Fetches what the decoder still holds once the last sample has gone in.
    ASSERT_TRUE(decoder->drainDecoder(&planes, nullptr));
    ASSERT_EQ(planes.size(), 2u);
    // One second, give or take the encoder's priming and last packet.
    EXPECT_NEAR(double(planes[0].size()), 48000.0, 2 * 1024 * 48000.0 / 44100);
    EXPECT_NEAR(TestSupport::sineFrequency(planes[1], 48000), 440.0, 1.0);
}
