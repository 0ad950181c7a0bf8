// Building the file converters of a batch: frame sizes by scaling mode and the fit's rounding, the filters in
// their order, output names from templates (autoincrement, unanswered tokens, mirrored folders), the start
// timecode from a file date, overlay texts, and the settings dictionaries handed to each converter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"

namespace {

// The local time zone for the length of a test: two hours east of UTC, so local and UTC times differ.
class ScopedTimeZone {
public:
    // Members are set in the order they are declared, so both read TZ before the body overwrites
    // it. qgetenv gives an empty array for an unset variable as well as for an empty one, so had_
    // is what tells the two apart. The tzset call makes the C library take up the new zone.
    explicit ScopedTimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts the process back as it was, so later tests do not inherit the zone. The environment
    // belongs to the whole process, so two of these objects must be nested, not interleaved.
    ~ScopedTimeZone() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            // Writing back the empty old_ would leave TZ present but empty, which is not the same
            // as absent.
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

// The file was last changed at 12:03:27 UTC, 14:03:27 in the tests' time zone.
const QDateTime kModified(QDate(2024, 3, 5), QTime(12, 3, 27), Qt::UTC);
// POSIX zone strings count the hours to add to local time to reach UTC, so the sign looks
// reversed: "UTC-2" is two hours ahead, and 12:03:27 UTC becomes 14:03:27.
const char* const kTimeZone = "UTC-2";

// A 4:3 1440 x 1080 movie of one frame at 25 fps starting at 01:00:00:00 on reel A003, kept on a camera card
// as Volumes/Card/DCIM/100/A003.mov; empty when ffmpeg failed.
QString cardClipPath() {
    // Both statics live until the process ends. The folder is declared first because the lambda
    // below puts the movie into it, and it must outlast the tests that use the path. The lambda
    // runs once, so a failure is remembered too and later calls return the same empty path.
    static QTemporaryDir root;
    static const QString path = [] {
        TestSupport::ClipSpec movie;
        movie.width = 1440;
        movie.height = 1080;
        movie.frames = 1;
        movie.audioChannels = 0;
        movie.videoCodec = QStringLiteral("mpeg2video");
        movie.timecode = QStringLiteral("01:00:00:00");
        movie.extraArgs = {QStringLiteral("-metadata:s:v:0"), QStringLiteral("reel_name=A003")};
        const QString made = TestSupport::makeClip(movie);
        const QString folder = root.filePath(QStringLiteral("Volumes/Card/DCIM/100"));
        const QString card = folder + QStringLiteral("/A003.mov");
        // The order matters: QFile::copy does not create missing folders, so mkpath has to succeed
        // first.
        if (made.isEmpty() || !QDir().mkpath(folder) || !QFile::copy(made, card)) return QString();
        QFile file(card);
        // setFileTime needs an open file, and ReadWrite opens it without cutting off its contents.
        // The date is set after the copy, as the copy is a new file with a date of its own.
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(kModified, QFileDevice::FileModificationTime))
            return QString();
        return card;
    }();
    return path;
}

// Twelve clips over the card's movie, each opened through the kit as the clip loader does; fresh copies for
// each batch, since building changes the clips.
XQVanoBatchBuilder::SourceClips twelveCardClips() {
    // Loading happens once per process and the result is kept as the master set, which is not
    // handed out itself.
    static const XQVanoBatchBuilder::SourceClips loaded = [] {
        XQVanoBatchBuilder::SourceClips clips;
        for (int i = 0; i < 12; ++i) {
            // A clip that cannot be loaded is left out, so the list may be shorter than twelve.
            // The caller checks the count before it picks a clip by index.
            if (auto clip = PipelineTests::loadedSourceClip(cardClipPath())) clips.push_back(clip);
        }
        return clips;
    }();
    XQVanoBatchBuilder::SourceClips copies;
    for (const auto& clip : loaded) copies.push_back(clip->copy());
    return copies;
}

// One filter as a test expects it. Keys that are not listed in values are not compared, so a
// filter may carry more than is named here.
struct ExpectedFilter {
    QString type;
    QVariantMap values;  // the keys of the filter worth checking
};

// Mind the argument order: primaries, transfer, matrix here, but matrix, transfer, primaries in
// outputColorFilter below. The rows in this file use the same number for primaries and matrix, so
// (9, 16, 9) reads alike in both.
ExpectedFilter lutFilter(int primaries, int transfer, int matrix) {
    return {kXQVanoFilter3DLut,
            {{kXQVanoFilterInputColorPrimariesKey, primaries},
             {kXQVanoFilterInputColorTransferKey, transfer},
             {kXQVanoFilterInputColorMatrixKey, matrix}}};
}
ExpectedFilter outputColorFilter(int matrix, int transfer, int primaries) {
    return {kXQVanoFilterOutputColor,
            {{kXQVanoFilterColorMatrixKey, matrix},
             {kXQVanoFilterColorTransferKey, transfer},
             {kXQVanoFilterColorPrimariesKey, primaries},
             {kXQVanoFilterCodingRangeKey, 1}}};
}
// The insets are the same on opposite sides, so the point is used twice, as the rectangle's
// position and as its size. {240, 0} becomes x 240, y 0, width 240, height 0: with a frame 1440
// wide that makes 240 + 1440 + 240 = 1920. Without insets the rectangle is all zeros.
ExpectedFilter resizeFilter(QSizeF frame, QPointF insets = {}) {
    return {kXQVanoFilterResize,
            {{kXQVanoFilterFrameSizeKey, frame},
             {kXQVanoFilterEdgeInsetsKey, QRectF(insets, QSizeF(insets.x(), insets.y()))}}};
}

// Numbers compare by value whatever their type.
bool sameValue(const QVariant& actual, const QVariant& expected) {
    if (expected.typeId() == QMetaType::Int)
        return actual.canConvert<double>() && actual.toDouble() == expected.toInt();
    return actual == expected;
}

// One row of the table: a change to the default settings, and what the fourth converter must then
// look like. configure runs after the test has set the destination folder and the name template,
// so a row can replace either.
struct BuilderCase {
    const char* name;
    std::function<void(XQVanoBatchSettings&)> configure;
    QSizeF encoded;
    QSizeF display;
    // In the order in which they must appear. An empty list also demands that the effects entry is
    // missing from the video settings altogether.
    std::vector<ExpectedFilter> filters;
    const char* output;  // of the fourth clip, below the destination
    // Checked on the converter's clip and, in rows with filters, on the burnt-in timecode as well.
    const char* startTimecode;
};

}  // namespace

TEST(BatchBuilder, ConvertersOfCardClips) {
    // Set before the clips are loaded and built, and kept until the test ends, because the row
    // that takes its timecode from the modification date expects local time.
    ScopedTimeZone zone(kTimeZone);
    ASSERT_FALSE(cardClipPath().isEmpty());
    const XQVKLutPtr lut = XQVKLut::identity(2);
    // A size of 0 x 0 is what the settings hold when the frame is not resized. It differs from a
    // missing entry, which toSizeF would read as -1 x -1.
    const QSizeF none(0, 0), hd(1920, 1080), p720(1280, 720);
    // Makes a configure function for a row. The inner lambda captures by value because it is
    // called long after mode, encoded and display, the parameters of this call, have gone.
    const auto scaling = [](qint64 mode, QSizeF encoded, QSizeF display) {
        return [=](XQVanoBatchSettings& settings) {
            settings.setScalingMode(mode);
            settings.setScaledEncodedFrameSize(encoded);
            settings.setScaledDisplayFrameSize(display);
        };
    };
    // The targets differ from the 1, 1, 1 expected in the LUT row without conversion, so a row
    // shows by its numbers whether the conversion reached a filter.
    const auto colour = [](XQVanoBatchSettings& settings) {
        settings.setEnableColorConversion(true);
        settings.setTargetColorPrimaries(9);
        settings.setTargetColorTransfer(16);
        settings.setTargetColorMatrix(9);
    };
    // The source is 1440 x 1080. Fitted into 1280 x 720 it is limited by the height: 720 * 1440 /
    // 1080 = 960. Padded into 1920 x 1080 it keeps its size, and the spare 480 columns are split
    // into 240 on either side. The names end in 03 because the fourth clip has index 3 and a batch
    // of twelve calls for two digits.
    const BuilderCase cases[] = {
        {"scaling off", [](XQVanoBatchSettings&) {}, none, none, {}, "A003_03.mov", "01:00:00:00"},
        {"mode 0 fits the display size",
         scaling(0, p720, p720),
         {960, 720},
         {960, 720},
         {resizeFilter({960, 720})},
         "A003_03.mov",
         "01:00:00:00"},
        {"mode 1 pads into the target",
         scaling(1, hd, hd),
         hd,
         hd,
         {resizeFilter({1440, 1080}, {240, 0})},
         "A003_03.mov",
         "01:00:00:00"},
        {"mode 2 stretches", scaling(2, p720, p720), p720, p720, {resizeFilter(p720)}, "A003_03.mov", "01:00:00:00"},
        {"other modes do not resize", scaling(3, hd, hd), none, none, {}, "A003_03.mov", "01:00:00:00"},
        {"LUT",
         [&](XQVanoBatchSettings& settings) { settings.setLUT(lut); },
         none,
         none,
         {lutFilter(1, 1, 1), outputColorFilter(1, 1, 1)},
         "A003_03.mov",
         "01:00:00:00"},
        {"LUT with colour conversion",
         [&](XQVanoBatchSettings& settings) {
             // With a LUT present the conversion targets move to the LUT filter as its input
             // colour, and the output colour filter goes back to 1, 1, 1. Without a LUT, as in the
             // "colour conversion" row, the same targets go to the output colour filter.
             settings.setLUT(lut);
             colour(settings);
         },
         none,
         none,
         {lutFilter(9, 16, 9), outputColorFilter(1, 1, 1)},
         "A003_03.mov",
         "01:00:00:00"},
        {"colour conversion", colour, none, none, {outputColorFilter(9, 16, 9)}, "A003_03.mov", "01:00:00:00"},
        {"LUT, colour conversion and padding",
         [&](XQVanoBatchSettings& settings) {
             // Sets three options at once to pin the order of the filters: the LUT first, then the
             // output colour, and the resize last.
             settings.setLUT(lut);
             colour(settings);
             scaling(1, hd, hd)(settings);
         },
         hd,
         hd,
         {lutFilter(9, 16, 9), outputColorFilter(1, 1, 1), resizeFilter({1440, 1080}, {240, 0})},
         "A003_03.mov",
         "01:00:00:00"},
        {"unanswered token",
         [](XQVanoBatchSettings& settings) { settings.setFileNameTemplate("{{reel}}_{{scene}}"); },
         none,
         none,
         {},
         "A003_{{undefined-scene}}.mov",
         "01:00:00:00"},
        {"output dimensions of the source",
         [](XQVanoBatchSettings& settings) { settings.setFileNameTemplate("{{outputDimensions}}"); },
         none,
         none,
         {},
         "1440x1080.mov",
         "01:00:00:00"},
        {"output dimensions of the target",
         [&](XQVanoBatchSettings& settings) {
             settings.setFileNameTemplate("{{outputDimensions}}");
             // The resize filter follows from mode and sizes alone, as the earlier scaling rows
             // show without this switch. The {{outputDimensions}} token does depend on it: with
             // the switch off it would name the source's size.
             settings.setEnableScalingOptions(true);
             scaling(1, hd, hd)(settings);
         },
         hd,
         hd,
         {resizeFilter({1440, 1080}, {240, 0})},
         "1920x1080.mov",
         "01:00:00:00"},
        {"mirror 'mcup' depth 2",
         [](XQVanoBatchSettings& settings) {
             // A depth of 2 keeps the two folders nearest the file: from
             // Volumes/Card/DCIM/100/A003.mov the path below the destination is DCIM/100. Output
             // type 1 changes the extension to mxf.
             settings.setFileNameTemplate("{{sourcename}}");
             settings.setOutputType(1);
             settings.setEnableMirrorSource(true);
             settings.setMirrorStyle(kXQVanoMirrorStyleUp);
             settings.setMirrorSourceDepth(2);
         },
         none,
         none,
         {},
         "DCIM/100/A003.mxf",
         "01:00:00:00"},
        {"timecode from the modification date",
         [&](XQVanoBatchSettings& settings) {
             // The file date has no frame count, so the timecode ends in 00: 12:03:27 UTC, read in
             // the test's zone, gives 14:03:27:00.
             settings.setTimecodeOverwriteMode(2);
             colour(settings);  // so the burnt-in timecode can be checked too
         },
         none,
         none,
         {outputColorFilter(9, 16, 9)},
         "A003_03.mov",
         "14:03:27:00"},
        {"other timecode modes keep the source's",
         [](XQVanoBatchSettings& settings) { settings.setTimecodeOverwriteMode(3); },
         none,
         none,
         {},
         "A003_03.mov",
         "01:00:00:00"},
    };

    QTemporaryDir out;
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New settings, a new builder and new clip copies for each row keep one row's options and
        // timecode changes out of the next.
        auto settings = std::make_shared<XQVanoBatchSettings>();
        settings->setDestinationFolderURL(QUrl::fromLocalFile(out.path()));
        settings->setFileNameTemplate("{{reel}}_{{autoincrement}}");
        c.configure(*settings);
        XQVanoBatchBuilder builder;
        builder.setSourceClips(twelveCardClips());
        // This and the other ASSERT checks in the loop guard the indexing that follows, since a
        // plain EXPECT would carry on and read past the end.
        ASSERT_EQ(builder.sourceClips().size(), 12u);
        builder.setBatchSettings(settings);

        const auto converters = builder.arrayOfFileConverters();
        ASSERT_EQ(converters.size(), 12u);
        // The fourth clip rather than the first, so that its place in the batch shows in the
        // autoincrement number.
        const XQVanoFileConverterPtr& fourth = converters[3];
        EXPECT_TRUE(fourth->sourceClip()->isEqual(*builder.sourceClips()[3]));
        EXPECT_EQ(fourth->outputType(), settings->outputType());
        EXPECT_EQ(fourth->destinationURL(), QUrl::fromLocalFile(out.filePath(QString::fromUtf8(c.output))));
        // The start timecode is read from the converter's clip, because overwriting it is done on
        // the clip while the converters are built.
        EXPECT_EQ(fourth->sourceClip()->startTimecode()->timecodeString(), c.startTimecode);

        const QVariantMap video = fourth->videoSettings();
        EXPECT_EQ(video.value(kXQVanoOutputEncodedFrameSizeKey).toSizeF(), c.encoded);
        EXPECT_EQ(video.value(kXQVanoOutputDisplayFrameSizeKey).toSizeF(), c.display);
        EXPECT_FALSE(video.contains(kXQVanoH264OptionsKey));
        EXPECT_EQ(video.contains(kXQVanoFxOptionsKey), !c.filters.empty());
        const QVariantMap effects = video.value(kXQVanoFxOptionsKey).toMap();
        const QVariantList filters = effects.value(kXQVanoFxFiltersKey).toList();
        ASSERT_EQ(size_t(filters.size()), c.filters.size());
        for (size_t i = 0; i < c.filters.size(); ++i) {
            const QVariantMap filter = filters[qsizetype(i)].toMap();
            EXPECT_EQ(filter.value(kXQVanoFilterTypeKey).toString(), c.filters[i].type) << i;
            // Walks the expected keys, not the actual ones, so extra entries in the filter do not
            // fail the test.
            for (auto it = c.filters[i].values.begin(); it != c.filters[i].values.end(); ++it)
                EXPECT_TRUE(sameValue(filter.value(it.key()), it.value())) << i << " " << it.key().toStdString();
            if (c.filters[i].type == kXQVanoFilter3DLut) {
                EXPECT_EQ(filter.value(kXQVanoFilterLUTObjectKey).value<XQVKLutPtr>(), lut);
            }
        }
        // Without filters these rows have no effects entry, and so no burnt-in timecode to look
        // at. No row sets overlays, hence the empty overlay list.
        if (!c.filters.empty()) {
            EXPECT_TRUE(effects.value(kXQVanoFxOverlayItemsKey).toList().isEmpty());
            const auto burnt = effects.value(kXQVanoFxTimecodeKey).value<XQVKTimeCodeDescriptionPtr>();
            ASSERT_TRUE(burnt);
            EXPECT_EQ(burnt->timecodeString(), c.startTimecode);
        }
    }
}

TEST(BatchBuilder, FitRoundsTheComputedSideUpFromOddAndDownFromEven) {
    // A fractional result ends on an even number: an odd whole part goes up and an even one stays,
    // so 2159 / 2 = 1079.5 gives 1080 and 1000 * 1080 / 1920 = 562.5 gives 562. Whole results are
    // left alone even when odd, and so is the side taken from the box, such as 2159. Zero sizes
    // must come back as 0 x 0.
    const struct {
        QSizeF size;
        QSizeF box;
        QSizeF fitted;
    } cases[] = {
        {{1440, 1080}, {1920, 1080}, {1440, 1080}},  // pillar-boxed: the height is the box's
        {{1920, 1080}, {1440, 1080}, {1440, 810}},   // letter-boxed: the width is the box's
        {{2, 1}, {2159, 2000}, {2159, 1080}},        // 1079.5: odd whole part, up
        {{5, 1}, {5402, 2000}, {5402, 1080}},        // 1080.4: even whole part, down
        {{1920, 1080}, {1000, 1000}, {1000, 562}},   // 562.5: even whole part, down
        {{1, 1}, {1081, 2000}, {1081, 1081}},        // a whole odd number stays
        {{1440, 1080}, {0, 0}, {0, 0}},              // no box
        {{0, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XQVanoBatchBuilder::scaleSizeToFitWithinSize(c.size, c.box), c.fitted)
            << c.size.width() << "x" << c.size.height() << " in " << c.box.width() << "x" << c.box.height();
    }
}

TEST(BatchBuilder, FittingAnAnamorphicSourceKeepsItsShownAspect) {
    // 1440 x 1080 with 4:3 pixels: a 16:9 picture.
    auto clip = PipelineTests::sourceClip("/m/a.mov");
    clip->setEncodedSize(QSizeF(1440, 1080));
    clip->setDisplaySize(QSizeF(1920, 1080));
    // The shape to keep is that of the display size, 16:9, not that of the 1440 x 1080 stored
    // pixels. In the square target the width is the limit: 1000 * 9 / 16 = 562.5, rounded to 562,
    // which leaves (1000 - 562) / 2 = 219 above and below. The resize column is the drawn picture,
    // without its bars, in the stored pixels of the target.
    const struct {
        const char* what;
        qint64 mode;
        QSizeF targetEncoded, targetDisplay;
        QSizeF encoded, display, resize;
        QPointF insets;
    } cases[] = {
        {"padded into 16:9: fills it", 1, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {1920, 1080}, {}},
        {"padded into a square: bars above and below",
         1,
         {1000, 1000},
         {1000, 1000},
         {1000, 1000},
         {1000, 1000},
         {1000, 562},
         {0, 219}},
        {"padded into an anamorphic target: drawn in its pixels",
         1,
         {1440, 1080},
         {1920, 1080},
         {1440, 1080},
         {1920, 1080},
         {1440, 1080},
         {}},
        {"fitted at its own size: keeps its pixels",
         0,
         {1920, 1080},
         {1920, 1080},
         {1440, 1080},
         {1920, 1080},
         {1440, 1080},
         {}},
        {"fitted smaller: square pixels", 0, {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, {1280, 720}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = std::make_shared<XQVanoBatchSettings>();
        settings->setFileNameTemplate("{{sourcename}}");
        settings->setScalingMode(c.mode);
        settings->setScaledEncodedFrameSize(c.targetEncoded);
        settings->setScaledDisplayFrameSize(c.targetDisplay);
        XQVanoBatchBuilder builder;
        builder.setSourceClips({clip});
        builder.setBatchSettings(settings);
        const auto converters = builder.arrayOfFileConverters();
        ASSERT_EQ(converters.size(), 1u);
        const QVariantMap video = converters[0]->videoSettings();
        EXPECT_EQ(video.value(kXQVanoOutputEncodedFrameSizeKey).toSizeF(), c.encoded);
        EXPECT_EQ(video.value(kXQVanoOutputDisplayFrameSizeKey).toSizeF(), c.display);
        const QVariantList filters = video.value(kXQVanoFxOptionsKey).toMap().value(kXQVanoFxFiltersKey).toList();
        // One resize filter is expected in each row, even where the fitted size equals the
        // source's own.
        ASSERT_EQ(filters.size(), 1);
        const QVariantMap resize = filters[0].toMap();
        EXPECT_EQ(resize.value(kXQVanoFilterFrameSizeKey).toSizeF(), c.resize);
        EXPECT_EQ(resize.value(kXQVanoFilterEdgeInsetsKey).toRectF(),
                  QRectF(c.insets, QSizeF(c.insets.x(), c.insets.y())));
    }
}

TEST(BatchBuilder, ComputedMetadataNamesTheOutputSizeAndThePlaceInTheBatch) {
    // The builder shares this object with the test, so the changes made in the loop further down
    // take effect without another setBatchSettings call.
    auto settings = std::make_shared<XQVanoBatchSettings>();
    XQVanoBatchBuilder builder;
    builder.setBatchSettings(settings);
    // A hundred is the smallest batch whose count has three digits. The highest index, 99, has
    // only two, so the padding has to follow the count and not the index.
    XQVanoBatchBuilder::SourceClips clips(100);
    for (auto& clip : clips) {
        // The clips have the same path, so a clip's place cannot be found by path alone. The old
        // autoIncrement item must give way to the computed one, and its different capitals show
        // that the lookup by common key ignores case.
        clip = PipelineTests::sourceClip("/m/a.mov", {{"autoIncrement", "private", "stale"}});
        clip->setEncodedSize(QSizeF(1440, 1080));
        clip->setDisplaySize(QSizeF(1920, 1080));
    }
    builder.setSourceClips(clips);
    // Builds the computed metadata anew on each call, so it reflects the settings and the rotation
    // of that moment. A key that is not found gives an empty string instead of a null access.
    const auto value = [&](const XQVanoSourceClipItemPtr& clip, const char* key) {
        const auto item = builder.buildComputedMetadataForSourceClip(clip)->getBestValueForCommonKeyInKeyspace(
            QString::fromUtf8(key), "private");
        return item ? item->valueAsString() : QString();
    };
    EXPECT_EQ(value(clips[0], "autoincrement"), "000");
    EXPECT_EQ(value(clips[42]->copy(), "autoincrement"), "042");  // a copy finds its original's place
    EXPECT_EQ(value(PipelineTests::sourceClip("/m/other.mov"), "autoincrement"), "");  // not in the batch
    EXPECT_EQ(value(clips[0], "outputDimensions"), "1920x1080");                       // the display size
    // The computed values go into the returned collection. The clip's own metadata must still hold
    // the old item.
    EXPECT_EQ(clips[0]->metadata()->getBestValueForCommonKeyInKeyspace("autoincrement")->valueAsString(), "stale");

    // With the switch off or unset the source's display size counts, whatever the mode. With it on
    // and no mode set, the target's size is expected, and an unknown mode such as 5 gives 0x0. A
    // quarter turn swaps 1920x1080 to 1080x1920; fitted to a height of 720 that is 720 * 9 / 16 =
    // 405 wide. Padding fills the target, so there the turn does not show.
    const struct {
        std::optional<bool> scaling;
        std::optional<qint64> mode;
        const char* dimensions;
        int rotation = 0;
    } cases[] = {
        // Fitting keeps the picture's shape as shown: the 16:9 display size fills a 16:9 target.
        {std::nullopt, 0, "1920x1080"},
        {false, 1, "1920x1080"},
        {true, 0, "1280x720"},
        {true, std::nullopt, "1280x720"},
        {true, 1, "1280x720"},
        {true, 2, "1280x720"},
        {true, 5, "0x0"},
        // Turned a quarter, the picture is written standing up: 9:16.
        {false, 0, "1080x1920", 90},
        {true, 0, "405x720", 270},
        {true, 1, "1280x720", 90},
        {true, 0, "1280x720", 180},
    };
    for (const auto& c : cases) {
        // The switch, the mode and the rotation are written in each pass, unset values included,
        // so nothing is left over from the row before.
        settings->setEnableScalingOptions(c.scaling);
        settings->setScalingMode(c.mode);
        settings->setScaledDisplayFrameSize(QSizeF(1280, 720));
        clips[0]->setRotation(c.rotation);
        EXPECT_EQ(value(clips[0], "outputDimensions"), c.dimensions) << c.mode.value_or(-1) << " " << c.rotation;
    }
}

TEST(BatchBuilder, OverlayTextsAreExpandedPerClip) {
    // The expanded modification date below is in local time, so the zone has to be fixed for the
    // text to be the same on every machine.
    ScopedTimeZone zone(kTimeZone);
    ASSERT_FALSE(cardClipPath().isEmpty());
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setFileNameTemplate("{{sourcename}}");
    settings->setDestinationFolderURL(QUrl::fromLocalFile(QDir::tempPath()));
    // Carries one token of each kind: one answered by the clip, the timecode in mixed case, a
    // date, and one that nothing answers.
    const QVariantMap text{{"overlayType", "textOverlay"},
                           {"fontName", "Courier"},
                           {"tokenString", "{{reel}} {{TimeCode}} {{modificationDate}} {{nope}}"}};
    const QVariantMap image{{"overlayType", "imageOverlay"}, {"imagePath", "/m/logo.png"}};
    settings->setOverlayItems({text, image});
    settings->setEnableOverlayOptions(false);  // present is enough

    XQVanoBatchBuilder builder;
    builder.setSourceClips({PipelineTests::loadedSourceClip(cardClipPath())});
    builder.setBatchSettings(settings);
    auto converters = builder.arrayOfFileConverters();
    ASSERT_EQ(converters.size(), 1u);
    const QVariantMap effects = converters[0]->videoSettings().value(kXQVanoFxOptionsKey).toMap();
    EXPECT_TRUE(effects.value(kXQVanoFxFiltersKey).toList().isEmpty());
    const QVariantList overlays = effects.value(kXQVanoFxOverlayItemsKey).toList();
    ASSERT_EQ(overlays.size(), 2);
    // Starts from the text item as it was given, so the comparison also proves that expanding the
    // tokens leaves its other entries alone.
    QVariantMap expected = text;
    // The timecode is not filled in: its token stays, written in capitals. The unanswered token
    // gets the prefix undefined-, as in file names. The date is 5 March 2024, 14:03:27 local time,
    // written month first on a twelve-hour clock.
    expected.insert("tokenString", "A003 {{TIMECODE}} 3/5/24, 2:03:27 PM {{undefined-nope}}");
    EXPECT_EQ(overlays[0].toMap(), expected);
    EXPECT_EQ(overlays[1].toMap(), image);
    // Overlays alone are enough to bring the start timecode into the effects, even though the
    // filter list is empty.
    EXPECT_EQ(effects.value(kXQVanoFxTimecodeKey).value<XQVKTimeCodeDescriptionPtr>()->timecodeString(), "01:00:00:00");

    // Without the switch the overlays stay out.
    settings->setEnableOverlayOptions(std::nullopt);
    // The same builder builds again from the changed settings. With neither filters nor overlays
    // left, the whole effects entry has to go, not just its overlay list.
    converters = builder.arrayOfFileConverters();
    EXPECT_FALSE(converters[0]->videoSettings().contains(kXQVanoFxOptionsKey));
}

TEST(BatchBuilder, SettingsDictionariesCarryTheBatchOptions) {
    auto settings = std::make_shared<XQVanoBatchSettings>();
    settings->setFileNameTemplate("{{sourcename}}");
    settings->setVideocodec(XQVKFourCC("avc1"));
    settings->setFramerate(kXQVKFrameRate25);
    settings->setScalingQuality(1);
    // These four encoder values are set while the H.264 options are still unset. The first build
    // must leave them out, and the second must bring them in.
    settings->setTargetBitrate(8000);
    settings->setKeyFrameDuration(2.5);
    settings->setEncodingProfile(3);
    settings->setEntropyCoding(1);
    // This clip is not read from a file, so the source name for the template is supplied as
    // metadata. The version item stands for one left by an earlier conversion, which the builder
    // has to replace.
    const auto clip = PipelineTests::sourceClip(
        "/m/a.mov", {{"sourcename", "file", "a"}, {"com.vuvezezovuzu.vellorin.version", "mdta", "Old 0.1, 1"}});
    XQVanoBatchBuilder builder;
    builder.setSourceClips({clip});
    builder.setBatchSettings(settings);

    // Compared as a whole map, so an unexpected extra entry fails the test just as a missing one
    // does.
    const QVariantMap baseVideo{{kXQVanoOutputVideoCodecKey, qint64(XQVKFourCC("avc1"))},
                                {kXQVanoOutputEncodedFrameSizeKey, QSizeF(0, 0)},
                                {kXQVanoOutputDisplayFrameSizeKey, QSizeF(0, 0)},
                                {kXQVanoOutputFramerateKey, qint64(kXQVKFrameRate25)},
                                {kXQVanoOutputScalingQualityKey, qint64(1)}};
    auto converters = builder.arrayOfFileConverters();
    ASSERT_EQ(converters.size(), 1u);
    EXPECT_EQ(converters[0]->videoSettings(), baseVideo);
    EXPECT_EQ(converters[0]->audioSettings(), (QVariantMap{{kXQVanoOutputAudioCodecKey, qint64(0)}}));
    // With no destination folder set, the output path falls in the source's own folder.
    EXPECT_EQ(converters[0]->destinationURL(), QUrl::fromLocalFile("/m/a.mov"));

    // The metadata written into the file names this program, once.
    const auto versions = converters[0]->metadata()->getCollectionForCommonKey("vellorinversion")->metadataItems();
    // A count of one shows that the old version item was replaced, not joined by a second one.
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]->key(), "com.vuvezezovuzu.vellorin.version");
    EXPECT_EQ(versions[0]->keySpace(), "mdta");
    // Checks the form: three numbers joined by dots, a comma, then a last part without spaces. The
    // old text "Old 0.1, 1" cannot match. The comparison after it ties the value to the builder's
    // own text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Vellorin \\d+\\.\\d+\\.\\d+, \\S+$"))
                    .match(versions[0]->valueAsString())
                    .hasMatch())
        << versions[0]->valueAsString().toStdString();
    EXPECT_EQ(versions[0]->valueAsString(), XQVanoBatchBuilder::programVersionText());

    settings->setEnableH264Options(false);  // present is enough
    // The code has four characters, so the trailing space is part of it.
    settings->setAudiocodec(XQVKFourCC("aac "));
    settings->setEnableStripEmptyAudio(true);
    settings->setEnablePreserveFirstAudioTracks(true);
    // The count comes with its own switch, set just above, and appears in the audio settings as an
    // unsigned 64-bit number.
    settings->setPreserveFirstAudioTracksCount(2);
    settings->setEnableIconikMultichannelAACMode(true);
    converters = builder.arrayOfFileConverters();
    // Built from the first expectation, so the second build may differ from it by the H.264 entry
    // and nothing else.
    QVariantMap video = baseVideo;
    video.insert(kXQVanoH264OptionsKey, QVariantMap{{kXQVanoH264TargetBitrateKey, qint64(8000)},
                                                    {kXQVanoH264KeyFrameDurationKey, 2.5},
                                                    {kXQVanoH264EncodingProfileKey, qint64(3)},
                                                    {kXQVanoH264EntropyCodingKey, qint64(1)}});
    EXPECT_EQ(converters[0]->videoSettings(), video);
    EXPECT_EQ(converters[0]->audioSettings(), (QVariantMap{{kXQVanoOutputAudioCodecKey, qint64(XQVKFourCC("aac "))},
                                                           {kXQVanoOutputStripSilentTracksKey, true},
                                                           {kXQVanoOutputPreserveFirstAudioTracksKey, quint64(2)},
                                                           {kXQVanoOutputIconikMultichannelAACModeKey, true}}));
}
