// Thumbnails: the colour of a known frame from full- and limited-range sources, sizes, and requests for one
// time, every n seconds and n images, each image through its handler and one completion per request.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <mutex>

#include "Frameworks/XQVKTranscode/XQVKMovieThumbnailGenerator.h"
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

namespace {

// Makes short clips with known content, asks a thumbnail generator for images, and checks their
// colour, size, times and number. Each test opens a clip through a reader, builds a generator on
// it, sends a request and waits for an atomic counter that the callbacks raise. It then destroys
// the generator, which drains its queue, before it reads what was collected. The two-bar clips are
// made once per range and reused from the scratch folder.
const QColor kDark(32, 32, 32);
const QColor kRose(192, 48, 96);

// Two colour bars (dark grey left, rose right), 2 seconds at 25 fps, H.264 in BT.709 at the given range.
QString barsClip(const QString& range) {
    const QDir folder(TranscodeTest::scratchFolder());
    const QString png = folder.filePath(QStringLiteral("bars.png"));
    // The picture is the same for both ranges, so the second clip reuses it.
    if (!QFileInfo::exists(png)) {
        QImage bars(128, 72, QImage::Format_RGB32);
        QPainter painter(&bars);
        painter.fillRect(0, 0, 64, 72, kDark);
        painter.fillRect(64, 0, 64, 72, kRose);
        painter.end();
        if (!bars.save(png)) return {};
    }
    const QString path = folder.filePath(QStringLiteral("bars-%1.mov").arg(range));
    if (QFileInfo::exists(path)) return path;
    // The range is given twice: the scale filter converts the pixel values to it, and -color_range
    // records it in the stream. The two must agree, or a reader would expand the values wrongly.
    const bool ok =
        TestSupport::runFFmpeg({"-loop",
                                "1",
                                "-framerate",
                                "25",
                                "-i",
                                png,
                                "-frames:v",
                                "50",
                                "-vf",
                                QStringLiteral("scale=out_color_matrix=bt709:out_range=%1,format=yuv420p").arg(range),
                                "-c:v",
                                "libx264",
                                "-g",
                                "25",
                                "-color_range",
                                range,
                                "-colorspace",
                                "bt709",
                                "-color_primaries",
                                "bt709",
                                "-color_trc",
                                "bt709",
                                path});
    // An empty path reports failure, which callers have to check before they open the clip.
    return ok ? path : QString();
}

// Uses EXPECT because ASSERT can only return from a void function. A null result tells the caller
// to stop.
XQVKMovieThumbnailGeneratorPtr generatorFor(const QString& path) {
    auto reader = XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    EXPECT_TRUE(reader) << path.toStdString();
    return reader ? XQVKMovieThumbnailGenerator::generatorWithMovieReader(reader) : nullptr;
}

// What one request handed back.
struct Collected {
    std::mutex mutex;
    std::vector<QImage> images;
    std::vector<double> seconds;
    // Atomic because the wait reads it without taking the mutex.
    std::atomic<int> completions{0};
    Platform::ErrorRef error;

    XQVKMovieThumbnailGenerator::ImageHandler imageHandler() {
        // The handler keeps a pointer to this object, so the object must not move or go away while
        // the generator can still call it.
        return [this](const QImage& image, const CMTime& time) {
            std::lock_guard lock(mutex);
            // Image and time are added under one lock, so the same index in both lists belongs to
            // one call.
            images.push_back(image);
            seconds.push_back(CMTimeGetSeconds(time));
        };
    }
    void watch(XQVKMovieThumbnailGenerator& generator) {
        generator.setCompletionHandler([this](const Platform::ErrorRef& reported) {
            std::lock_guard lock(mutex);
            error = reported;
            // Counted after the error is stored, so whoever sees the count rise also finds the
            // error in place.
            ++completions;
        });
    }
    bool waitForCompletion() {
        return TestSupport::processEventsUntil([this] { return completions > 0; }, 30000);
    }
};

// Allows 5 levels for lossy coding and colour conversion, yet still catches a range mix-up: dark
// grey 32 is stored as about 43 in limited range, and showing that unexpanded would be 11 levels
// off.
void expectColor(const QImage& image, int x, int y, const QColor& expected, const char* what) {
    const QColor actual = image.pixelColor(x, y);
    EXPECT_NEAR(actual.red(), expected.red(), 5) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 5) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 5) << what;
}

}  // namespace

TEST(Thumbnails, BarsKeepTheirColourAtEitherRange) {
    for (const char* range : {"tv", "pc"}) {
        const QString path = barsClip(QLatin1String(range));
        ASSERT_FALSE(path.isEmpty()) << range;
        // Confirms that the file really carries the range under test; otherwise both passes could
        // run on the same kind of source.
        ASSERT_EQ(TestSupport::probe(path).first(QStringLiteral("video"))->colorRange, QLatin1String(range));
        auto generator = generatorFor(path);
        ASSERT_TRUE(generator);
        generator->setColorPrimaries(1);
        generator->setColorTransfer(1);
        generator->setColorMatrix(1);
        std::atomic<int> calls{0};
        QImage image;
        generator->generateImageForTimeCompletionHandler(kCMTimeZero, [&](const QImage& drawn) {
            // The image is stored before the counter rises, so the waiting test finds it complete.
            image = drawn;
            ++calls;
        });
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return calls > 0; }, 30000));
        generator.reset();  // waits for the queue: nothing further may arrive
        EXPECT_EQ(calls, 1);
        ASSERT_FALSE(image.isNull()) << range;
        EXPECT_EQ(image.size(), QSize(128, 72));
        // Both sample points lie 40 pixels from the edge between the bars at x = 64, clear of the
        // blur that halved chroma resolution and compression leave there.
        expectColor(image, 24, 36, kDark, range);
        expectColor(image, 104, 36, kRose, range);
    }
}

TEST(Thumbnails, LargestDimensionBoundsTheImage) {
    auto generator = generatorFor(barsClip(QStringLiteral("tv")));
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->maximumDimension(), 320);
    // The longer side is held to the limit and the shape is kept: 128 x 72 at a limit of 64
    // becomes 64 x 36.
    generator->setMaximumDimension(64);
    Collected collected;
    collected.watch(*generator);
    generator->generateImagesForTimesImageHandler({kCMTimeZero, CMTimeMake(1, 1)}, collected.imageHandler());
    ASSERT_TRUE(collected.waitForCompletion());
    // The lists are read below without the lock, which needs the generator's queue to be finished
    // first.
    generator.reset();
    ASSERT_EQ(collected.images.size(), 2u);
    for (const QImage& image : collected.images) EXPECT_EQ(image.size(), QSize(64, 36));
    EXPECT_FALSE(collected.error);
}

TEST(Thumbnails, RequestsGiveOneImagePerTimeThenOneCompletion) {
    TestSupport::ClipSpec spec;  // 2 s of moving H.264 pictures
    spec.width = 320;
    spec.height = 180;
    spec.frames = 50;
    spec.audioChannels = 0;
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    struct Case {
        const char* name;
        std::function<void(XQVKMovieThumbnailGenerator&, XQVKMovieThumbnailGenerator::ImageHandler)> request;
        std::vector<double> seconds;
    };
    // The clip's end at 2 s gets no image of its own. The last of 50 frames starts at 49 / 25 =
    // 1.96 s, so three covering images lie 1.96 / 2 = 0.98 s apart.
    const Case cases[] = {
        {"every 0.5 s", [](auto& g, auto h) { g.generateImagesEverySecondsImageHandler(0.5, h); }, {0, 0.5, 1, 1.5}},
        {"three covering", [](auto& g, auto h) { g.generateImageCountImageHandler(3, h); }, {0, 0.98, 1.96}},
        {"one", [](auto& g, auto h) { g.generateImageCountImageHandler(1, h); }, {0}},
    };
    for (const Case& c : cases) {
        // A new generator for each case ties the completion count to a single request.
        auto generator = generatorFor(path);
        ASSERT_TRUE(generator);
        Collected collected;
        collected.watch(*generator);
        c.request(*generator, collected.imageHandler());
        ASSERT_TRUE(collected.waitForCompletion()) << c.name;
        generator.reset();
        EXPECT_EQ(collected.completions, 1) << c.name;
        EXPECT_FALSE(collected.error) << c.name;
        // Has to stop on a wrong count, since the loop below indexes the collected lists by the
        // expected length.
        ASSERT_EQ(collected.seconds.size(), c.seconds.size()) << c.name;
        for (size_t i = 0; i < c.seconds.size(); ++i) {
            // Frames lie 0.04 s apart, so a time one frame off fails. For 0.98 s the nearest
            // frames start at 0.96 and 1.00, so neither of their start times would pass.
            EXPECT_NEAR(collected.seconds[i], c.seconds[i], 0.01) << c.name;
            EXPECT_FALSE(collected.images[i].isNull()) << c.name;
        }
        // Later times show later pictures of the moving pattern, also from inside a group of pictures.
        if (collected.images.size() > 1) {
            EXPECT_NE(collected.images.front(), collected.images.back()) << c.name;
        }
    }
}

TEST(Thumbnails, NoVideoTrackGivesNoGenerator) {
    TestSupport::ClipSpec spec;
    // Without a video codec the clip holds sound alone, so there is no picture to draw from.
    spec.videoCodec.clear();
    spec.container = QStringLiteral("wav");
    const QString path = TestSupport::makeClip(spec);
    ASSERT_FALSE(path.isEmpty());
    auto reader = XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    EXPECT_FALSE(XQVKMovieThumbnailGenerator::generatorWithMovieReader(reader));
    // A null reader must give a null generator as well, so a failed open can be passed straight
    // on.
    EXPECT_FALSE(XQVKMovieThumbnailGenerator::generatorWithMovieReader(nullptr));
}
