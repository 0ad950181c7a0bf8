// A decoded H.264 picture handed to the media kit: read where the decoder put it, kept alive by whoever still uses
// it after the decoder has gone, and its memory passed on as sample data that outlives the sample. AddressSanitizer
// checks every read after the owners went away.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

#include "Frameworks/XQVKTranscode/XQVKPictureLayouts.h"
#include "Frameworks/XQVKTranscode/XQVKVideoDecoder.h"
#include "PellixKit/Media/PLXImage.h"
#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"
#include "tests/support/MediaMaker.h"

using namespace PellixKit;
using namespace XQVKTranscode;

namespace {

// The first picture of a short H.264 clip, decoded by the kit's decoder, which is gone when this returns.
FramePtr firstDecodedPicture() {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 3;
    spec.audioChannels = 0;
    const QString path = TestSupport::makeClip(spec);
    if (path.isEmpty()) return nullptr;
    const TranscodeTest::VideoTrack track = TranscodeTest::readVideo(path);
    if (!track.format) return nullptr;
    Platform::ErrorRef error;
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(formatFromDescription(*track.format), 1, &error);
    if (!decoder) return nullptr;
    std::vector<FramePtr> frames;
    for (const auto& sample : track.samples) {
        if (!decoder->decode(sample.get(), frames, &error)) return nullptr;
    }
    if (!decoder->decode(nullptr, frames, &error) || frames.empty()) return nullptr;
    return std::move(frames.front());
}

}  // namespace

TEST(DecodedPictures, ReadInPlaceAndKeptAliveBeyondTheirOwners) {
    FramePtr frame = firstDecodedPicture();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    const std::array<const std::uint8_t*, 3> decoded{frame->data[0], frame->data[1], frame->data[2]};
    const QByteArray firstRow(reinterpret_cast<const char*>(frame->data[0]), 320);

    XQVKPicturePtr picture = pictureOfFrame(std::move(frame), {1, 1, 1, XQVKCodingRange::video}, {0, 1, 25});
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isReadOnly());
    auto sample = PLXSampleCoreVideoBuffer::withBuffer(picture);
    picture.reset();
    const PLXVideoMediaDescription& description = sample->description();
    EXPECT_EQ(description.codec(), PLXCodecFourCC::uncompressedYCbCr8bit420Planar);
    EXPECT_EQ(description.encodedSize(), QSizeF(320, 180));
    EXPECT_EQ(description.colorspace().colorMatrix, PLXColorMatrix::ituR_709_2);

    // The sample reads the decoder's planes themselves, with the decoder gone.
    const auto readsDecodedPlanes = [&] {
        sample->lockedAccessPlanarReadOnly([&](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                                               const std::uint8_t* p3, std::int64_t s0, std::int64_t, std::int64_t,
                                               std::int64_t s3) {
            EXPECT_EQ(p0, decoded[0]);
            EXPECT_EQ(p1, decoded[1]);
            EXPECT_EQ(p2, decoded[2]);
            EXPECT_EQ(p3, nullptr);
            EXPECT_EQ(s3, 0);
            EXPECT_GE(s0, 320 * 180);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(p0), 320), firstRow);
        });
    };
    readsDecodedPlanes();

    // An image over the sample copies nothing, and its copies and scaled images leave the decoder's planes as
    // they were.
    {
        const std::shared_ptr<PLXImage> image = PLXImage::withSample(sample);
        const std::shared_ptr<PLXImage> rgba = image->makeCopyOfFormat(PLXCodecFourCC::uncompressedRGBAfloat);
        const std::shared_ptr<PLXImage> small = image->fastScale(160, 90);
        EXPECT_EQ(rgba->width(), 320);
        EXPECT_EQ(small->height(), 90);
    }
    readsDecodedPlanes();

    // Writing needs memory of the sample's own: the decoder's picture is copied once, first.
    XQVKSampleDataPtr data = asCMBlockBuffer(sample);
    ASSERT_TRUE(data);
    EXPECT_NE(reinterpret_cast<const std::uint8_t*>(data->getSamplePtr()), decoded[0]);
    EXPECT_EQ(QByteArray(data->bytes().constData(), 320), firstRow);
    // The sample data outlives the sample and keeps its memory.
    sample.reset();
    EXPECT_EQ(QByteArray(data->bytes().constData(), 320), firstRow);
    ASSERT_GE(data->getSampleLength(), 320 * 180);
    const QByteArray& bytes = data->bytes();
    EXPECT_GT(std::accumulate(bytes.begin(), bytes.end(), 0LL,
                              [](long long sum, char byte) { return sum + static_cast<unsigned char>(byte); }),
              0);
}
