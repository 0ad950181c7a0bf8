/*
 * Turns a list of source clips and one set of batch settings into file converters, and checks
 * beforehand whether the batch can work. testOutputFiles() is the check: it drops clips that
 * cannot be loaded from the list, gathers problems in errorList_ and is meant to run before
 * arrayOfFileConverters(), which makes a converter for each remaining clip with a destination.
 * Both sides rest on the same two helpers, frameSizesForClip() for the picture sizes and
 * buildComputedMetadataForSourceClip() for the values in names and overlay texts. A change to
 * either therefore affects the checks and the conversion together. The individual checks return
 * lists of problems, empty when nothing is wrong.
 */
#include "Vano/Pipeline/XQVanoBatchBuilder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/AppInfo.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"

namespace {

// A clip whose files were moved or deleted since it was opened cannot be read any more: it is left out like a
// clip that could not be loaded, rather than failing once its conversion starts.
bool sourceFilesArePresent(const XQVanoSourceClipItem& clip) {
    const XQVKClipItemPtr item = clip.clipitem();
    // A clip without a clip item has no files to look for and counts as present, as do addresses
    // that are not local files.
    if (!item) return true;
    const QList<QUrl> urls = item->allURLs();
    return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
        if (!url.isLocalFile()) return true;
        const QFileInfo file(url.toLocalFile());
        return file.exists();
    });
}

using Names = XQVanoBatchNameUtilities;

const QString kPrivateKeySpace = QStringLiteral("private");
const QString kOutputDimensionsKey = QStringLiteral("outputDimensions");
const QString kAutoincrementKey = QStringLiteral("autoincrement");
const QString kVersionCommonKey = QStringLiteral("vellorinversion");
const QString kVersionKey = QStringLiteral("com.vuvezezovuzu.vellorin.version");
const QString kQuickTimeMetadataKeySpace = QStringLiteral("mdta");
const QString kFileKeySpace = QStringLiteral("file");
// Compared without regard to case both where overlay texts are expanded and where their metadata
// is checked; the two places must treat it alike.
const QString kTimecodeToken = QStringLiteral("timecode");

// Sizes of one clip's output: encoded, display, the picture inside the encoded frame and the padding
// around it (horizontal, vertical).
struct FrameSizes {
    // All zero means that no scaling was worked out: no resize filter is added, and callers fall
    // back to the clip's own size.
    QSizeF encoded{0, 0};
    QSizeF display{0, 0};
    QSizeF resize{0, 0};
    QPointF insets{0, 0};
};

// A size of the clip's stored picture as the output has it: the transcode client turns the picture by the clip's
// rotation before it is scaled, so a quarter turn swaps its sides.
QSizeF turnedForClip(QSizeF size, const XQVanoSourceClipItem& clip) {
    const int rotation = clip.rotation().value_or(0);
    // The double remainder also handles negative angles: -90 gives -90, then 90, and the sides are
    // swapped; 270 gives 90 as well, while 180 gives 0 and leaves the size alone.
    if (((rotation % 180) + 180) % 180 == 90) size.transpose();
    return size;
}

// Fitting keeps the shape of the picture as it is shown (its display size, turned as the clip is), so a source
// with non-square pixels or a rotation keeps its aspect; the output's pixels are square unless it keeps the
// source's own encoded size.
FrameSizes frameSizesForClip(const XQVanoSourceClipItem& clip, const XQVanoBatchSettings& settings) {
    FrameSizes sizes;
    const auto fit = XQVanoBatchBuilder::scaleSizeToFitWithinSize;
    const QSizeF shownSize = turnedForClip(clip.displaySize(), clip);
    const QSizeF encodedSize = turnedForClip(clip.encodedSize(), clip);
    // The sizes depend on the mode alone, not on whether scaling is switched on. An unset mode
    // counts as 0, and there a target of 0 x 0 makes every size 0 x 0, which later code reads as
    // "not scaled".
    switch (settings.scalingMode().value_or(0)) {
        case 0:
            // The source's encoded size is kept only when it fits the result exactly. A picture
            // stored as 1440 x 1080 and shown as 1920 x 1080 keeps 1440 x 1080 in a box of 1920 x
            // 1080. In a box of 1280 x 720 the fit gives 960 x 720, which is not the stored size,
            // so the output is encoded as 1280 x 720 with square pixels.
            sizes.display = fit(shownSize, settings.scaledDisplayFrameSize());
            sizes.encoded = sizes.resize = fit(encodedSize, sizes.display);
            if (sizes.encoded != encodedSize) sizes.encoded = sizes.resize = sizes.display;
            break;
        case 1: {
            sizes.encoded = settings.scaledEncodedFrameSize();
            sizes.display = settings.scaledDisplayFrameSize();
            // Fitted in the target's display space, then drawn in its encoded pixels.
            const QSizeF shown = fit(shownSize, sizes.display);
            // With a target encoded as 1440 x 1080 and shown as 1920 x 1080, a 4:3 picture is
            // fitted to 1440 x 1080 as shown. In encoded pixels its width becomes 1440 x 1440 /
            // 1920 = 1080, and (1440 - 1080) / 2 = 180 pixels of padding remain on the left and on
            // the right. The check for a positive display size avoids a division by zero.
            sizes.resize = shown;
            if (sizes.encoded != sizes.display && sizes.display.width() > 0 && sizes.display.height() > 0) {
                sizes.resize = QSizeF(std::round(shown.width() * sizes.encoded.width() / sizes.display.width()),
                                      std::round(shown.height() * sizes.encoded.height() / sizes.display.height()));
            }
            sizes.insets = QPointF((sizes.encoded.width() - sizes.resize.width()) / 2,
                                   (sizes.encoded.height() - sizes.resize.height()) / 2);
            break;
        }
        case 2:
            // The picture fills the whole target whatever its own shape, so there is no padding
            // and the clip's size plays no part.
            sizes.encoded = sizes.resize = settings.scaledEncodedFrameSize();
            sizes.display = settings.scaledDisplayFrameSize();
            break;
        // An unknown mode leaves all sizes at zero, which means no scaling.
        default:
            break;
    }
    return sizes;
}

// True only when both sides are zero. QSizeF::isEmpty() is broader: one side of zero or less is
// enough for it.
bool isZero(const QSizeF& size) { return size.width() == 0 && size.height() == 0; }

// A size side as a whole number of pixels for "%dx%d": truncated, 0 when it is no number.
int wholePixels(double side) {
    // Infinity and NaN have no integer value, and a double outside the range of int must not be
    // cast; hence the test and the clamp before the conversion.
    if (!std::isfinite(side)) return 0;
    return int(std::clamp(side, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The start timecode from the file's creation (mode 1) or modification (mode 2) time of day, in local time,
// at frame 00.
void overwriteTimecode(const XQVanoSourceClipItemPtr& clip, const XQVanoBatchSettings& settings) {
    // Changes the clip itself, not a copy, so it has to run before the clip's start timecode is
    // read for the converter. Any other mode, a clip without metadata or a missing or invalid date
    // leaves the clip as it was. A file made at 14:05:09 local time gives "14:05:09:00".
    const qint64 mode = settings.timecodeOverwriteMode().value_or(0);
    if ((mode != 1 && mode != 2) || !clip->metadata()) return;
    const QString key = mode == 2 ? QStringLiteral("modificationDate") : QStringLiteral("creationDate");
    const XQMetadataItemPtr item = clip->metadata()->getBestValueForCommonKeyInKeyspace(key, kFileKeySpace);
    const QDateTime date = item ? item->metadataValue().toDateTime() : QDateTime();
    if (!date.isValid()) return;
    // Latin digits whatever the locale: the text is read back as a timecode.
    const QString text = date.toLocalTime().toString(QStringLiteral("HH:mm:ss:00"));
    // The clip's own frame rate is used, not the one the batch converts to. Text that gives no
    // timecode leaves the clip without the override.
    if (auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate(text, clip->framerate()))
        clip->setOverrideTimecode(timecode);
}

// A token of an overlay text: the running timecode is left for the effects engine to burn in.
QString overlayValueForToken(const XQMetadataContainerPtr& metadata, const QString& token) {
    // The result is the text that gets drawn, so a token without metadata stays visible as
    // "{{undefined-name}}" instead of vanishing.
    // insufficientMetadataForOverlaysWithBatchSettings() reports such tokens before the
    // conversion.
    if (token.compare(kTimecodeToken, Qt::CaseInsensitive) == 0) return QStringLiteral("{{TIMECODE}}");
    const XQMetadataItemPtr item = metadata ? metadata->getBestValueForCommonKeyInKeyspace(token) : nullptr;
    if (!item) return QStringLiteral("{{undefined-%1}}").arg(token);
    const QDateTime date = item->isDateTimeType() ? item->metadataValue().toDateTime() : QDateTime();
    // The short date and medium time of the POSIX English locale.
    if (date.isValid()) return QLocale::c().toString(date.toLocalTime(), QStringLiteral("M/d/yy, h:mm:ss AP"));
    return item->valueAsString();
}

QVariantMap filterOfType(const QString& type, std::initializer_list<std::pair<QString, QVariant>> values) {
    QVariantMap filter(values);
    // Inserted last, so the type wins even if the values held an entry under the same key.
    filter.insert(kXQVanoFilterTypeKey, type);
    return filter;
}

// Builds the filters in list order: the LUT with its output colours, or the plain colour
// conversion, and then the resize. With neither colours nor sizes to change the list is empty, and
// videoSettingsForClip() can leave the effects options out.
QVariantList filtersForSettings(const XQVanoBatchSettings& settings, const FrameSizes& sizes) {
    QVariantList filters;
    const qint64 primaries = settings.targetColorPrimaries().value_or(0);
    const qint64 transfer = settings.targetColorTransfer().value_or(0);
    const qint64 matrix = settings.targetColorMatrix().value_or(0);
    if (settings.LUT()) {
        // The LUT is told the pictures come in the target colours (1, 1, 1 without a conversion); what it
        // gives is Rec. 709 (code 1) in video range.
        const bool convert = settings.enableColorConversion();
        // With a LUT the target colours only describe what goes into it; the output filter that
        // follows is fixed to code 1, whatever target the settings name.
        filters << filterOfType(kXQVanoFilter3DLut, {{kXQVanoFilterLUTObjectKey, QVariant::fromValue(settings.LUT())},
                                                     {kXQVanoFilterInputColorPrimariesKey, convert ? primaries : 1},
                                                     {kXQVanoFilterInputColorTransferKey, convert ? transfer : 1},
                                                     {kXQVanoFilterInputColorMatrixKey, convert ? matrix : 1}});
        filters << filterOfType(kXQVanoFilterOutputColor, {{kXQVanoFilterColorMatrixKey, 1},
                                                           {kXQVanoFilterColorTransferKey, 1},
                                                           {kXQVanoFilterColorPrimariesKey, 1},
                                                           {kXQVanoFilterCodingRangeKey, 1}});
    } else if (settings.enableColorConversion()) {
        filters << filterOfType(kXQVanoFilterOutputColor, {{kXQVanoFilterColorMatrixKey, matrix},
                                                           {kXQVanoFilterColorTransferKey, transfer},
                                                           {kXQVanoFilterColorPrimariesKey, primaries},
                                                           {kXQVanoFilterCodingRangeKey, 1}});
    }
    if (!isZero(sizes.resize)) {
        // The inset is stored twice, as the rectangle's position and as its size, because the
        // padding is the same on opposite sides. An inset of 180 and 0 becomes QRectF(180, 0, 180,
        // 0); these are four edge widths, not an area.
        filters << filterOfType(
            kXQVanoFilterResize,
            {{kXQVanoFilterFrameSizeKey, sizes.resize},
             {kXQVanoFilterEdgeInsetsKey, QRectF(sizes.insets, QSizeF(sizes.insets.x(), sizes.insets.y()))}});
    }
    return filters;
}

// The overlay dictionaries with their texts expanded from the clip's computed metadata: the values the
// pre-flight checked and the file names use.
QVariantList overlaysForClip(const XQMetadataContainerPtr& metadata, const XQVanoBatchSettings& settings) {
    QVariantList overlays;
    // The test is whether the option holds a value at all, not what that value is. The overlay
    // checks of the pre-flight use the same test, so that they look at exactly the overlays that
    // are handed on.
    if (!settings.enableOverlayOptions().has_value()) return overlays;
    for (const QVariant& entry : settings.overlayItems()) {
        // A copy of the stored entry: the expanded text belongs to one clip, and the settings must
        // keep the template for the next.
        QVariantMap overlay = entry.toMap();
        // Image overlays have no text.
        if (overlay.contains(kXQVanoOverlayTokenStringKey)) {
            overlay.insert(kXQVanoOverlayTokenStringKey,
                           KJTemplate().buildStringFromTemplateWithLookupBlock(
                               overlay.value(kXQVanoOverlayTokenStringKey).toString(),
                               [&](const QString& token) { return overlayValueForToken(metadata, token); }));
        }
        overlays << overlay;
    }
    return overlays;
}

// Unset options are passed on as 0; for the video codec that means the picture is copied rather
// than encoded, as sourcesNotCompatibleWithOutput() reads it too. The sizes come from the caller,
// so that the entries here and the resize filter agree.
QVariantMap videoSettingsForClip(const XQVanoSourceClipItem& clip, const XQMetadataContainerPtr& computedMetadata,
                                 const XQVanoBatchSettings& settings, const FrameSizes& sizes) {
    QVariantMap video{{kXQVanoOutputVideoCodecKey, settings.videocodec().value_or(0)},
                      {kXQVanoOutputEncodedFrameSizeKey, sizes.encoded},
                      {kXQVanoOutputDisplayFrameSizeKey, sizes.display},
                      {kXQVanoOutputFramerateKey, settings.framerate().value_or(0)},
                      {kXQVanoOutputScalingQualityKey, settings.scalingQuality().value_or(0)}};
    const QVariantList filters = filtersForSettings(settings, sizes);
    const QVariantList overlays = overlaysForClip(computedMetadata, settings);
    // The effects entry appears as soon as there is one filter or one overlay, and it then carries
    // both lists and the timecode. Without either, the key is absent altogether.
    if (!filters.isEmpty() || !overlays.isEmpty()) {
        video.insert(kXQVanoFxOptionsKey,
                     QVariantMap{{kXQVanoFxFiltersKey, filters},
                                 {kXQVanoFxOverlayItemsKey, overlays},
                                 {kXQVanoFxTimecodeKey, QVariant::fromValue(clip.startTimecode())}});
    }
    // As with the overlays, the presence of a value switches this group on.
    if (settings.enableH264Options().has_value()) {
        video.insert(kXQVanoH264OptionsKey,
                     QVariantMap{{kXQVanoH264TargetBitrateKey, settings.targetBitrate().value_or(0)},
                                 {kXQVanoH264KeyFrameDurationKey, settings.keyFrameDuration().value_or(0.0)},
                                 {kXQVanoH264EncodingProfileKey, settings.encodingProfile().value_or(0)},
                                 {kXQVanoH264EntropyCodingKey, settings.entropyCoding().value_or(0)}});
    }
    return video;
}

// The optional entries are present only when their option is on, so a reader has to treat an
// absent key as "off". When only the first tracks are to be preserved and no count is set, the
// count is passed on as 0.
QVariantMap audioSettingsForSettings(const XQVanoBatchSettings& settings) {
    QVariantMap audio{{kXQVanoOutputAudioCodecKey, settings.audiocodec().value_or(0)}};
    if (settings.enableStripEmptyAudio()) audio.insert(kXQVanoOutputStripSilentTracksKey, true);
    if (settings.enablePreserveFirstAudioTracks()) {
        audio.insert(kXQVanoOutputPreserveFirstAudioTracksKey,
                     QVariant::fromValue<quint64>(settings.preserveFirstAudioTracksCount().value_or(0)));
    }
    if (settings.enableIconikMultichannelAACMode()) audio.insert(kXQVanoOutputIconikMultichannelAACModeKey, true);
    return audio;
}

// The heading goes into the error's domain argument and the longer text into its description.
// Descriptions may hold %source and %destination, which belong to the clip and the folder given
// here; QString::arg() replaces only numbered marks such as %1 and leaves these two untouched. A
// problem that is not fatal is a warning.
XQVanoOutputFileError problem(const QString& description, const QString& heading, bool fatal,
                              const XQVanoSourceClipItemPtr& clip = nullptr, const QUrl& destination = QUrl()) {
    return XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(description, heading, fatal, clip,
                                                                                 destination);
}

// Gathers the unexpanded templates, which is what the key checks need; image overlays have no text
// entry and are passed over.
QStringList overlayTexts(const XQVanoBatchSettings& settings) {
    QStringList texts;
    for (const QVariant& entry : settings.overlayItems()) {
        const QVariantMap overlay = entry.toMap();
        if (overlay.contains(kXQVanoOverlayTokenStringKey))
            texts << overlay.value(kXQVanoOverlayTokenStringKey).toString();
    }
    return texts;
}

}  // namespace

QString XQVanoBatchBuilder::programVersionText() {
    const TLVSharedModels::AppInfo program = TLVSharedModels::AppInfo::main();
    return QStringLiteral("%1 %2, %3").arg(program.name(), program.version().description(), program.buildNumber());
}

const XQVanoBatchSettings& XQVanoBatchBuilder::settings() const {
    // The static default set gives the returned reference something to refer to when no settings
    // were assigned. Otherwise the reference points into batchSettings_ and is good only as long
    // as that object lives.
    static const XQVanoBatchSettings defaults;
    return batchSettings_ ? *batchSettings_ : defaults;
}

QSizeF XQVanoBatchBuilder::scaleSizeToFitWithinSize(const QSizeF& size, const QSizeF& box) {
    const float w1 = float(size.width()), h1 = float(size.height());
    const float w2 = float(box.width()), h2 = float(box.height());
    // Shapes are compared as height divided by width. A box taller in shape than the picture is
    // filled in width, any other in height: 1920 x 1080 (0.5625) in 1280 x 1000 (0.78125) gives
    // 1280 x 720. Small pictures are enlarged as well, since one side is always taken from the
    // box.
    const float a1 = h1 / w1, a2 = h2 / w2;
    // Round up from an odd whole part, down from an even one.
    const auto rounded = [](float side) {
        if (!std::isfinite(side)) return 0.0f;
        // Moves a fraction towards an even number: 1920 x 800 in 1280 x 720 has a height of
        // 533.33, whose whole part is odd, so it becomes 534, while 532.8 would become 532. A side
        // that comes out as exactly 533 stays odd, so callers that need even sizes still have to
        // check.
        return std::fmod(std::trunc(side), 2.0f) != 0 ? std::ceil(side) : std::floor(side);
    };
    float width = 0, height = 0;
    if (a2 > a1) {
        width = w2;
        height = rounded(a1 * w2);
    } else {
        height = h2;
        width = rounded(h2 / a1);
    }
    // Divisions by zero above give infinity or NaN, which are turned into 0. A source of 0 x 0 has
    // no shape and comes back with a width of 0, and a box of 0 x 0 gives 0 x 0.
    return QSizeF(std::isfinite(width) ? width : 0, std::isfinite(height) ? height : 0);
}

QSizeF XQVanoBatchBuilder::outputDisplayFrameSizeForClip(const XQVanoSourceClipItem& clip,
                                                         const XQVanoBatchSettings& settings) {
    // Either side being zero or less counts as "no scaled size", and the clip's own display size,
    // turned with its rotation, takes over. When that is empty too, the answer is exactly 0 x 0.
    const QSizeF scaled = frameSizesForClip(clip, settings).display;
    if (!scaled.isEmpty()) return scaled;
    const QSizeF size = turnedForClip(clip.displaySize(), clip);
    return size.isEmpty() ? QSizeF(0, 0) : size;
}

// Returns a new container each time; the clip's own metadata stays free of these private values.
// They exist only for file names, overlay texts and checks, which is why arrayOfFileConverters()
// starts again from the clip's metadata for what it writes into the file.
XQMetadataContainerPtr XQVanoBatchBuilder::buildComputedMetadataForSourceClip(
    const XQVanoSourceClipItemPtr& clip) const {
    const XQVanoBatchSettings& settings = this->settings();
    // The size the output is shown at: Scaling's, else the clip's own picture as the output turns it.
    const QSizeF size = settings.enableScalingOptions().value_or(false) ? frameSizesForClip(*clip, settings).display
                                                                        : turnedForClip(clip->displaySize(), *clip);

    XQMetadataContainerPtr metadata = clip->metadata() ? clip->metadata()->copy() : XQMetadataContainer::container();
    // Cleared first, so that the computed size is the only value found under this key even if the
    // source brought one along. Both sides are cut to whole pixels, for example "1920x1080".
    metadata->clearCommonKey(kOutputDimensionsKey);
    metadata->addValue(std::make_shared<XQMetadataItemString>(
        kOutputDimensionsKey, kPrivateKeySpace,
        QStringLiteral("%1x%2").arg(wholePixels(size.width())).arg(wholePixels(size.height()))));
    metadata->clearCommonKey(kAutoincrementKey);
    // A copy of a clip finds the place of its original.
    const auto found = std::find_if(sourceClips_.begin(), sourceClips_.end(),
                                    [&](const XQVanoSourceClipItemPtr& item) { return item->isEqual(*clip); });
    // The number is the clip's place in the list, counted from 0 and filled with zeros on the
    // left: place 7 with three digits is "007". The first equal clip decides. A clip that is not
    // in the list gets no number, and any value the source had under this key is gone.
    if (found != sourceClips_.end()) {
        const int places = int(Names::decimalPlacesForSourceItems(sourceClips_));
        metadata->addValue(std::make_shared<XQMetadataItemString>(
            kAutoincrementKey, kPrivateKeySpace,
            QStringLiteral("%1").arg(quint64(found - sourceClips_.begin()), places, 10, QLatin1Char('0'))));
    }
    return metadata;
}

QUrl XQVanoBatchBuilder::makeOutputFileURLFromInputURLAndMetaData(const QUrl& inputURL,
                                                                  const XQMetadataContainerPtr& metadata) const {
    return Names::outputURLForInputURLWithNamingStringMetadataAndBatchSettings(inputURL, settings().fileNameTemplate(),
                                                                               metadata, settings());
}

// Prepares every clip in a fixed order: empty metadata entries go first, then the timecode
// override is set, and only then are the computed values, the name and the video settings derived
// from them. The first two steps change the clips themselves, so a second call starts from clips
// that already carry them.
XQVanoBatchBuilder::FileConverters XQVanoBatchBuilder::arrayOfFileConverters() {
    const XQVanoBatchSettings& settings = this->settings();
    FileConverters converters;
    for (const XQVanoSourceClipItemPtr& clip : sourceClips_) {
        if (clip->metadata()) clip->metadata()->removeEmptyEntries();
        const FrameSizes sizes = frameSizesForClip(*clip, settings);
        overwriteTimecode(clip, settings);
        const XQMetadataContainerPtr computed = buildComputedMetadataForSourceClip(clip);
        const QUrl destination = makeOutputFileURLFromInputURLAndMetaData(clip->clipURL(), computed);
        // A clip for which no output name can be made gets no converter, so the result may be
        // shorter than the clip list and its positions must not be used to find a clip; each
        // converter carries its own.
        if (destination.isEmpty()) continue;

        auto converter = std::make_shared<XQVanoFileConverter>();
        converter->setOutputType(settings.outputType());
        converter->setDestinationURL(destination);
        converter->setDestinationFolderURL(settings.destinationFolderURL());
        converter->setVideoSettings(videoSettingsForClip(*clip, computed, settings, sizes));
        converter->setAudioSettings(audioSettingsForSettings(settings));
        XQMetadataContainerPtr metadata =
            clip->metadata() ? clip->metadata()->copy() : XQMetadataContainer::container();
        // The source's own version entry is dropped before this program's is added, so the new
        // file names the program that wrote it and not the one that made the source.
        metadata->clearCommonKey(kVersionCommonKey);
        metadata->addValue(
            std::make_shared<XQMetadataItemString>(kVersionKey, kQuickTimeMetadataKeySpace, programVersionText()));
        converter->setMetadata(metadata);
        converter->setSourceClip(clip);
        converters.push_back(std::move(converter));
    }
    return converters;
}

// Looks at the settings alone, not at the clips, and gives at most one problem. The output types
// are plain numbers here: 0 is QuickTime, 1 and 2 are the MXF kinds and 3 is MPEG-4, as the
// messages show. Codec 0 is passthrough and counts as PCM, while "none" writes no sound and ends
// the check at once.
XQVanoOutputFileErrors XQVanoBatchBuilder::audioNotCompatibleWithContainer(const XQVanoBatchSettings& settings) {
    const FourCharCode codec = FourCharCode(settings.audiocodec().value_or(0));
    if (codec == XQVKFourCC("none")) return {};
    const bool pcm = codec == 0 || codec == XQVKFourCC("lpcm");
    const QString heading = QStringLiteral("❗️Audio format not supported by the output container.");
    const int32_t type = settings.outputType();
    if (type == 3 && pcm) {
        return {problem(codec == 0 ? QStringLiteral("MPEG-4 files cannot hold uncompressed (PCM) audio, which "
                                                    "passthrough writes there. Choose AAC or None for the audio.")
                                   : QStringLiteral("MPEG-4 files cannot hold uncompressed (PCM) audio. Choose AAC "
                                                    "or None for the audio."),
                        heading, true)};
    }
    // The bit depth comes from the user defaults, not from the batch settings; a missing, zero or
    // negative value counts as 24. A depth of 20 is refused for QuickTime and MXF alike, and 32
    // passes for QuickTime but not for MXF.
    const qint64 bits = Platform::UserDefaults::standard().integerForKey(QStringLiteral("audioBitDepth"));
    const qint64 depth = bits > 0 ? bits : 24;
    // QuickTime copies sound unchanged unless it is retimed: then passthrough is written as PCM too.
    const bool quickTimePCM = codec == XQVKFourCC("lpcm") || (codec == 0 && settings.framerate().value_or(0) != 0);
    if (type == 0 && quickTimePCM && depth != 16 && depth != 24 && depth != 32) {
        return {problem(QStringLiteral("QuickTime movies are written with uncompressed (PCM) audio of 16, 24 or 32 "
                                       "bits; the audio bit depth is set to %1.")
                            .arg(depth),
                        heading, true)};
    }
    if (type == 1 || type == 2) {
        if (!pcm) {
            return {problem(QStringLiteral("MXF files hold only uncompressed (PCM) audio of 16 or 24 bits at 48 kHz. "
                                           "Choose Uncompressed (PCM) or None for the audio."),
                            heading, true)};
        }
        if (depth != 16 && depth != 24) {
            return {problem(QStringLiteral("MXF files hold only uncompressed (PCM) audio of 16 or 24 bits at 48 kHz; "
                                           "the audio bit depth is set to %1.")
                                .arg(depth),
                            heading, true)};
        }
    }
    return {};
}

// A LUT file that was chosen but gave no LUT object has failed to load. This has to be fatal,
// because filtersForSettings() adds the LUT only when the object exists and would otherwise
// convert without it and without a word.
XQVanoOutputFileErrors XQVanoBatchBuilder::lutNotUsable(const XQVanoBatchSettings& settings) {
    if (settings.lutURL().isEmpty() || settings.LUT()) return {};
    return {problem(QStringLiteral("The LUT “%1” could not be read, so it cannot be applied. Choose a LUT file "
                                   "of a kind this program reads (.cube), or turn the LUT off.")
                        .arg(settings.lutURL().toLocalFile()),
                    QStringLiteral("❗️The LUT cannot be read."), true, nullptr, QUrl())};
}

XQVanoOutputFileErrors XQVanoBatchBuilder::overlayImagesNotUsable(const XQVanoBatchSettings& settings) {
    if (!settings.enableOverlayOptions().has_value()) return {};
    // Each unusable picture gives its own problem, so one run shows them all.
    XQVanoOutputFileErrors errors;
    for (const QVariant& entry : settings.overlayItems()) {
        const QVariantMap overlay = entry.toMap();
        if (overlay.value(QStringLiteral("overlayType")).toString() != QLatin1String("imageOverlay")) continue;
        // As the effects engine reads it: the stored picture, else a regular file, opened without blocking.
        const XQVKTranscode::OverlayPicture picture = XQVKTranscode::overlayPictureForDictionary(overlay);
        // An empty reason means that the picture can be drawn. An empty path, further down, means
        // that the picture was stored in the overlay itself and there is no file to name in the
        // message.
        if (picture.why.isEmpty()) continue;
        const QString description =
            picture.path.isEmpty()
                ? QStringLiteral(
                      "The picture stored with an image overlay cannot be drawn: %1. Add the picture "
                      "again, or remove the overlay.")
                      .arg(picture.why)
                : QStringLiteral(
                      "The overlay image “%1” cannot be drawn: %2. Choose an image file, or remove the "
                      "overlay.")
                      .arg(picture.path, picture.why);
        errors.push_back(
            problem(description, QStringLiteral("❗️The overlay image cannot be read."), true, nullptr, QUrl()));
    }
    return errors;
}

// Only two combinations have limits here: DNxHR in any container, because of its smallest picture,
// and the codecs of even sizes in MXF. All others return at once, before any clip is looked at.
XQVanoOutputFileErrors XQVanoBatchBuilder::pictureSizesNotCompatibleWithOutput(const SourceClips& clips,
                                                                               const XQVanoBatchSettings& settings) {
    const FourCharCode codec = FourCharCode(settings.videocodec().value_or(0));
    // 'AVdh' names DNxHR as it is read, with no profile to encode it in.
    const bool dnxhr = XQVKVideoFormatMatrix::isDNxHR(codec) && codec != XQVKFourCC("AVdh");
    const bool evenOnly = codec == XQVKFourCC("avc1") || codec == XQVKFourCC("ffmp") || codec == XQVKFourCC("hvc1");
    const int32_t type = settings.outputType();
    const bool mxf = type == int32_t(XQVanoOutputType::mxf) || type == int32_t(XQVanoOutputType::opAtomMXF);
    if (!dnxhr && !(evenOnly && mxf)) return {};
    const QString heading = QStringLiteral("❗️Picture size not supported by the output.");
    XQVanoOutputFileErrors errors;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // Such a clip takes no part in the conversion, so its size is of no interest.
        if (clip->error() && clip->error()->domain() == kXQVanoClipFatal) continue;
        // The size the encoder is given: the scaling's, else the source's, turned with the clip.
        QSizeF size = frameSizesForClip(*clip, settings).encoded;
        // Without scaling the encoder gets the stored picture, turned with the clip. The absolute
        // value makes -90 and 270 degrees count as quarter turns like 90.
        if (isZero(size)) {
            size = clip->encodedSize();
            if (std::abs(clip->rotation().value_or(0)) % 180 == 90) size.transpose();
        }
        // Rounded first, because wholePixels() cuts off the fraction: 1079.6 has to count as 1080,
        // not as 1079.
        const int width = wholePixels(std::round(size.width())), height = wholePixels(std::round(size.height()));
        if (width <= 0 || height <= 0) continue;  // not known before the clip is read
        // One side that is too small is enough: 1920 x 100 is refused although it is wide enough.
        // In the other branch a single odd side is enough, as with 1920 x 1081.
        if (dnxhr && (width < 256 || height < 120)) {
            errors.push_back(problem(QStringLiteral("Source: %source. DNxHR codes pictures of 256 x 120 pixels or "
                                                    "more; these are %1 x %2. Scale them to a larger size, or choose "
                                                    "another codec.")
                                         .arg(width)
                                         .arg(height),
                                     heading, true, clip));
        } else if (evenOnly && mxf && (width % 2 || height % 2)) {
            errors.push_back(problem(QStringLiteral("Source: %source. H.264 and HEVC code pictures of even widths and "
                                                    "heights, so %1 x %2 is coded one pixel larger, and an MXF file "
                                                    "cannot say which part to show. Scale to an even size, or choose "
                                                    "a QuickTime or MPEG-4 file or another codec.")
                                         .arg(width)
                                         .arg(height),
                                     heading, true, clip));
        }
    }
    return errors;
}

// Opens the sources to look at their tracks, which the other checks do not do, and therefore
// returns early unless the settings ask one of two questions: may this video be copied into MXF,
// and do the channels fit into AAC tracks. A clip can get one problem for each.
XQVanoOutputFileErrors XQVanoBatchBuilder::sourcesNotCompatibleWithOutput(const SourceClips& clips,
                                                                          const XQVanoBatchSettings& settings) {
    const int32_t type = settings.outputType();
    const FourCharCode videoCodec = FourCharCode(settings.videocodec().value_or(0));
    const FourCharCode audioCodec = FourCharCode(settings.audiocodec().value_or(0));
    const bool copiedIntoMXF = type == 1 && videoCodec == 0;
    // With silent channels left out, how many remain is known only once the sound is read.
    const bool countAAC = audioCodec == kAudioFormatMPEG4AAC && !settings.enableStripEmptyAudio();
    // Neither question applies, so no source needs to be opened.
    if (!copiedIntoMXF && !countAAC) return {};

    const bool multichannel = settings.enableIconikMultichannelAACMode();
    // Every channel is kept unless only the first so many are.
    const uint32_t keepFirst = settings.enablePreserveFirstAudioTracks()
                                   ? uint32_t(settings.preserveFirstAudioTracksCount().value_or(0))
                                   : std::numeric_limits<uint32_t>::max();
    const bool retimed = settings.framerate().value_or(0) != 0;
    const int mode = XQVanoFileConverter::audioLayoutMode(type, audioCodec);
    XQVanoOutputFileErrors errors;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        if (clip->error() && clip->error()->domain() == kXQVanoClipFatal) continue;
        // The trimmed item is read, so that the tracks looked at are those of the part in use.
        const XQVKClipItemPtr item = clip->trimmedClipItem();
        const auto reader = item ? XQVKMovieReader::movieReaderForSourceClip(item) : nullptr;
        if (!reader) continue;  // the conversion reports a source it cannot open
        if (copiedIntoMXF) {
            const XQVKMovieReaderTrackPtr track = reader->findTrackOfType(kXQVKMediaTypeVideo);
            const auto video =
                track ? std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription()) : nullptr;
            // With the video copied, the source's own codec ends up in the MXF file. Among H.264
            // and HEVC only AVC-Intra is let through; other codecs are not judged here.
            if (video && XQVKMediaDescriptionUtils::isH264OrHEVC(video->codec()) &&
                !XQVKMediaDescriptionUtils::isAVCIntra(*video)) {
                errors.push_back(problem(QStringLiteral("Source: %source. MXF files hold H.264 only as AVC-Intra, and "
                                                        "no HEVC: choose a video codec to convert to, or another "
                                                        "container."),
                                         QStringLiteral("❗️H.264 or HEVC video cannot be copied into MXF."), true,
                                         clip));
            }
        }
        if (!countAAC) continue;
        // The channels of each AAC output track, laid out as the audio set-up will.
        std::vector<uint32_t> tracks;
        uint32_t total = 0;
        for (const XQVKMovieReaderTrackPtr& track : reader->findTracksOfType(kXQVKMediaTypeSound)) {
            const auto sound = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
            // A sound track whose description cannot be read counts as having no channels and so
            // cannot cause a problem.
            const uint32_t channels = sound ? sound->channelCount() : 0;
            // Such a track is copied and not encoded, so the encoder's limit does not touch it.
            // That takes a QuickTime file, the same codec on both sides, an unchanged frame rate
            // and a layout that neither merges the tracks nor has to split this one.
            const bool passedThrough = type == 0 && mode != 1 && sound && sound->codec() == audioCodec && !retimed &&
                                       (mode != 2 || channels == 1);
            // The limit counts channels across all tracks of the source. With the first 3 kept and
            // stereo tracks, the first track keeps 2 (3 >= 2), the second 1 (3 - 2) and the third
            // none. The running total also includes tracks that are copied, since they use up the
            // count as well.
            const uint32_t kept = keepFirst >= total + channels ? channels : keepFirst > total ? keepFirst - total : 0;
            total += channels;
            // In mode 2 an output track holds one channel, so one at most is entered however many
            // the source track has.
            if (!passedThrough) tracks.push_back(mode == 2 ? std::min<uint32_t>(kept, 1) : kept);
        }
        // Mode 1 puts everything into one track: six stereo tracks become a single entry of 12,
        // where separately each would have passed with 2.
        if (mode == 1) {
            const uint32_t all = std::accumulate(tracks.begin(), tracks.end(), 0u);
            tracks.assign(1, all);
        }
        for (const uint32_t channels : tracks) {
            const uint32_t encoded = XQVanoFileConverter::outputChannelCount(audioCodec, channels, multichannel);
            // The AAC encoder takes up to 8 channels, or 16.
            if (encoded <= 8 || encoded == 16) continue;
            errors.push_back(problem(QStringLiteral("Source: %source. It would put %1 channels into one AAC track, "
                                                    "which holds up to 8 (16 in the multichannel AAC mode).")
                                         .arg(channels),
                                     QStringLiteral("❗️Too many audio channels for AAC."), true, clip));
            // One track over the limit settles the matter for this clip; further ones would only
            // repeat the message.
            break;
        }
    }
    return errors;
}

// Returns true only when there is nothing to report at all. Warnings make it false too, so a
// caller has to look at isFatal() in the error list to know whether the batch may still start. The
// checks run from cheap and basic to detailed, and stop early where later ones would have nothing
// sound to work on.
bool XQVanoBatchBuilder::testOutputFiles() {
    const XQVanoBatchSettings& settings = this->settings();
    const QString& namingString = settings.fileNameTemplate();
    const QUrl& destination = settings.destinationFolderURL();
    XQVanoOutputFileErrors errors;
    const auto append = [&](const XQVanoOutputFileErrors& more) {
        errors.insert(errors.end(), more.begin(), more.end());
    };
    // Every way out goes through here, so errorList_ holds the result of the latest run, including
    // an empty one that clears earlier problems.
    const auto finish = [&] {
        errorList_ = errors;
        return errors.empty();
    };

    // The checks look at copies that carry the names' computed values.
    SourceClips copies;
    for (const XQVanoSourceClipItemPtr& clip : sourceClips_) {
        XQVanoSourceClipItemPtr copy = clip->copy();
        XQMetadataContainerPtr metadata = buildComputedMetadataForSourceClip(clip);
        // Empty entries are removed from the copy's metadata, so that a key without a value is
        // treated as missing by the checks that follow.
        metadata->removeEmptyEntries();
        copy->setMetadata(metadata);
        copies.push_back(std::move(copy));
    }

    // A clip that will be ignored takes no part in the checks below: its names and sizes are not the batch's.
    std::erase_if(copies, [&](const XQVanoSourceClipItemPtr& copy) {
        // Decides and records in one step: a clip with a fatal error or with files that are gone
        // is reported as a warning, removed from the copies and removed from sourceClips_, so that
        // no converter is made for it. Every clip equal to the copy goes. Erasing there is
        // possible because the loop runs over the copies, a separate list.
        const Platform::ErrorRef error = copy->error();
        if ((!error || error->domain() != kXQVanoClipFatal) && sourceFilesArePresent(*copy)) return false;
        errors.push_back(problem(QStringLiteral("Source: %source"),
                                 QStringLiteral("⚠️Source file could not be loaded and will be ignored."), false,
                                 copy));
        std::erase_if(sourceClips_, [&](const XQVanoSourceClipItemPtr& clip) { return clip->isEqual(*copy); });
        return true;
    });

    const QString invalidName = QStringLiteral("❗️Invalid destination filename.");
    // The tests of a name that is not empty are independent, so one name can give several
    // problems. An empty name does not return yet: the destination folder is examined first, and
    // the second test further down ends the run.
    if (namingString.isEmpty()) {
        errors.push_back(
            problem(QStringLiteral("Destination filename cannot be empty."), invalidName, true, nullptr, destination));
    } else {
        if (namingString.contains(QStringLiteral("..")))
            errors.push_back(problem(QStringLiteral("Destination filename cannot contain '..'."), invalidName, true,
                                     nullptr, destination));
        if (namingString.contains(QLatin1Char(':')))
            errors.push_back(problem(QStringLiteral("Destination filename cannot contain colons (:)."), invalidName,
                                     true, nullptr, destination));
        // The system reads a name only up to a NUL: the file opened would be another than the one checked.
        if (namingString.contains(QChar(u'\0')))
            errors.push_back(problem(QStringLiteral("Destination filename cannot contain NUL characters."), invalidName,
                                     true, nullptr, destination));
        if (namingString.endsWith(QLatin1Char('/')))
            errors.push_back(problem(QStringLiteral("Destination filename cannot end with backslash (/)."), invalidName,
                                     true, nullptr, destination));
    }

    if (!destination.isEmpty()) {
        append(testWriteabilityOfFolder(destination));
        // Covers the problems found so far, the file name's included, and not just those of the
        // folder. A fatal one ends the run before the free space is estimated and the names are
        // compared.
        if (std::any_of(errors.begin(), errors.end(), [](const auto& error) { return error.isFatal(); }))
            return finish();
        if (!Names::spaceForFilesOnDrive(copies, destination, fileSystemInfo_))
            errors.push_back(problem(QStringLiteral("Destination: %destination"),
                                     QStringLiteral("⚠️Destination may not have enough free space."), false,
                                     nullptr, destination));
    }

    // The remaining checks work out file names from this template, which an empty one cannot give.
    if (namingString.isEmpty()) {
        errors.push_back(problem(QStringLiteral("The output naming scheme is currently empty. Please select an output "
                                                "naming scheme and try again."),
                                 QStringLiteral("❗️Empty output file naming scheme."), true));
        return finish();
    }

    append(missingOverridesForOverlaysWithBatchSettings(copies, settings));
    append(insufficientMetadataForOverlaysWithBatchSettings(copies, settings));
    append(Names::outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(copies, namingString, settings));
    append(Names::outputWillExceedMaxLengthForFilesWithNamingStringAndDestination(copies, namingString, destination));
    append(Names::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(copies, namingString, settings));
    append(Names::insufficientMetadataForFilesWithNamingString(copies, namingString));
    append(Names::missingOverridesWithNamingString(copies, namingString));
    // Unset values become 0, which stands for a copied picture and an unchanged frame rate.
    const FourCharCode codec = FourCharCode(settings.videocodec().value_or(0));
    const FourCharCode framerate = FourCharCode(settings.framerate().value_or(0));
    // DNxHD goes through both tests, its own and the one it shares with DNxHR; DNxHR only through
    // the second.
    if (XQVKVideoFormatMatrix::isDNxHD(codec))
        append(Names::filesNotCompatibleWithDNxHDAndCodecAndOverrideFramerate(copies, codec, framerate));
    if (XQVKVideoFormatMatrix::isDNxHD(codec) || XQVKVideoFormatMatrix::isDNxHR(codec))
        append(Names::filesNotCompatibleWithDNXAndOverrideFramerate(copies, framerate));
    append(audioNotCompatibleWithContainer(settings));
    append(lutNotUsable(settings));
    append(overlayImagesNotUsable(settings));
    append(sourcesNotCompatibleWithOutput(copies, settings));
    append(pictureSizesNotCompatibleWithOutput(copies, settings));
    // Existing files are looked for only when a destination folder is set; an MXF OP-Atom output
    // has its own test because it is checked by its track files. With no folder set, the folder of
    // each clip's source is tested for writing instead.
    if (!destination.isEmpty()) {
        append(
            settings.outputType() == int32_t(XQVanoOutputType::opAtomMXF)
                ? Names::opAtomTrackFilesWillBeOverwrittenForFilesWithNamingStringAndBatchSettings(copies, namingString,
                                                                                                   settings)
                : Names::outputWillOverwriteForFilesWithNamingStringAndBatchSettings(copies, namingString, settings));
    } else {
        for (const XQVanoSourceClipItemPtr& copy : copies) {
            const QUrl folder = copy->clipURL().isEmpty()
                                    ? QUrl()
                                    : QUrl::fromLocalFile(QFileInfo(copy->clipURL().toLocalFile()).absolutePath());
            append(testWriteabilityOfFolder(folder));
        }
    }
    return finish();
}

// The volume is asked first, through the replaceable fileSystemInfo_. No answer means there is
// nothing more to examine, so that problem is returned alone; otherwise the findings are gathered
// and a folder can have several.
XQVanoOutputFileErrors XQVanoBatchBuilder::testWriteabilityOfFolder(const QUrl& folder) const {
    const QString path = folder.toLocalFile();
    const std::optional<XQVanoFileSystemInfo> volume = fileSystemInfo_(path);
    const QString missing = QStringLiteral("❗️Cannot find destination folder.");
    if (!volume) {
        return {problem(QStringLiteral("The destination folder (%destination) is missing or is not writeable."),
                        missing, true, nullptr, folder)};
    }
    XQVanoOutputFileErrors errors;
    const QString description = QStringLiteral("Destination: %destination");
    if (!volume->writable)
        errors.push_back(
            problem(description, QStringLiteral("❗️Cannot write to destination folder."), true, nullptr, folder));
    // A warning only, since smaller files can still be written there.
    if (volume->type == XQVanoFileSystemInfo::msdosType)
        errors.push_back(problem(description,
                                 QStringLiteral("⚠️Destination is formatted FAT32. Files larger than 2 gigabytes "
                                                "cannot be saved to this volume."),
                                 false, nullptr, folder));
    const QFileInfo info(path);
    // Checked separately although the volume gave an answer, because that answer describes the
    // volume and not whether this path is a folder on it.
    if (!info.exists()) {
        errors.push_back(problem(description, missing, true, nullptr, folder));
    } else if (!info.isDir()) {
        // A file passes the volume's checks; without this, each clip would fail later with a vaguer error.
        errors.push_back(problem(QStringLiteral("The destination (%destination) is a file, not a folder."),
                                 QStringLiteral("❗️Destination is not a folder."), true, nullptr, folder));
    }
    return errors;
}

// Applies the conflict test for metadata keys to the overlay templates, one clip at a time through
// the shared helper. With overlays off there are no texts to draw, so nothing is reported.
XQVanoOutputFileErrors XQVanoBatchBuilder::missingOverridesForOverlaysWithBatchSettings(
    const SourceClips& clips, const XQVanoBatchSettings& settings) {
    if (!settings.enableOverlayOptions().has_value()) return {};
    return Names::keyProblemsForFilesWithTemplates(clips, overlayTexts(settings),
                                                   QStringLiteral("⚠️Conflicting metadata keys in overlay text."),
                                                   Names::isKeyInUnresolvedConflict);
}

// Reports the tokens that overlayValueForToken() would otherwise draw as "{{undefined-name}}".
XQVanoOutputFileErrors XQVanoBatchBuilder::insufficientMetadataForOverlaysWithBatchSettings(
    const SourceClips& clips, const XQVanoBatchSettings& settings) {
    if (!settings.enableOverlayOptions().has_value()) return {};
    return Names::keyProblemsForFilesWithTemplates(
        clips, overlayTexts(settings), QStringLiteral("⚠️Insufficient metadata to complete overlay text."),
        [](const XQMetadataContainerPtr& metadata, const QString& token) {
            // The timecode token is left out of the test because overlayValueForToken() replaces
            // it before it looks at any metadata, so a clip without such a key is still complete.
            return token.compare(kTimecodeToken, Qt::CaseInsensitive) != 0 && Names::isKeyMissing(metadata, token);
        });
}
