// Samples and their containers: the frames createNewSample makes and refuses, the planes of each container as
// the access calls hand them out, sharing and copy on write (pointers compared), the video kit's sample bytes
// seen without a copy, a foreign buffer's release, and the marker sample stopping the program.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "PellixKit/Media/PLXSample.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

using namespace PellixKit;
using PellixKit::Testing::audioDescription;
using PellixKit::Testing::videoDescription;

namespace {

using Codec = PLXCodecFourCC;
using VideoData = PLXSampleData<PLXVideoMediaDescription>;
using VideoPlanar = PLXSampleDataPlanar<PLXVideoMediaDescription>;
using VideoPtr = PLXSamplePtr<PLXVideoMediaDescription>;
using VideoNil = PLXSampleNil<PLXVideoMediaDescription>;

// The containers take their lengths from the call and not from this description: its 2 × 2 frame
// of 8-byte rows goes with buffers of 100, 4 or 1000 bytes below.
const PLXVideoMediaDescription kAny = videoDescription(Codec::uncompressedARGB8bit, 2, 2, {8});

// Pointers and lengths carried out of an access call. The pointers are compared afterwards, not
// read through.
struct Planes {
    const std::uint8_t* pointers[4];
    std::int64_t sizes[4];
};

// Uses the read-only access, so a shared buffer stays shared and its address can be compared.
// Needs a sample whose plane 0 holds bytes: with an empty one the access throws before the lambda
// runs.
Planes planesOf(const PLXVideoSample& sample) {
    return sample.lockedAccessPlanarReadOnly([](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2,
                                                const std::uint8_t* p3, std::int64_t s0, std::int64_t s1,
                                                std::int64_t s2, std::int64_t s3) {
        return Planes{{p0, p1, p2, p3}, {s0, s1, s2, s3}};
    });
}

// The access has to be the read-only one: the mutable one would detach a shared buffer and return
// the address of the new copy.
const std::uint8_t* readPointer(const PLXVideoSample& sample) {
    return sample.lockedAccessReadOnly([](const std::uint8_t* bytes, std::int64_t) { return bytes; });
}

// Scans the planes through the span form of the access; an absent plane counts as zero. Like
// planesOf it throws when plane 0 is empty, so a caller checks for bytes first.
bool allZero(const PLXVideoSample& sample) {
    return sample.lockedAccessPlanarReadOnly(
        [](std::span<const std::uint8_t> plane0, std::optional<std::span<const std::uint8_t>> plane1,
           std::optional<std::span<const std::uint8_t>> plane2, std::optional<std::span<const std::uint8_t>> plane3,
           std::int64_t, std::int64_t, std::int64_t, std::int64_t) {
            // Plane 0 comes as a plain span and the others as optionals; wrapping it gives the
            // list one element type.
            for (auto plane : {std::optional(plane0), plane1, plane2, plane3}) {
                if (!plane) continue;
                for (std::uint8_t byte : *plane)
                    if (byte != 0) return false;
            }
            return true;
        });
}

}  // namespace

TEST(Samples, NewFramesForVideoDescriptions) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // With rows of 2^24 bytes the frame would need 2^64 bytes, past a signed 64-bit count; with
    // rows of 256 it needs 2^48, which can be counted but not allocated. Both must end in the same
    // exception type.
    const double huge = std::ldexp(1.0, 40);
    struct Case {
        const char* what;
        PLXVideoMediaDescription description;
        bool refused;
        bool planar;
        std::int64_t sizes[4];
    };
    // A plane's length is its row length times the whole rows of the height, and chroma planes get
    // the same number of rows: 8-byte chroma rows at height 4 give 32 bytes even for a 4:2:0
    // codec, and 32-byte rows at height 99.9 give 32 × 99 = 3168. Sizes of refused cases are not
    // looked at.
    const Case cases[] = {
        {"no plane rows",
         videoDescription(Codec::uncompressedYCbCr8bit422, 1920, 1080, {3840}),
         false,
         false,
         {3840 * 1080, 0, 0, 0}},
        {"only rowBytes2",
         videoDescription(Codec::uncompressedYCbCr8bit420Planar, 100, 10, {100, 50}),
         false,
         true,
         {1000, 500, 0, 0}},
        {"every plane the full height",
         videoDescription(Codec::uncompressedYCbCr10bit420Planar, 8, 4, {16, 8, 8, 0}),
         false,
         true,
         {64, 32, 32, 0}},
        {"height 99.9 is 99 rows",
         videoDescription(Codec::uncompressedYCbCr8bit420Planar, 64, 99.9, {64, 32, 32}),
         false,
         true,
         {64 * 99, 32 * 99, 32 * 99, 0}},
        {"height 0.5 is no row",
         videoDescription(Codec::uncompressedARGB8bit, 64, 0.5, {256}),
         false,
         false,
         {0, 0, 0, 0}},
        {"width 0", videoDescription(Codec::uncompressedARGB8bit, 0, 10, {0}), false, false, {0, 0, 0, 0}},
        {"height NaN", videoDescription(Codec::uncompressedARGB8bit, 64, nan, {256}), true, false, {}},
        {"height infinite", videoDescription(Codec::uncompressedARGB8bit, 64, inf, {256}), true, false, {}},
        {"height negative", videoDescription(Codec::uncompressedARGB8bit, 64, -1, {256}), true, false, {}},
        {"height 2^40, a product past 64 bits",
         videoDescription(Codec::uncompressedARGB8bit, 64, huge, {1 << 24}),
         true,
         false,
         {}},
        {"height 2^40, larger than any memory",
         videoDescription(Codec::uncompressedARGB8bit, 64, huge, {256}),
         true,
         false,
         {}},
        {"negative row", videoDescription(Codec::uncompressedARGB8bit, 64, 10, {-256}), true, false, {}},
        {"negative chroma row",
         videoDescription(Codec::uncompressedYCbCr8bit420Planar, 64, 10, {64, 32, -32}),
         true,
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refused) {
            EXPECT_THROW(PLXVideoSample::createNewSample(c.description), PLXSampleErrors);
            continue;
        }
        const std::shared_ptr<PLXVideoSample> sample = PLXVideoSample::createNewSample(c.description);
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->isPlanar(), c.planar);
        EXPECT_EQ(sample->description().rowBytes(), c.description.rowBytes());
        EXPECT_EQ(sample->description().rowBytes2(), c.description.rowBytes2());
        // The description keeps the size it was given: at height 99.9 the memory holds 99 rows
        // while encodedSize still reports 99.9.
        EXPECT_EQ(sample->description().encodedSize(), c.description.encodedSize());
        if (c.planar) {
            ASSERT_TRUE(std::dynamic_pointer_cast<VideoPlanar>(sample));
            const Planes planes = planesOf(*sample);
            for (int plane = 0; plane < 4; ++plane) {
                EXPECT_EQ(planes.sizes[plane], c.sizes[plane]) << "plane " << plane;
                // A null pointer and a zero length must go together: for {1000, 500, 0, 0} planes
                // 2 and 3 have to be null, planes 0 and 1 not.
                EXPECT_EQ(planes.pointers[plane] == nullptr, c.sizes[plane] == 0) << "plane " << plane;
            }
            EXPECT_TRUE(allZero(*sample));
        } else {
            ASSERT_TRUE(std::dynamic_pointer_cast<VideoData>(sample));
            EXPECT_EQ(sample->size(), c.sizes[0]);
            // allZero goes through the planar access, which throws on an empty plane 0, so the
            // frames of height 0.5 and width 0 are checked by size alone.
            if (c.sizes[0]) {
                EXPECT_TRUE(allZero(*sample));
            }
        }
    }
    EXPECT_THROW(PLXVideoSample::createNewSample(audioDescription()), PLXSampleErrors);
    try {
        VideoData::createNewSample(audioDescription());
    } catch (PLXSampleErrors error) {
        EXPECT_EQ(error, PLXSampleErrors::cantDoThis);
    }
}

TEST(Samples, PlanarContainerLengthsAndAccess) {
    // Zero and negative lengths both give an empty plane, and the others keep their places: plane
    // 3 has its 50 bytes although planes 1 and 2 are absent.
    const std::shared_ptr<VideoPlanar> sample = VideoPlanar::withLength(100, 0, -5, 50, kAny);
    EXPECT_EQ(sample->backingStore0().size(), 100);
    EXPECT_TRUE(sample->backingStore1().isEmpty());
    EXPECT_TRUE(sample->backingStore2().isEmpty());
    EXPECT_EQ(sample->backingStore3().size(), 50);
    // Plain access hands out plane 0 by itself, so the count is 100 and not the 150 bytes of both
    // planes.
    EXPECT_EQ(sample->lockedAccessReadOnly([](const std::uint8_t*, std::int64_t count) { return count; }), 100);
    EXPECT_EQ(sample->lockedAccessMutable([](std::span<std::uint8_t> bytes, std::int64_t) { return bytes.size(); }),
              100u);
    const Planes planes = planesOf(*sample);
    EXPECT_EQ(planes.pointers[0], readPointer(*sample));
    EXPECT_EQ(planes.pointers[1], nullptr);
    EXPECT_EQ(planes.pointers[2], nullptr);
    EXPECT_NE(planes.pointers[3], nullptr);
    EXPECT_EQ((std::vector<std::int64_t>(planes.sizes, planes.sizes + 4)), (std::vector<std::int64_t>{100, 0, 0, 50}));
    // The span form: absent planes are absent spans.
    const int present = sample->lockedAccessPlanarMutable(
        [](std::span<std::uint8_t> plane0, std::optional<std::span<std::uint8_t>> p1,
           std::optional<std::span<std::uint8_t>> p2, std::optional<std::span<std::uint8_t>> p3, std::int64_t,
           std::int64_t, std::int64_t, std::int64_t) {
            // These are the last bytes of 100 and of 50, so the spans must cover their planes in
            // full. p3 is dereferenced unchecked because the sample was made with a plane 3.
            plane0[99] = 7;
            (*p3)[49] = 9;
            return int(p1.has_value()) + int(p2.has_value()) + int(p3.has_value());
        });
    EXPECT_EQ(present, 1);
    EXPECT_EQ(sample->backingStore0().at(99), 7);
    EXPECT_EQ(sample->backingStore3().at(49), 9);

    // Copying constructors: a null pointer or a length below 1 gives an empty plane.
    const char bytes[] = "abcdefgh";
    // Plane 1 has a length but no pointer, plane 2 a pointer but no length; both end up empty.
    // Plane 3 takes the first 3 of the 8 letters.
    const std::shared_ptr<VideoPlanar> copied = VideoPlanar::withBytes(bytes, nullptr, bytes, bytes, 8, 8, 0, 3, kAny);
    EXPECT_EQ(copied->backingStore0(), QByteArray("abcdefgh"));
    EXPECT_TRUE(copied->backingStore1().isEmpty());
    EXPECT_TRUE(copied->backingStore2().isEmpty());
    EXPECT_EQ(copied->backingStore3(), QByteArray("abc"));
    EXPECT_NE(reinterpret_cast<const void*>(copied->backingStore0().constData()), static_cast<const void*>(bytes));
    // withData shares the arrays it is given, where withBytes copied. Plane 3 of one sample
    // becomes plane 2 of the other, so the same address shows up under another index.
    const std::shared_ptr<VideoPlanar> shared =
        VideoPlanar::withData(copied->backingStore0(), std::nullopt, copied->backingStore3(), std::nullopt, kAny);
    EXPECT_EQ(planesOf(*shared).pointers[0], planesOf(*copied).pointers[0]);
    EXPECT_EQ(planesOf(*shared).pointers[2], planesOf(*copied).pointers[3]);
    EXPECT_EQ(planesOf(*shared).pointers[1], nullptr);
}

TEST(Samples, AnEmptyPlaneZeroIsRefusedBeforeTheFunctionRuns) {
    // Four ways to an empty plane 0: a planar sample with bytes in planes 1 and 2 alone, a single
    // buffer of length 0, a foreign null pointer, and a frame of width 0 whose rows are 0 bytes
    // long.
    const std::shared_ptr<PLXVideoSample> samples[] = {
        VideoPlanar::withLength(0, 10, 10, 0, kAny), VideoData::withLength(0, kAny),
        VideoPtr::withBytes(nullptr, 0, kAny),
        PLXVideoSample::createNewSample(videoDescription(Codec::uncompressedYCbCr8bit420Planar, 0, 4, {0, 0, 0}))};
    for (const auto& sample : samples) {
        bool called = false;
        const auto function = [&](const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                                  std::int64_t, std::int64_t, std::int64_t, std::int64_t) { called = true; };
        EXPECT_THROW(sample->lockedAccessPlanarReadOnly(function), PLXSampleErrors);
        EXPECT_THROW(sample->lockedAccessPlanarMutable([&](std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*,
                                                           std::int64_t, std::int64_t, std::int64_t,
                                                           std::int64_t) { called = true; }),
                     PLXSampleErrors);
        EXPECT_FALSE(called);
        // Plain access of an empty buffer shows no memory.
        EXPECT_EQ(sample->lockedAccessReadOnly([](std::span<const std::uint8_t> bytes, std::int64_t count) {
            return bytes.data() == nullptr && count == 0;
        }),
                  true);
    }
}

TEST(Samples, BuffersAreSharedUntilWrittenAndNeverCopiedForReading) {
    QByteArray callers("abcd");
    // constData leaves the sharing alone. Calling data() on this non-const array once the sample
    // shares its buffer would detach it, and the address compared below would no longer be the
    // caller's.
    const char* callersBytes = callers.constData();
    const std::shared_ptr<VideoData> sample = VideoData::with(callers, kAny);
    EXPECT_EQ(sample->size(), 4);
    EXPECT_EQ(readPointer(*sample), reinterpret_cast<const std::uint8_t*>(callersBytes));
    EXPECT_EQ(planesOf(*sample).pointers[0], reinterpret_cast<const std::uint8_t*>(callersBytes));
    EXPECT_EQ(planesOf(*sample).pointers[1], nullptr);

    // Writing makes the sample's buffer private: the caller's stays as it was.
    sample->lockedAccessMutable([](std::uint8_t* bytes, std::int64_t count) {
        for (std::int64_t i = 0; i < count; ++i) bytes[i] = 'x';
    });
    EXPECT_EQ(callers, QByteArray("abcd"));
    EXPECT_EQ(callers.constData(), callersBytes);
    EXPECT_EQ(sample->backingStore(), QByteArray("xxxx"));
    EXPECT_NE(readPointer(*sample), reinterpret_cast<const std::uint8_t*>(callersBytes));
    // Once private, writing again copies nothing.
    const std::uint8_t* own = readPointer(*sample);
    EXPECT_EQ(sample->lockedAccessMutable([](std::uint8_t* bytes, std::int64_t) { return bytes; }), own);

    // A video-kit sample's bytes, both ways without a copy.
    const XQVKSampleData coded(QByteArray(4096, 'v'));
    // The kit sample, this container and the kit sample made back from it hold the same 4096
    // bytes; equal addresses show that neither step copied them.
    const std::shared_ptr<VideoData> fromKit = VideoData::with(coded.bytes(), kAny);
    EXPECT_EQ(readPointer(*fromKit), coded.getSamplePtr());
    const XQVKSampleData back(fromKit->backingStore());
    EXPECT_EQ(back.getSamplePtr(), coded.getSamplePtr());

    const std::shared_ptr<VideoData> copied = VideoData::withBytes(callersBytes, 4, kAny);
    EXPECT_EQ(copied->backingStore(), QByteArray("abcd"));
    EXPECT_NE(readPointer(*copied), reinterpret_cast<const std::uint8_t*>(callersBytes));
    EXPECT_EQ(VideoData::withBytes(callersBytes, 0, kAny)->size(), 0);
    EXPECT_EQ(VideoData::withLength(-3, kAny)->size(), 0);
    // The expected array is built from a count and a fill byte, because a plain string literal of
    // zeros would end at its first byte.
    EXPECT_EQ(VideoData::withLength(5, kAny)->backingStore(), QByteArray(5, '\0'));

    // Results of any value type come out of the call, move-only ones too.
    const std::unique_ptr<int> moved = sample->lockedAccessReadOnly(
        [](const std::uint8_t*, std::int64_t count) { return std::make_unique<int>(count); });
    EXPECT_EQ(*moved, 4);
    sample->setDescription(videoDescription(Codec::uncompressedYCbCr8bit422, 2, 1, {4}));
    EXPECT_EQ(sample->description().codec(), Codec::uncompressedYCbCr8bit422);
}

TEST(Samples, ForeignMemoryIsReleasedOnceOrNever) {
    // The array and the two variables after it sit outside the inner scope because the sample's
    // end runs the release function, which writes to them.
    std::uint8_t memory[16] = {1, 2, 3};
    int releases = 0;
    void* released = nullptr;
    {
        const std::shared_ptr<VideoPtr> sample =
            VideoPtr::withBytes(memory, 16, kAny, [&](void* bytes) { ++releases, released = bytes; });
        EXPECT_EQ(sample->size(), 16);
        EXPECT_FALSE(sample->isPlanar());
        EXPECT_EQ(readPointer(*sample), memory);
        // Foreign memory has no copy on write: a mutable access gives the same address as a
        // reading one.
        EXPECT_EQ(sample->lockedAccessMutable([](std::uint8_t* bytes, std::int64_t) { return bytes; }), memory);
        const Planes planes = planesOf(*sample);
        EXPECT_EQ(planes.pointers[0], memory);
        EXPECT_EQ(planes.pointers[1], nullptr);
        EXPECT_EQ((std::vector<std::int64_t>(planes.sizes, planes.sizes + 4)),
                  (std::vector<std::int64_t>{16, 0, 0, 0}));
        // A second owner of the same sample, through the base class. The release has to wait for
        // the last owner and then run once, not once per owner.
        const std::shared_ptr<PLXVideoSample> alsoHeld = sample;
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(released, memory);

    {
        // Without a release function the memory stays the caller's. Here it is an array on the
        // stack, which must not be freed.
        const std::shared_ptr<VideoPtr> borrowed = VideoPtr::withBytes(memory, 16, kAny);
        EXPECT_FALSE(borrowed->freeBlock());
        EXPECT_EQ(VideoPtr::withBytes(memory, -4, kAny)->count(), 0);
    }
    EXPECT_EQ(memory[2], 3);  // still the caller's

    // Its own memory: the size asked for, freed with the sample (AddressSanitizer reports a leak otherwise).
    const std::shared_ptr<VideoPtr> owned = VideoPtr::withLength(1000, kAny);
    EXPECT_EQ(owned->count(), 1000);
    // Writes byte 999, the last of the 1000; an allocation shorter than asked for would show under
    // AddressSanitizer.
    owned->lockedAccessMutable([](std::span<std::uint8_t> bytes, std::int64_t) { bytes.back() = 1; });
    EXPECT_EQ(VideoPtr::withLength(0, kAny)->backingStore(), nullptr);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so that their child
// processes start while few threads exist.
TEST(SamplesDeathTest, TheMarkerSampleHasNoData) {
    const std::shared_ptr<VideoNil> marker = VideoNil::withDescription(kAny);
    EXPECT_EQ(marker->size(), 0);
    EXPECT_FALSE(marker->isPlanar());
    marker->lockSampleData(true);
    marker->unlockSampleData(true);
    // EXPECT_DEATH runs its statement in a child process and matches the text against what the
    // child wrote to stderr, so the marker can be used again afterwards.
    EXPECT_DEATH(marker->lockedAccessReadOnly([](const std::uint8_t*, std::int64_t) {}),
                 "Fatal error: not implemented");
    EXPECT_DEATH(marker->lockedAccessMutable([](std::uint8_t*, std::int64_t) {}), "Fatal error: not implemented");
    // The planar access stops with an empty message: nothing stands between the colon and the
    // line's end, which is why the pattern includes the newline.
    EXPECT_DEATH(planesOf(*marker), "Fatal error: \n");
}
