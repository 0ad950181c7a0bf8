// Images without the ffmpeg program: which codecs get a storage and which are refused (with or without a log line),
// the descriptions of copies and scaled images, the lock order of a conversion, and bad input refused before any
// pixel is touched. The pixels themselves are compared with ffmpeg's in ImagesAgainstFFmpegTests.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "PellixKit/Media/PLXImage.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

using namespace PellixKit;
using PellixKit::Testing::loggedBy;

namespace {

using Codec = PLXCodecFourCC;
using Description = PLXVideoMediaDescription;

// These tests feed PLXImage small frames made in memory and judge it by descriptions, log lines,
// recorded accesses and plane bytes. Descriptions come from one builder with fixed timing, and
// frames are either wrapped samples or blank images built from them. A recording sample can stand
// between an image and its memory, so that a test sees which access began first and whether pixels
// were touched. A refusal is a thrown error turned into a bool. The later tests fill planes with
// patterns or junk and compare whole planes byte for byte, also across threads.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Encoded and display size get the same value, and the presentation time is 7, which the tests
// look for again in copies and scaled images. The list holds one row length for a packed codec and
// up to four for a planar one; a zero stands for a length still to be worked out.
Description describe(Codec codec, double width, double height, std::vector<std::int64_t> rowBytes,
                     PLXMediaVideoColor color = PLXMediaVideoColor::unknown()) {
    return Description(PLXMediaTimingDescription{7, 6, 1, 25}, codec, QSizeF(width, height), QSizeF(width, height),
                       rowBytes, color);
}

// A sample that writes down each access it grants, with its kind, when it begins and when it ends.
class RecordingSample final : public PLXVideoSample {
public:
    // The base class is initialised before the members, so inner->description() is read while the
    // pointer is still there and only then moved into inner_. The log is kept by reference and
    // must outlive the sample.
    RecordingSample(std::shared_ptr<PLXVideoSample> inner, std::string name, std::vector<std::string>& log)
        : PLXVideoSample(inner->description()), inner_(std::move(inner)), name_(std::move(name)), log_(log) {}

    // Size and kind are passed on without a log entry, so the lists compared in the tests hold
    // pixel accesses only.
    std::int64_t size() const override { return inner_->size(); }
    bool isPlanar() const override { return inner_->isPlanar(); }

protected:
    // The access is nested in the wrapped sample's own locked access, with one entry before it and
    // one after. If the function throws, the exception skips the closing entry, so a log without
    // "end" tells of an access that was cut short.
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const override {
        log_.push_back(name_ + " read");
        inner_->lockedAccessReadOnly([&](const std::uint8_t* bytes, std::int64_t count) { function(bytes, count); });
        log_.push_back(name_ + " end");
    }
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) override {
        log_.push_back(name_ + " write");
        inner_->lockedAccessMutable([&](std::uint8_t* bytes, std::int64_t count) { function(bytes, count); });
        log_.push_back(name_ + " end");
    }
    void accessPlanarReadOnly(
        PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const override {
        log_.push_back(name_ + " read");
        // The locked access hands over four pointers and four sizes as separate arguments; they
        // are packed into one PLXSamplePlanes again for the caller. The entries are the same as
        // for the packed accesses, so a log shows reading or writing but not which of the two
        // forms was used.
        inner_->lockedAccessPlanarReadOnly([&](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                                               const std::uint8_t* p3, std::int64_t s0, std::int64_t s1,
                                               std::int64_t s2, std::int64_t s3) {
            function({{p0, p1, p2, p3}, {s0, s1, s2, s3}});
        });
        log_.push_back(name_ + " end");
    }
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) override {
        log_.push_back(name_ + " write");
        inner_->lockedAccessPlanarMutable([&](std::uint8_t* p0, std::uint8_t* p1, std::uint8_t* p2, std::uint8_t* p3,
                                              std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t s3) {
            function({{p0, p1, p2, p3}, {s0, s1, s2, s3}});
        });
        log_.push_back(name_ + " end");
    }

private:
    std::shared_ptr<PLXVideoSample> inner_;
    std::string name_;
    // Several samples may write into one log, which puts their accesses in a single order. Nothing
    // guards the vector, so recorded accesses must not begin on two threads at once.
    std::vector<std::string>& log_;
};

// A zero-filled frame of the codec made the way an image makes its own.
std::shared_ptr<PLXImage> blank(Codec codec, double width, double height,
                                PLXMediaVideoColor color = PLXMediaVideoColor::unknown()) {
    // Three zeros serve packed and planar codecs alike, so callers need not know how many planes a
    // codec has.
    return PLXImage::withDescription(describe(codec, width, height, {0, 0, 0}, color));
}

// True only for unsupportedFormat. A call that succeeds and one that throws another PLXImageError
// both give false, and an exception of any other type passes through and fails the test.
bool refused(const std::function<void()>& call) {
    try {
        call();
    } catch (PLXImageError error) {
        return error == PLXImageError::unsupportedFormat;
    }
    return false;
}

}  // namespace

TEST(Images, StorageByCodecRefusalsAndLogLines) {
    struct Case {
        Codec codec;
        bool fromSample;  // init(sample:) takes it
        bool copyInto;    // makeCopyOfFormat makes it
        const char* logged;
    };
    // Wrapping a sample and copying into a codec are separate abilities: 10-bit 4:2:2 planar and
    // float RGB can be wrapped but are no copy target. Half-float RGBA is refused silently, while
    // the semi-planar codec and h264 are refused with a log line.
    const Case cases[] = {
        {Codec::uncompressedYCbCr8bit422, true, true, nullptr},
        {Codec::uncompressedARGB8bit, true, true, nullptr},
        {Codec::uncompressedAYCbCr16bit4444, true, true, nullptr},
        {Codec::uncompressedBE16bitARGB, true, true, nullptr},
        {Codec::uncompressed16bitARGB, true, true, nullptr},
        {Codec::uncompressed16bitRGB, true, true, nullptr},
        {Codec::uncompressedYCbCr8bit420Planar, true, true, nullptr},
        {Codec::uncompressedYCbCr8bit422Planar, true, true, nullptr},
        {Codec::uncompressedYCbCr10bit420Planar, true, true, nullptr},
        {Codec::uncompressedYCbCr10bit422Planar, true, false, nullptr},
        {Codec::uncompressedYCbCr10bit444Planar, true, true, nullptr},
        {Codec::uncompressedRGBAfloat, true, true, nullptr},
        {Codec::uncompressedRGBFloat, true, false, nullptr},
        {Codec::uncompressedRGBAHalf, false, false, nullptr},
        {Codec::uncompressedYCbCr16bit422SemiPlanar, false, false,
         "[PellixKit/PLXImage] Unsupported PLXImage format: uncompressedYCbCr16bit422SemiPlanar"},
        {Codec::h264, false, false, "[PellixKit/PLXImage] Unsupported PLXImage format: h264"},
    };
    // The source has the codec of one of the rows; for that row the copy is the source object
    // itself, which still satisfies the codec check.
    const std::shared_ptr<PLXImage> source = blank(Codec::uncompressedYCbCr8bit420Planar, 4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(caseNameView(c.codec));
        const Description description = describe(c.codec, 4, 2, {0});
        // 4096 bytes are ample for 4 × 2 pixels: the widest layout here, float RGBA, takes 4 × 2 ×
        // 16 = 128. Planar codecs get this single buffer too, which is enough because wrapping
        // does not ask for the planes; only a copy or scaling does.
        const auto sample = PLXSampleData<Description>::withLength(4096, description);
        bool made = false;
        // The image is dropped at once. What counts afterwards is the captured log and the change
        // withSample made to the description of the sample itself.
        const std::string log = loggedBy([&] { made = !refused([&] { PLXImage::withSample(sample); }); });
        EXPECT_EQ(made, c.fromSample);
        if (c.logged) {
            // Level and message are searched for separately, so whatever else the log line carries
            // does not matter.
            EXPECT_NE(log.find(" error "), std::string::npos) << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // A refused sample keeps its description; a taken one gets its row lengths.
        EXPECT_EQ(sample->description().rowBytes() != 0, c.fromSample);

        // Declared outside the lambda so that it stays null after a refusal; the branch below
        // relies on that to tell the two outcomes apart.
        std::shared_ptr<PLXImage> copy;
        const std::string copyLog =
            loggedBy([&] { EXPECT_EQ(!refused([&] { copy = source->makeCopyOfFormat(c.codec); }), c.copyInto); });
        if (copy) {
            EXPECT_EQ(copy->sample()->description().codec(), c.codec);
        } else {
            EXPECT_EQ(copyLog, "") << "a refused copy writes no line";
        }
    }
}

TEST(Images, DescriptionsOfImagesCopiesAndScaledImages) {
    // init(sample:) fills a missing row length and keeps a given one; 1919.9 pixels are 1919.
    const auto argb = PLXSampleData<Description>::withLength(16, describe(Codec::uncompressedARGB8bit, 1920, 1, {0}));
    // The buffer has 16 bytes although a row of 1920 pixels needs 1920 × 4 = 7680. Wrapping works
    // on the description alone, so the short buffer is no obstacle here.
    const auto image = PLXImage::withSample(argb);
    EXPECT_EQ(argb->description().rowBytes(), 7680);
    EXPECT_FALSE(argb->description().rowBytes2() || argb->description().rowBytes3() || argb->description().rowBytes4());
    const auto padded =
        PLXSampleData<Description>::withLength(16, describe(Codec::uncompressedARGB8bit, 1920, 1, {8000}));
    PLXImage::withSample(padded);
    // 8000 is more than the 7680 bytes the pixels need; the extra 320 are row padding, and
    // replacing the value would make each later row start at the wrong place.
    EXPECT_EQ(padded->description().rowBytes(), 8000);
    const auto narrow = PLXImage::withSample(
        PLXSampleData<Description>::withLength(16, describe(Codec::uncompressedARGB8bit, 1919.9, 1.5, {0})));
    EXPECT_EQ(narrow->width(), 1919);
    // The height 1.5 is cut down to 1 in the same way; rounding to nearest would give 1920 and 2.
    EXPECT_EQ(narrow->height(), 1);

    const PLXMediaVideoColor rec709{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2,
                                    PLXColorMatrix::ituR_709_2, PLXColorCodingRange::video};
    // The odd width makes the rounding of halved chroma visible: 1921 pixels need (1921 + 1) / 2 =
    // 961 chroma samples, where plain halving would lose the last column.
    const auto source = blank(Codec::uncompressedYCbCr8bit420Planar, 1921, 3, rec709);
    // Its own codec: the same object, no copy.
    EXPECT_EQ(source->makeCopyOfFormat(Codec::uncompressedYCbCr8bit420Planar), source);

    struct Case {
        Codec codec;
        // A missing value and a zero differ: packed layouts have no further row lengths at all,
        // while the planar copies state 0 for the alpha plane they do not have.
        std::vector<std::optional<std::int64_t>> rowBytes;  // rowBytes, then rowBytes2 to rowBytes4
        PLXColorCodingRange range;                          // after the copy from video-range Y'CbCr
    };
    // The lengths follow from 1921 pixels: float RGBA 1921 × 16 = 30736, ARGB 1921 × 4 = 7684,
    // packed 4:2:2 961 pairs × 4 = 3844. Ten-bit samples take two bytes, so luma is 3842 and
    // halved chroma 961 × 2 = 1922. Targets that hold RGB become full range, those that stay
    // Y'CbCr keep video range.
    const Case cases[] = {
        {Codec::uncompressedRGBAfloat, {30736, std::nullopt, std::nullopt, std::nullopt}, PLXColorCodingRange::full},
        {Codec::uncompressedARGB8bit, {7684, std::nullopt, std::nullopt, std::nullopt}, PLXColorCodingRange::full},
        {Codec::uncompressedYCbCr8bit422, {3844, std::nullopt, std::nullopt, std::nullopt}, PLXColorCodingRange::video},
        {Codec::uncompressedYCbCr8bit422Planar, {1921, 961, 961, 0}, PLXColorCodingRange::video},
        {Codec::uncompressedYCbCr10bit444Planar, {3842, 3842, 3842, 0}, PLXColorCodingRange::video},
        {Codec::uncompressedYCbCr10bit420Planar, {3842, 1922, 1922, 0}, PLXColorCodingRange::video},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(caseNameView(c.codec));
        const auto copy = source->makeCopyOfFormat(c.codec);
        const Description& d = copy->sample()->description();
        EXPECT_EQ(d.codec(), c.codec);
        EXPECT_EQ(d.encodedSize(), QSizeF(1921, 3));
        EXPECT_EQ(d.displaySize(), QSizeF(1921, 3));
        EXPECT_EQ(d.timing().pts, 7);
        EXPECT_EQ(d.rowBytes(), c.rowBytes[0]);
        EXPECT_EQ(d.rowBytes2(), c.rowBytes[1]);
        EXPECT_EQ(d.rowBytes3(), c.rowBytes[2]);
        EXPECT_EQ(d.rowBytes4(), c.rowBytes[3]) << "no alpha plane in a planar copy";
        EXPECT_EQ(d.colorspace().colorPrimaries, PLXColorPrimaries::ituR709_2);
        EXPECT_EQ(d.colorspace().colorMatrix, PLXColorMatrix::ituR_709_2);
        EXPECT_EQ(d.colorspace().codingRange, c.range);
    }

    // After a colour step the copy says what its pixels hold; without one it keeps the source's range.
    const PLXMediaVideoColor fullRGB{PLXColorPrimaries::ituR709_2, PLXColorTransfer::ituR709_2,
                                     PLXColorMatrix::ituR_709_2, PLXColorCodingRange::full};
    // RGB to Y'CbCr goes through the matrix, and the result is marked video range although the
    // source said full.
    EXPECT_EQ(blank(Codec::uncompressedRGBAfloat, 4, 2, fullRGB)
                  ->makeCopyOfFormat(Codec::uncompressedYCbCr8bit420Planar)
                  ->sample()
                  ->description()
                  .colorspace()
                  .codingRange,
              PLXColorCodingRange::video);
    // Between two Y'CbCr layouts there is no matrix step, so a full-range source must give a copy
    // marked full. Marking it video would make a later conversion to RGB stretch the values a
    // second time.
    PLXMediaVideoColor fullYCbCr = rec709;
    fullYCbCr.codingRange = PLXColorCodingRange::full;
    EXPECT_EQ(blank(Codec::uncompressedYCbCr8bit420Planar, 4, 2, fullYCbCr)
                  ->makeCopyOfFormat(Codec::uncompressedYCbCr10bit444Planar)
                  ->sample()
                  ->description()
                  .colorspace()
                  .codingRange,
              PLXColorCodingRange::full);
    // RGB to RGB has no matrix step either. The source's video mark is kept, unlike in the table
    // above, where RGB made from Y'CbCr is marked full.
    EXPECT_EQ(blank(Codec::uncompressed16bitARGB, 4, 2, rec709)
                  ->makeCopyOfFormat(Codec::uncompressedRGBAfloat)
                  ->sample()
                  ->description()
                  .colorspace()
                  .codingRange,
              PLXColorCodingRange::video);

    // Scaling changes the size and the row lengths only.
    const auto scaled = blank(Codec::uncompressedRGBAfloat, 384, 2, fullRGB)->fastScale(1920, 3);
    const Description& s = scaled->sample()->description();
    EXPECT_EQ(scaled->width(), 1920);
    EXPECT_EQ(s.encodedSize(), QSizeF(1920, 3));
    EXPECT_EQ(s.displaySize(), QSizeF(1920, 3));
    // 1920 pixels × 16 bytes. The length is worked out anew from the target width; the source's
    // 384 × 16 = 6144 would be too short for a row.
    EXPECT_EQ(s.rowBytes(), 30720);
    EXPECT_EQ(s.codec(), Codec::uncompressedRGBAfloat);
    EXPECT_EQ(s.colorspace().codingRange, PLXColorCodingRange::full);
    EXPECT_EQ(s.timing().pts, 7);
    const auto smaller = source->fastScale(320, 181);
    const Description& planar = smaller->sample()->description();
    // The planar lengths shrink with the width, 320 for luma and 160 for chroma, and the alpha
    // length stays 0.
    EXPECT_EQ(planar.rowBytes(), 320);
    EXPECT_EQ(planar.rowBytes2(), 160);
    EXPECT_EQ(planar.rowBytes4(), 0);
}

TEST(Images, ZeroSidesGiveEmptyStorages) {
    std::vector<std::string> log;
    // 4 × 4 × 3 = 48 bytes are exactly the whole frame, so the source itself gives no ground for a
    // refusal.
    const auto inner =
        PLXSampleData<Description>::withLength(4 * 4 * 3, describe(Codec::uncompressedARGB8bit, 4, 3, {0}));
    const auto image = PLXImage::withSample(std::make_shared<RecordingSample>(inner, "source", log));
    // Drops whatever wrapping the sample has recorded, so that the check after the loop speaks of
    // fastScale alone.
    log.clear();
    for (const auto& [width, height] : {std::pair{0, 0}, {0, 5}, {5, 0}}) {
        const auto empty = image->fastScale(width, height);
        EXPECT_EQ(empty->width(), width);
        EXPECT_EQ(empty->height(), height);
        EXPECT_EQ(empty->sample()->size(), 0);
    }
    EXPECT_TRUE(log.empty()) << "no pixel of the source was read";
    // An empty source copies into an empty image, and is not scaled into pixels.
    const auto none = blank(Codec::uncompressedYCbCr8bit420Planar, 0, 0);
    // Copying nothing into nothing is allowed, but scaling 0 × 0 up to 2 × 2 would need pixels
    // that do not exist, so it is refused.
    EXPECT_EQ(none->makeCopyOfFormat(Codec::uncompressedRGBAfloat)->width(), 0);
    EXPECT_TRUE(refused([&] { none->fastScale(2, 2); }));
}

TEST(Images, ConversionLocksTheDestinationFirstAndHoldsBothToTheEnd) {
    std::vector<std::string> log;
    // newDescription stands between describe and createNewSample because the row lengths are still
    // zeros at that point.
    const Description from = PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>::newDescription(
        describe(Codec::uncompressedYCbCr8bit420Planar, 4, 2, {0, 0, 0}));
    const Description to =
        PLXSampleWrapperInterleaved<RGBA<float>>::newDescription(describe(Codec::uncompressedRGBAfloat, 4, 2, {0}));
    // The storages are built by hand around recording samples sharing one log. makeCopyOfFormat
    // creates its destination itself, which would leave no place to put a recorder.
    const PLXImageStorage<PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>> source(
        std::make_shared<RecordingSample>(PLXVideoSample::createNewSample(from), "source", log));
    PLXImageStorage<PLXSampleWrapperInterleaved<RGBA<float>>> destination(
        std::make_shared<RecordingSample>(PLXVideoSample::createNewSample(to), "destination", log));
    source.cloneIntoFormat(destination);
    // Each storage first asks once whether its sample holds the whole frame (a read of its own).
    const std::vector<std::string> expected{"source read",       "source end",  "destination read", "destination end",
                                            "destination write", "source read", "source end",       "destination end"};
    EXPECT_EQ(log, expected);
}

// Every plane's bytes of a sample, from its start to its end.
std::vector<QByteArray> planeBytes(const PLXVideoSample& sample) {
    return sample.lockedAccessPlanarReadOnly([](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                                                const std::uint8_t* p3, std::int64_t s0, std::int64_t s1,
                                                std::int64_t s2, std::int64_t s3) {
        std::vector<QByteArray> planes;
        // Each plane is copied into its own QByteArray, so the result stays valid after the lock
        // is released. A plane with a null pointer becomes an empty array, which keeps the count
        // at four for every sample; a packed sample has its bytes in the first.
        for (const auto& [bytes, size] : {std::pair{p0, s0}, {p1, s1}, {p2, s2}, {p3, s3}})
            planes.emplace_back(reinterpret_cast<const char*>(bytes), bytes ? qsizetype(size) : 0);
        return planes;
    });
}

// A 4:2:0 picture whose every byte differs from its neighbours'.
std::shared_ptr<PLXImage> patterned(double width, double height) {
    const auto image = blank(Codec::uncompressedYCbCr8bit420Planar, width, height);
    image->sample()->lockedAccessPlanarMutable([](std::uint8_t* p0, std::uint8_t* p1, std::uint8_t* p2, std::uint8_t*,
                                                  std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t) {
        // The remainder is taken before the addition, so luma stays within 16 to 234: byte 31 is
        // 16 + 217 = 233 and byte 32 is 16 + 224 % 219 = 21. The chroma formulas stay within 16 to
        // 239 and 17 to 240, so the narrowing to a byte cuts nothing off.
        for (std::int64_t i = 0; i < s0; ++i) p0[i] = std::uint8_t(16 + i * 7 % 219);
        for (std::int64_t i = 0; i < s1; ++i) p1[i] = std::uint8_t(16 + i * 3 % 224);
        for (std::int64_t i = 0; i < s2; ++i) p2[i] = std::uint8_t(240 - i * 5 % 224);
    });
    return image;
}

// Frame-sized memory of pictures that died is handed to the next pictures of its size. A conversion's or scaling's
// result is not cleared first where the converter writes; what it leaves alone (the lower half of a 4:2:0 chroma
// plane, which spans the full height) must still read zero, and the whole sample must hold what the conversion into
// a zero-filled storage gives.
TEST(Images, ResultsInReusedMemoryHoldWhatZeroFilledOnesWould) {
    using Planar8 = PLXImageStorage<PLXSampleWrapperPlanar<YCbCrA<std::uint8_t>>>;
    // Odd sides, planes of more than the 128 kB from which memory is reused.
    const auto source = patterned(641, 481);
    // Exactly twice the first picture on both sides, so halving it gives 641 × 481 as well. At
    // that size a luma plane has 308,321 bytes and a chroma plane 321 × 481 = 154,401, both above
    // 128 kB (131,072).
    const auto large = patterned(1282, 962);
    // Both functions do the same conversion: run goes through PLXImage's own methods,
    // intoZeroFilled calls the converter on a storage created beforehand. Only the state of the
    // destination memory differs, so a difference in the bytes comes from there.
    struct Job {
        const char* what;
        std::function<std::shared_ptr<PLXImage>()> run;
        std::function<std::shared_ptr<PLXImageStorageProtocol>()> intoZeroFilled;
    };
    const Job jobs[] = {
        {"Y'CbCr 4:2:0 into float RGBA (reordered a band at a time)",
         [&] { return source->makeCopyOfFormat(Codec::uncompressedRGBAfloat); },
         [&] {
             const auto copy = std::make_shared<PLXFloatRGBAImageStorage>(
                 PLXFloatRGBAImageStorage::withDescription(describe(Codec::uncompressedRGBAfloat, 641, 481, {0})));
             source->storage().cloneIntoFormat(*copy);
             return copy;
         }},
        {"4:2:0 scaled to half", [&] { return large->fastScale(641, 481); },
         [&] {
             const auto copy = std::make_shared<Planar8>(
                 Planar8::withDescription(describe(Codec::uncompressedYCbCr8bit420Planar, 641, 481, {0, 0, 0})));
             detail::scalePixels(large->storage(), *copy);
             return copy;
         }},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.what);
        // Taken before the junk is written, and copied out of the sample, so the expected bytes
        // cannot be affected by what follows.
        const std::vector<QByteArray> expected = planeBytes(*job.intoZeroFilled()->sample());
        // Memory of the result's sizes, full of another picture's bytes, dies and is handed on.
        {
            // The job itself makes the junk picture, so its memory has the very sizes the next run
            // asks for. The closing brace must come before that run: while junk is alive, its
            // memory cannot be handed on.
            const auto junk = job.run();
            junk->sample()->lockedAccessPlanarMutable([](std::uint8_t* p0, std::uint8_t* p1, std::uint8_t* p2,
                                                         std::uint8_t* p3, std::int64_t s0, std::int64_t s1,
                                                         std::int64_t s2, std::int64_t s3) {
                // Planes the layout lacks come as null pointers and are skipped. 0xA5 is not zero,
                // so a byte the conversion neither writes nor clears shows up in the comparison.
                for (const auto& [bytes, size] : {std::pair{p0, s0}, {p1, s1}, {p2, s2}, {p3, s3}})
                    if (bytes) std::memset(bytes, 0xA5, std::size_t(size));
            });
        }
        const auto result = job.run();
        const std::vector<QByteArray> planes = planeBytes(*result->sample());
        // Stops here on a mismatch, since the loop uses the same index for both lists.
        ASSERT_EQ(planes.size(), expected.size());
        for (size_t plane = 0; plane < planes.size(); ++plane) {
            EXPECT_EQ(planes[plane].size(), expected[plane].size()) << "plane " << plane;
            // Compared as a bool because EXPECT_EQ would print both planes, hundreds of kilobytes,
            // on a failure.
            EXPECT_TRUE(planes[plane] == expected[plane]) << "plane " << plane;
        }
    }
    // A new zero-filled sample in reused memory is zero-filled.
    {
        // 512 rows of 2048 bytes are 1 << 20 bytes, the size the new sample below needs, and the
        // block ends before that sample is created.
        const auto dead =
            PLXSampleData<Description>::withLength(1 << 20, describe(Codec::uncompressedARGB8bit, 512, 512, {2048}));
        dead->lockedAccessMutable(
            [](std::uint8_t* bytes, std::int64_t count) { std::memset(bytes, 0xA5, std::size_t(count)); });
    }
    const auto fresh = PLXVideoSample::createNewSample(describe(Codec::uncompressedARGB8bit, 512, 512, {2048}));
    EXPECT_EQ(planeBytes(*fresh)[0], QByteArray(1 << 20, '\0'));
}

// A float RGBA picture is scaled and reordered by several threads a call, whose helpers serve every caller: calls at
// once from several threads each get the picture one call alone gives, whichever thread did which rows.
TEST(Images, FloatCopiesMadeAtOnceEqualOneMadeAlone) {
    // One picture with odd sides and a much lower one with even sides, so the rows are shared out
    // among the threads differently.
    const auto sources = {patterned(641, 481), patterned(640, 97)};
    for (const auto& source : sources) {
        SCOPED_TRACE(source->height());
        const std::vector<QByteArray> alone =
            planeBytes(*source->makeCopyOfFormat(Codec::uncompressedRGBAfloat)->sample());
        constexpr int kCallers = 4, kCopies = 3;
        // All twelve slots exist before the first thread starts, and each thread writes only its
        // own: caller 2 with copy 1 writes slot 2 × 3 + 1 = 7. The vector never grows meanwhile,
        // so no lock is needed.
        std::vector<std::vector<QByteArray>> copies(kCallers * kCopies);
        std::vector<std::thread> callers;
        for (int caller = 0; caller < kCallers; ++caller) {
            // The caller's number is captured by value because the loop goes on changing it; the
            // rest may be references, since the threads are joined before those variables go away.
            callers.emplace_back([&, caller] {
                for (int copy = 0; copy < kCopies; ++copy)
                    copies[size_t(caller * kCopies + copy)] =
                        planeBytes(*source->makeCopyOfFormat(Codec::uncompressedRGBAfloat)->sample());
            });
        }
        // Joining must precede the comparison, which reads what the threads wrote; destroying a
        // thread that was not joined would also end the program.
        for (std::thread& caller : callers) caller.join();
        for (const std::vector<QByteArray>& copy : copies) EXPECT_TRUE(copy == alone);
    }
}

TEST(Images, BadInputIsRefusedBeforeAnyPixel) {
    using Make = std::function<std::shared_ptr<PLXVideoSample>()>;
    const auto data = [](Codec codec, double width, double height, std::vector<std::int64_t> rowBytes,
                         qsizetype bytes) -> Make {
        // The returned function captures by value, because the arguments of data are gone by the
        // time a case is run.
        return [=] { return PLXSampleData<Description>::withLength(bytes, describe(codec, width, height, rowBytes)); };
    };
    struct Case {
        const char* what;
        Make sample;
    };
    // Each case breaks one rule of a 4 × 4 frame: 63 bytes instead of 16 × 4 = 64, rows of 12
    // bytes where 4 pixels need 16, one buffer for a planar codec, a first chroma plane with 2 of
    // its 2 × 2 = 4 bytes, and an alpha plane with 8 of its 8 × 4 = 32 bytes.
    const Case cases[] = {
        {"a buffer shorter than rows × row length", data(Codec::uncompressedARGB8bit, 4, 4, {16}, 16 * 4 - 1)},
        {"rows shorter than width × bytes per pixel", data(Codec::uncompressedARGB8bit, 4, 4, {12}, 12 * 4)},
        {"a planar codec without planes 1 and 2", data(Codec::uncompressedYCbCr8bit420Planar, 4, 4, {4}, 16)},
        {"a chroma plane of too few rows",
         [] {
             return PLXSampleDataPlanar<Description>::withLength(
                 16, 2, 4, 0, describe(Codec::uncompressedYCbCr8bit420Planar, 4, 4, {4, 2, 2}));
         }},
        {"an alpha plane shorter than its rows",
         [] {
             return PLXSampleDataPlanar<Description>::withLength(
                 32, 32, 32, 8, describe(Codec::uncompressedYCbCr10bit444Planar, 4, 4, {8, 8, 8, 8}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        const auto sample = std::make_shared<RecordingSample>(c.sample(), "source", log);
        // Wrapping succeeds in all five cases; the refusal comes only when a copy or scaling needs
        // the pixels.
        const auto image = PLXImage::withSample(sample);
        EXPECT_TRUE(refused([&] { image->makeCopyOfFormat(Codec::uncompressedRGBAfloat); }));
        EXPECT_TRUE(refused([&] { image->fastScale(2, 2); }));
        // Reads are not counted against the code, as finding out the size of the sample is itself
        // recorded as a read.
        for (const std::string& access : log) EXPECT_NE(access, "source write");
    }

    // Sizes that are no number, negative or beyond 2^31, in a description or as a target.
    for (const double side : {kNaN, -1.0, std::numeric_limits<double>::infinity(), 2147483648.0}) {
        // NaN needs a case of its own: every ordered comparison with it is false, so a check for
        // "below 0 or too large" alone would let it through. 2147483648 is 2^31, the first whole
        // number beyond a signed 32-bit integer.
        SCOPED_TRACE(side);
        const auto sample =
            PLXSampleData<Description>::withLength(64, describe(Codec::uncompressedARGB8bit, side, 4, {0}));
        EXPECT_TRUE(refused([&] { PLXImage::withSample(sample); }));
        EXPECT_EQ(sample->description().rowBytes(), 0) << "the refused sample keeps its description";
        // Here the bad value is the height, while the sample above has it as the width, so both
        // sides are covered.
        EXPECT_TRUE(refused([&] { PLXImage::withDescription(describe(Codec::uncompressedRGBAfloat, 4, side, {0})); }));
    }
    const auto image = blank(Codec::uncompressedARGB8bit, 4, 4);
    // In the last pair each side is within range, but 2^20 × 2^20 pixels of 4 bytes come to 2^42
    // bytes. It has to be refused as a format error; a failed allocation would throw another type,
    // which refused does not catch.
    for (const auto& [width, height] : {std::pair<std::int64_t, std::int64_t>{-1, 4},
                                        {4, -1},
                                        {std::int64_t(1) << 31, 1},
                                        {1, std::int64_t(1) << 31},
                                        {std::int64_t(1) << 20, std::int64_t(1) << 20}}) {
        EXPECT_TRUE(refused([&] { image->fastScale(width, height); })) << width << " × " << height;
    }

    // A destination smaller than the source is not written.
    std::vector<std::string> log;
    // Three rows against the four of the source, at the same width, so only the height is too
    // small.
    const auto small = std::make_shared<RecordingSample>(
        PLXVideoSample::createNewSample(PLXSampleWrapperInterleaved<RGBA<float>>::newDescription(
            describe(Codec::uncompressedRGBAfloat, 4, 3, {0}))),
        "destination", log);
    PLXImageStorage<PLXSampleWrapperInterleaved<RGBA<float>>> destination(small);
    // Called on the storages directly, because makeCopyOfFormat sizes its own destination and
    // could not produce this mismatch.
    EXPECT_TRUE(refused([&] { image->storage().cloneIntoFormat(destination); }));
    for (const std::string& access : log) EXPECT_NE(access, "destination write");
}
