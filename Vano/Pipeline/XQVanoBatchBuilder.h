// Turns a batch (source clips and one batch settings) into one file converter per clip, with its output
// file, start timecode, metadata and settings dictionaries; and checks the batch before it runs (the
// pre-flight): destination folder, naming template, free space, overwriting, name clashes, metadata the names
// and overlays want, codec compatibility.
//
// Callers set the clips and the settings, run testOutputFiles() and then take arrayOfFileConverters(). The
// builder runs on the caller's thread and touches only its own objects and the clips' metadata and override
// timecode.
#pragma once

#include <QSizeF>
#include <QUrl>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Vano/Pipeline/XQVanoBatchNameUtilities.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoFileSystemInfo.h"
#include "Vano/Pipeline/XQVanoOutputFileError.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoBatchBuilder {
public:
    using SourceClips = XQVanoBatchNameUtilities::SourceClips;
    using FileConverters = std::vector<XQVanoFileConverterPtr>;

    // No clips, no settings (a fresh settings object stands in), no errors.
    XQVanoBatchBuilder() = default;

    const SourceClips& sourceClips() const { return sourceClips_; }
    void setSourceClips(const SourceClips& clips) { sourceClips_ = clips; }
    const XQVanoBatchSettingsPtr& batchSettings() const { return batchSettings_; }
    void setBatchSettings(const XQVanoBatchSettingsPtr& settings) { batchSettings_ = settings; }
    // The problems the last testOutputFiles() found.
    const XQVanoOutputFileErrors& errorList() const { return errorList_; }
    void setErrorList(const XQVanoOutputFileErrors& errors) { errorList_ = errors; }
    // Where the pre-flight learns free space, writeability and type of a volume; the system by default.
    void setFileSystemInfoProvider(const XQVanoFileSystemInfoProvider& provider) { fileSystemInfo_ = provider; }

    // A new converter for each clip, in clip order, not yet started. A clip whose template makes no file name
    // gets none; the pre-flight reports it. Also drops the clips' empty metadata entries and sets their
    // override timecode when the settings overwrite it.
    FileConverters arrayOfFileConverters();
    // A copy of the clip's metadata with the private "outputDimensions" ("%dx%d" of the output size) and
    // "autoincrement" (the clip's place in the batch, zero-padded to the digits of the clip count) items.
    XQMetadataContainerPtr buildComputedMetadataForSourceClip(const XQVanoSourceClipItemPtr& clip) const;
    // The output file for a source file with that metadata: see XQVanoBatchNameUtilities; empty when the
    // template makes no file name.
    QUrl makeOutputFileURLFromInputURLAndMetaData(const QUrl& inputURL, const XQMetadataContainerPtr& metadata) const;
    // The size scaled to fit the box, keeping its aspect, in float arithmetic. The side that is computed
    // rounds up when its whole part is odd and down when it is even (so it comes out even unless it already
    // was a whole odd number). A 0 x 0 box gives 0 x 0; sides that do not come out as numbers give 0.
    static QSizeF scaleSizeToFitWithinSize(const QSizeF& size, const QSizeF& box);
    // The size a clip's output is shown at with these settings: the one Scaling works out, else the clip's own
    // picture as shown (its pixel aspect applied), its sides swapped when it is turned by a quarter. Overlays lie
    // on this frame. Zero while the clip's size is not known.
    static QSizeF outputDisplayFrameSizeForClip(const XQVanoSourceClipItem& clip, const XQVanoBatchSettings& settings);
    // "<program> <version>, <build>", as the build names them: written into every output file.
    static QString programVersionText();

    // The pre-flight: fills errorList and answers whether it is empty. Clips that could not be loaded are
    // left out of sourceClips (with a warning).
    bool testOutputFiles();
    // Problems of a destination folder: missing, not writeable, on a FAT32 volume.
    XQVanoOutputFileErrors testWriteabilityOfFolder(const QUrl& folder) const;
    // With overlays on, a warning for each clip whose overlay texts use keys with disagreeing values and no
    // chosen one.
    static XQVanoOutputFileErrors missingOverridesForOverlaysWithBatchSettings(const SourceClips& clips,
                                                                               const XQVanoBatchSettings& settings);
    // With overlays on, a warning for each clip whose overlay texts use keys it has no value for ("timecode"
    // always has one).
    static XQVanoOutputFileErrors insufficientMetadataForOverlaysWithBatchSettings(const SourceClips& clips,
                                                                                   const XQVanoBatchSettings& settings);
    // A fatal problem for audio the output container cannot hold: MPEG-4 takes no linear PCM (which also
    // stands in for passthrough there), MXF takes only 16- or 24-bit linear PCM at 48 kHz, QuickTime 16, 24 or
    // 32 bits (also for retimed passthrough, written as PCM). The bit depth of linear PCM output is the user
    // default "audioBitDepth".
    static XQVanoOutputFileErrors audioNotCompatibleWithContainer(const XQVanoBatchSettings& settings);
    // A fatal problem when the settings name a LUT that could not be read: it would not be applied.
    static XQVanoOutputFileErrors lutNotUsable(const XQVanoBatchSettings& settings);
    // An image overlay whose stored picture does not decode (a keyed archive, bytes of no image format), or whose
    // file is missing, not a regular file (a folder, a FIFO) or not an image: refused before anything is
    // written, as the effects engine would refuse it once the clip is half written.
    static XQVanoOutputFileErrors overlayImagesNotUsable(const XQVanoBatchSettings& settings);
    // Fatal problems of sources the output cannot take as the settings ask: H.264 other than AVC-Intra, or
    // HEVC, copied into MXF; more channels in one AAC track than the encoder takes (up to 8, or 16). Opens
    // each clip's source when the settings make its streams matter.
    static XQVanoOutputFileErrors sourcesNotCompatibleWithOutput(const SourceClips& clips,
                                                                 const XQVanoBatchSettings& settings);
    // Fatal problems of picture sizes the output cannot take, known from each clip's size and the scaling
    // before anything is written: DNxHR smaller than 256 x 120; an odd width or height in H.264 or HEVC (coded
    // one pixel larger) in an MXF file, which cannot say what part of the coded picture to show.
    static XQVanoOutputFileErrors pictureSizesNotCompatibleWithOutput(const SourceClips& clips,
                                                                      const XQVanoBatchSettings& settings);

private:
    const XQVanoBatchSettings& settings() const;

    SourceClips sourceClips_;
    XQVanoBatchSettingsPtr batchSettings_;
    XQVanoOutputFileErrors errorList_;
    XQVanoFileSystemInfoProvider fileSystemInfo_ = XQVanoFileSystemInfo::infoForPath;
};
