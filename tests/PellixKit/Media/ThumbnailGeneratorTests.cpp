// The thumbnail generator over in-memory readers: the thumbnail's size and the reader's context, the colour
// treatment each kind of source gets (camera RAW included, which no real file here decodes), the camera maker read
// from the clip's metadata, and what is written where (nothing when anything fails).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>

#include "PellixKit/Media/PLXThumbnailColorOperations.h"
#include "PellixKit/Media/ThumbnailGenerator.h"
#include "tests/PellixKit/Media/PipelineFakes.h"
#include "tests/PellixKit/Media/SampleHelpers.h"

namespace PellixKit::ThumbnailGeneratorTesting {

using namespace PipelineFakes;
namespace Ops = PLXThumbnailColorOperations;

namespace {

using C = PLXCodecFourCC;
using P = PLXColorPrimaries;
using T = PLXColorTransfer;
using CS = PLXColorScience;
constexpr float3x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Two pixels that tell the channels apart, one of them above reference white.
const RGBA<float> kPixels[2] = {RGBA<float>(0.18f, 0.5f, 0.02f), RGBA<float>(1.0f, 0.05f, 0.3f)};

// The column picks the entry of kPixels, so the frame cannot be wider than two pixels without
// reading past the array.
std::shared_ptr<PLXVideoSample> twoPixelFrame(PLXMediaVideoColor colorspace) {
    return floatFrame(2, 1, colorspace, [](int x, int) { return kPixels[x]; });
}

// The colour is left unknown on purpose of the checks: the transfer and primaries a test sets are
// on the frame alone, while the source codec is given here, on the track.
PLXVideoMediaDescription trackDescription(C codec, QSizeF display) {
    return PLXVideoMediaDescription(PLXMediaTimingDescription{0, 0, 1, 25}, codec, display, display, 0,
                                    PLXMediaVideoColor::unknown());
}

// The track and the reader are shared with the generator under test, so a test can set a failure
// or metadata on them after the clip is built and read the recorded contexts and calls afterwards.
struct Clip {
    Journal journal = makeJournal();
    std::shared_ptr<FakeVideoTrack> track;
    std::shared_ptr<FakeMetadataReader> reader;
};

Clip clipWith(C trackCodec, std::shared_ptr<PLXVideoSample> frame, QSizeF trackDisplay = {}) {
    Clip clip;
    // No size given means the frame's own display size. QSizeF counts any side of 0 or less as
    // empty, so such a display falls back to the frame's size too, while a NaN side is not empty
    // and is passed on.
    const QSizeF display = trackDisplay.isEmpty() ? frame->description().displaySize() : trackDisplay;
    clip.track = std::make_shared<FakeVideoTrack>("video", trackDescription(trackCodec, display),
                                                  std::vector<std::shared_ptr<PLXVideoSample>>{frame}, clip.journal);
    clip.reader = std::make_shared<FakeMetadataReader>(std::vector<std::shared_ptr<PLXMovieTrackReader>>{clip.track},
                                                       clip.journal);
    return clip;
}

PLXMetadataCollection makerMetadata(PLXMetadataItem::MetadataType value) {
    PLXMetadataCollection metadata;
    // A decoy with a longer key, added first: a search by prefix would stop here and find Sony.
    // The maker has to be found by its whole key, in the second item.
    metadata.addItem(PLXMetadataItem("com.apple.proapps.manufacturer.other", std::nullopt,
                                     PLXMetadataItem::MetadataType::string("Sony")));
    metadata.addItem(PLXMetadataItem("com.apple.proapps.manufacturer", std::nullopt, std::move(value)));
    return metadata;
}

// The inverting table of size 2.
LUT invertingLUT() {
    // Red runs fastest, as the lookup expects, so row 1 is (0, 1, 1) for pure red. Between the
    // corners the interpolation is linear, which makes the table give 1 - v for every v within
    // 0…1.
    std::vector<RGBTuple> rows;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) rows.push_back({1.0 - r, 1.0 - g, 1.0 - b});
    return LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 2}, rows);
}

// What a thumbnail call writes to standard output and to standard error.
std::pair<std::string, std::string> outputsOfThumbnail(ThumbnailGenerator& generator) {
    // The capture of standard output sits inside that of standard error. If thumbnail() threw, the
    // inner capture would never be ended, and GoogleTest allows only one at a time, so use this
    // for calls that are expected to succeed.
    std::string out;
    const std::string err = Testing::loggedBy([&] {
        testing::internal::CaptureStdout();
        generator.thumbnail(PLXTime(0, 1));
        out = testing::internal::GetCapturedStdout();
    });
    return {out, err};
}

// The result is dereferenced unchecked, so the pair must be one that has a matrix. BT.2020 to
// unknown primaries, for instance, has none.
float3x3 matrix(P from, P to) { return *CS::rgb2rgbMatrixForPrimaryConversion(from, to); }

}  // namespace

TEST(ThumbnailGenerator, SizesAndTheReadersContext) {
    QTemporaryDir folder;
    const auto frame = [](int w, int h, QSizeF display) {
        return floatFrame(
            w, h, color(T::ituR709_2), [](int, int) { return RGBA<float>(0.5f, 0.5f, 0.5f); }, 0, 25, display);
    };
    // With a box, the size is fitted and both sides are made even, so 333 gives 332 × 186 and 48 ×
    // 27 grows to 96 × 54. Without a box nothing is fitted, and the odd height of 27 stays.
    const struct {
        const char* name;
        int width, height;
        QSizeF display;
        std::optional<std::int64_t> box;
        QSize expected;
        bool configured;
    } cases[] = {
        // A 3840 × 2160 clip decoded at a tenth of its size: the thumbnail's size comes from the display size.
        {"box 320", 384, 216, {3840, 2160}, 320, {320, 180}, true},
        {"box 333", 384, 216, {3840, 2160}, 333, {332, 186}, true},
        {"no box", 48, 27, {}, std::nullopt, {48, 27}, false},
        // Anamorphic: 144 pixels shown at 192 are scaled to 192 square pixels, although the display size fits.
        {"anamorphic", 144, 108, {192, 108}, 192, {192, 108}, true},
        {"scaled up", 48, 27, {}, 96, {96, 54}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clipWith(C::avc1, frame(c.width, c.height, c.display));
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".png");
        ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(path));
        generator.setTargetThumbSize(c.box);
        generator.thumbnail(PLXTime(2, 1));
        // A file that is missing or cannot be read gives a null image of size 0 × 0, so this also
        // checks that the thumbnail was written.
        EXPECT_EQ(QImage(path).size(), c.expected);
        // The reader is configured exactly once when there is a box, and not at all without one.
        ASSERT_EQ(clip.reader->contexts.size(), c.configured ? 1u : 0u);
        if (c.configured) {
            const PLXMovieReaderContext& context = clip.reader->contexts.front();
            EXPECT_EQ(context.preferedFrameSize, QSizeF(c.expected));
            EXPECT_TRUE(context.isThumbnailing);
            // The request names no primaries and no range, so it asks the reader for a size but
            // not for a colour conversion.
            EXPECT_EQ(context.preferedColorSpace.colorPrimaries, P::unknown);
            EXPECT_EQ(context.preferedColorSpace.codingRange, PLXColorCodingRange::unknown);
        }
        EXPECT_EQ(clip.journal->back(), "video sampleAt 2.000000");
    }
    // Without the scaled read the reader is left alone and the frame's own display size counts.
    Clip clip = clipWith(C::avc1, frame(384, 216, {3840, 2160}));
    // The box still applies to the finished picture when the scaled read is off; only the request
    // to the reader goes away.
    ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(folder.filePath("unconfigured.png")));
    generator.setTargetThumbSize(320);
    generator.setScaledReadOptimizations(false);
    generator.thumbnail(PLXTime(0, 1));
    EXPECT_TRUE(clip.reader->contexts.empty());
    EXPECT_EQ(QImage(folder.filePath("unconfigured.png")).size(), QSize(320, 180));
}

TEST(ThumbnailGenerator, RefusalsWriteNothing) {
    QTemporaryDir folder;
    const QString path = folder.filePath("thumb.png");
    const auto frame = [](QSizeF display) {
        return floatFrame(
            4, 2, color(T::ituR709_2), [](int, int) { return RGBA<float>(); }, 0, 25, display);
    };
    // Gives the reader error that thumbnail() threw, or no value if it succeeded, so comparing
    // with an expected error also fails when nothing was thrown. Other kinds of exception are not
    // caught and fail the test. Calls share one path, which works because none of them may leave a
    // file there.
    const auto attempt = [&](Clip& clip, std::optional<std::int64_t> box, bool scaledRead = true) {
        ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(path));
        generator.setTargetThumbSize(box);
        generator.setScaledReadOptimizations(scaledRead);
        try {
            generator.thumbnail(PLXTime(0, 1));
        } catch (PLXMovieReaderError error) {
            EXPECT_FALSE(QFile::exists(path));
            return std::optional(error);
        }
        return std::optional<PLXMovieReaderError>();
    };
    // Boxes no thumbnail fits: below 2, 0, negative, beyond the kit's largest picture.
    for (std::int64_t box :
         {std::int64_t(1), std::int64_t(0), std::int64_t(-320), std::int64_t(1) << 40, std::int64_t(16386)}) {
        Clip clip = clipWith(C::avc1, frame({4, 2}));
        // The frame is 2:1 and each box fails for its own reason. Box 1 rounds down to 0, and
        // 16386 is just past the largest side of 16384. 2^40 would become 0 if it were cut to 32
        // bits, so it has to be judged at its full width.
        EXPECT_EQ(attempt(clip, box), PLXMovieReaderError::notSupported) << box;
        EXPECT_TRUE(clip.journal->empty()) << "nothing decoded for box " << box;
    }
    // A display size with a side of 0 (or not finite) gives no thumbnail size, with or without the scaled read.
    for (QSizeF display : {QSizeF(0, 2), QSizeF(4, -2), QSizeF(std::nan(""), 2)}) {
        for (bool scaledRead : {true, false}) {
            Clip clip = clipWith(C::avc1, frame({4, 2}), display);
            // The frame's description gets the bad display size too, because without the scaled
            // read the size is taken from the frame and not from the track.
            clip.track->samples.front()->setDescription(
                PLXVideoMediaDescription(clip.track->samples.front()->description().timing(), C::uncompressedRGBAfloat,
                                         QSizeF(4, 2), display, std::int64_t(64), color(T::ituR709_2)));
            // A bad display size is reported as noVideoTrack, unlike a bad box, which is
            // notSupported.
            EXPECT_EQ(attempt(clip, 320, scaledRead), PLXMovieReaderError::noVideoTrack) << display.width();
        }
    }
    // No video track.
    Clip audioOnly;
    // The clip's track pointer stays null here, which is fine because attempt goes through the
    // reader alone.
    audioOnly.reader = std::make_shared<FakeMetadataReader>(std::vector<std::shared_ptr<PLXMovieTrackReader>>{
        std::make_shared<FakeAudioTrack>("audio", pcmDescription(0), std::vector<std::shared_ptr<PLXAudioSample>>{})});
    EXPECT_EQ(attempt(audioOnly, std::nullopt), PLXMovieReaderError::noVideoTrack);
    // The reader's error, unchanged.
    Clip failing = clipWith(C::avc1, frame({4, 2}));
    // Set after the clip was built; it takes effect because the reader holds the same track
    // object.
    failing.track->failure = PLXMovieReaderError::nilReader;
    EXPECT_EQ(attempt(failing, std::nullopt), PLXMovieReaderError::nilReader);

    // Tables the lookup cannot read are refused before anything is decoded.
    std::vector<RGBTuple> curveRows(17);
    for (const LUT& table : {LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_1D_SIZE, 17}, curveRows),
                             LUT(std::nullopt, std::nullopt, LUTSize{LUTDimensions::LUT_3D_SIZE, 257}, {})}) {
        Clip clip = clipWith(C::avc1, frame({4, 2}));
        ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(path));
        // The setter takes any table. The refusal comes from thumbnail(), before the frame is
        // read, which the empty journal shows.
        generator.setApplyLUT(table);
        EXPECT_THROW(generator.thumbnail(PLXTime(0, 1)), LUTParsingErrors);
        EXPECT_TRUE(clip.journal->empty());
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(ThumbnailGenerator, ColourTreatmentByLUTTransferCodecAndMaker) {
    using Metadata = std::optional<PLXMetadataCollection>;
    using MT = PLXMetadataItem::MetadataType;
    // Used only for the expected values. The generator is given the plain LUT and has to build its
    // own lookup from it.
    const XQVKLutPtr invert = makeThumbnailLUT(invertingLUT());
    const struct {
        const char* name;
        C codec;
        T transfer;
        P primaries;
        // A table wins over Rec. 709: the first and third cases switch both on and expect the
        // table alone. Without a table, Rec. 709 tone maps the linear, S-Log3 and PQ sources but
        // not BT.709 or SMPTE 170M. With both off, linear camera RAW still gets a log or PQ curve,
        // while log footage and linear H.264 stay as they are.
        bool lut, rec709;
        // The maker is matched without regard to case, as CANON and sony show. A known maker sets
        // both gamut and curve, whatever primaries the frame names: the Fujifilm frame says DCI-P3
        // and still gets no gamut change from BT.2020. A maker that is missing, empty or a number
        // leads to PQ, with a matrix from BT.2020 to the frame's own primaries.
        Metadata metadata;
        PLXPixelOperation expected;  // none: the frame as it is
    } cases[] = {
        {"Sony RAW linear, LUT",
         C::sonyRAW,
         T::linear,
         P::smpteBT2020,
         true,
         true,
         {},
         Ops::curve(CS::sLog3Encode, invert)},
        {"ProRes RAW linear, LUT, Canon", C::proResRAW, T::linear, P::smpteBT2020, true, false,
         makerMetadata(MT::string("Canon")),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::canonCinemaGamut), CS::canonLog2Encode, invert)},
        {"H.264, LUT", C::avc1, T::ituR709_2, P::ituR709_2, true, true, {}, Ops::lut(invert)},
        {"Sony RAW in S-Log3, LUT alone", C::sonyXOCN, T::sonySLog3, P::smpteBT2020, true, false, {}, Ops::lut(invert)},
        {"Sony RAW linear, Rec. 709",
         C::sonyRAW,
         T::linear,
         P::smpteBT2020,
         false,
         true,
         {},
         Ops::rec709(CS::linearizeFunc(T::linear), matrix(P::smpteBT2020, P::ituR709_2), true)},
        {"S-Log3, Rec. 709",
         C::avc1,
         T::sonySLog3,
         P::sonySGamutCine,
         false,
         true,
         {},
         Ops::rec709(CS::linearizeFunc(T::sonySLog3), matrix(P::sonySGamutCine, P::ituR709_2), true)},
        {"PQ, Rec. 709",
         C::h265,
         T::smpteST2084,
         P::smpteBT2020,
         false,
         true,
         {},
         Ops::rec709(CS::linearizeFunc(T::smpteST2084), matrix(P::smpteBT2020, P::ituR709_2), true)},
        {"BT.709, Rec. 709",
         C::avc1,
         T::ituR709_2,
         P::ituR709_2,
         false,
         true,
         {},
         Ops::rec709(CS::linearizeFunc(T::ituR709_2), kIdentity, false)},
        {"SMPTE 170M, unknown primaries, Rec. 709",
         C::avc1,
         T::smpte170M,
         P::unknown,
         false,
         true,
         {},
         Ops::rec709(CS::linearizeFunc(T::ituR709_2), kIdentity, false)},
        {"log without Rec. 709", C::avc1, T::arriLogC, P::arriWide, false, false, {}, {}},
        {"Sony RAW linear", C::sonyRAW, T::linear, P::smpteBT2020, false, false, {}, Ops::curve(CS::sLog3Encode)},
        {"ProRes RAW CANON", C::proResRAWHQ, T::linear, P::smpteBT2020, false, false,
         makerMetadata(MT::string("CANON")),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::canonCinemaGamut), CS::canonLog2Encode)},
        {"ProRes RAW sony", C::proResRAW, T::linear, P::smpteBT2020, false, false, makerMetadata(MT::string("sony")),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::sonySGamutCine), CS::sLog3Encode)},
        {"ProRes RAW Panasonic", C::proResRAW, T::linear, P::smpteBT2020, false, false,
         makerMetadata(MT::string("Panasonic")),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::panasonicVGamut), CS::vLogEncode)},
        {"ProRes RAW DJI", C::proResRAW, T::linear, P::smpteBT2020, false, false, makerMetadata(MT::string("DJI")),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::djiDGamut), CS::dLogEncode)},
        {"ProRes RAW Fujifilm", C::proResRAW, T::linear, P::dciP3, false, false, makerMetadata(MT::string("FUJIFILM")),
         Ops::gamutAndCurve(kIdentity, CS::fLog2Encode)},
        {"ProRes RAW maker a number", C::proResRAW, T::linear, P::dciP3, false, false, makerMetadata(MT::int_(7)),
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::dciP3), CS::pqEncode)},
        {"ProRes RAW no maker", C::proResRAW, T::linear, P::arriWide, false, false, PLXMetadataCollection{},
         Ops::gamutAndCurve(matrix(P::smpteBT2020, P::arriWide), CS::pqEncode)},
        {"ProRes RAW empty maker", C::proResRAW, T::linear, P::smpteBT2020, false, false, makerMetadata(MT::string("")),
         Ops::gamutAndCurve(kIdentity, CS::pqEncode)},
        {"H.264 linear", C::avc1, T::linear, P::ituR709_2, false, false, {}, {}},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = clipWith(c.codec, twoPixelFrame(color(c.transfer, c.primaries)));
        // Cases without metadata leave the fake reader's own as it is; an empty collection is a
        // different case, a clip read successfully that names no maker.
        if (c.metadata) clip.reader->metadata = *c.metadata;
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".png");
        ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(path));
        if (c.lut) generator.setApplyLUT(invertingLUT());
        generator.setApplyRec709(c.rec709);
        const auto [out, err] = outputsOfThumbnail(generator);
        EXPECT_EQ(out, "");
        // The empty maker is a maker of no known name.
        EXPECT_EQ(err.find("unsupport") != std::string::npos, std::string_view(c.name) == "ProRes RAW empty maker")
            << err;
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(2, 1));
        for (int x = 0; x < 2; ++x) {
            // The expected colour comes from the same operations the generator uses, so this
            // checks which treatment was chosen and with which arguments, not the arithmetic
            // inside it.
            const RGBA<float> expected = c.expected ? c.expected(kPixels[x]) : kPixels[x];
            const QRgb got = picture.pixel(x, 0);
            // Cuts off the fraction, so 0.5 gives 127 where rounding would give 128. The tolerance
            // of one code accepts either way of writing the file.
            const auto code = [](float v) { return int(clampUnit(v) * 255); };
            EXPECT_NEAR(qRed(got), code(expected.red()), 1) << "pixel " << x;
            EXPECT_NEAR(qGreen(got), code(expected.green()), 1) << "pixel " << x;
            EXPECT_NEAR(qBlue(got), code(expected.blue()), 1) << "pixel " << x;
        }
        // The metadata is read only for ProRes RAW.
        const bool proResRAW = c.codec == C::proResRAW || c.codec == C::proResRAWHQ;
        // One read is expected only when the frame is linear as well as ProRes RAW, and it is
        // expected with a table set too, because the maker decides the curve in front of the
        // table.
        EXPECT_EQ(clip.reader->reads, proResRAW && c.transfer == T::linear ? 1 : 0);
    }
}

TEST(ThumbnailGenerator, UnknownMakersAndTheMetadataCache) {
    QTemporaryDir folder;
    const QUrl destination = QUrl::fromLocalFile(folder.filePath("thumb.png"));
    // An unknown maker: the defaults, and one warning on standard error, nothing on standard output.
    for (const QString& maker : {QStringLiteral("ARRI"), QString(10000, QLatin1Char('x'))}) {
        Clip clip = clipWith(C::proResRAW, twoPixelFrame(color(T::linear, P::smpteBT2020)));
        clip.reader->metadata = makerMetadata(PLXMetadataItem::MetadataType::string(maker));
        ThumbnailGenerator generator(clip.reader, destination);
        const auto [out, err] = outputsOfThumbnail(generator);
        EXPECT_EQ(out, "");
        // The warning names the maker in lower case and in full, even at 10000 characters; only
        // the failure message below is shortened.
        const std::string line = "unsupport prraw transfer func " + maker.toLower().toStdString();
        EXPECT_NE(err.find(line), std::string::npos) << err.substr(0, 200);
        EXPECT_NE(err.find("warning"), std::string::npos);
        const QRgb got = QImage(folder.filePath("thumb.png")).pixel(0, 0);
        // The frame is already in BT.2020, so the default matrix changes nothing and red is plain
        // PQ of 0.18.
        EXPECT_NEAR(qRed(got), int(CS::pqEncode(0.18f) * 255), 1);
    }
    // No matrix from BT.2020 to the frame's own primaries: noVideoTrack, nothing written.
    {
        Clip clip = clipWith(C::proResRAW, twoPixelFrame(color(T::linear, P::unknown)));
        // A path of its own, because the loop above has already written thumb.png and the check
        // for a missing file would fail there.
        const QUrl other = QUrl::fromLocalFile(folder.filePath("none.png"));
        ThumbnailGenerator generator(clip.reader, other);
        try {
            generator.thumbnail(PLXTime(0, 1));
            ADD_FAILURE() << "no error";
        } catch (PLXMovieReaderError error) {
            EXPECT_EQ(error, PLXMovieReaderError::noVideoTrack);
        }
        EXPECT_FALSE(QFile::exists(other.toLocalFile()));
    }
    // A failed read is tried again at the next call; the first successful one is kept.
    Clip clip = clipWith(C::proResRAW, twoPixelFrame(color(T::linear, P::smpteBT2020)));
    clip.reader->metadata = makerMetadata(PLXMetadataItem::MetadataType::string("Canon"));
    clip.reader->readFailure = PLXMovieReaderError::notSupported;
    ThumbnailGenerator generator(clip.reader, destination);
    // A failed metadata read must not fail the thumbnail: an exception here would end the test.
    // Only the cache stays empty, so that the next call reads again.
    generator.thumbnail(PLXTime(0, 1));
    EXPECT_FALSE(generator.cachedMetaData().has_value());
    clip.reader->readFailure.reset();
    generator.thumbnail(PLXTime(0, 1));
    generator.thumbnail(PLXTime(0, 1));
    // Three calls make two reads: the failed one and the successful one. The third call uses the
    // kept metadata.
    EXPECT_EQ(clip.reader->reads, 2);
    ASSERT_TRUE(generator.cachedMetaData().has_value());
    // The collection is kept whole, both the maker and the decoy item with the longer key.
    EXPECT_EQ(generator.cachedMetaData()->metadataItems.size(), 2u);
}

TEST(ThumbnailGenerator, Destinations) {
    QTemporaryDir folder;
    const auto write = [&](const QString& name) {
        Clip clip = clipWith(C::avc1, twoPixelFrame(color(T::ituR709_2, P::ituR709_2)));
        ThumbnailGenerator generator(clip.reader, QUrl::fromLocalFile(folder.filePath(name)));
        generator.setApplyRec709(true);
        generator.thumbnail(PLXTime(0, 1));
        return clip.journal->size();
    };
    // A file that cannot be opened gives empty bytes, which fail the signature checks below.
    const auto bytes = [&](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    write("x.png");
    EXPECT_TRUE(bytes("x.png").startsWith("\x89PNG"));
    write("X.JPG");
    // The format follows the extension without regard to case, and the first bytes prove that the
    // file really is a JPEG and not a PNG under another name.
    EXPECT_TRUE(bytes("X.JPG").startsWith("\xFF\xD8"));
    // Other extensions fail in the writing step, after the frame was read and coloured: no file.
    for (const QString& name : {QStringLiteral("x.tiff"), QStringLiteral("x")}) {
        try {
            write(name);
            ADD_FAILURE() << name.toStdString();
        } catch (PLXImageError error) {
            // An unknown extension gives an image error, not a reader error, so the reading part
            // of the call is not what failed.
            EXPECT_EQ(error, PLXImageError::unsupportedFormat);
        }
        EXPECT_FALSE(QFile::exists(folder.filePath(name)));
    }
    // An existing file is replaced whole; a folder is not.
    QFile old(folder.filePath("old.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing writes the text to disk before the thumbnail takes the file's place. Those three
    // bytes are no picture, so a readable 2 × 1 image afterwards proves the replacement.
    old.close();
    write("old.png");
    EXPECT_EQ(QImage(folder.filePath("old.png")).size(), QSize(2, 1));
    // The folder's name ends in a supported extension, so the failure comes from the destination
    // and not from the format.
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder.png"));
    EXPECT_ANY_THROW(write("folder.png"));
    EXPECT_TRUE(QFileInfo(folder.filePath("folder.png")).isDir());
}

}  // namespace PellixKit::ThumbnailGeneratorTesting
