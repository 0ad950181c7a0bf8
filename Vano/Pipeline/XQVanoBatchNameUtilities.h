// The naming checks a batch runs before it starts: each expands the naming template for every clip, works
// out the clip's output file and returns the problems found, in clip order (empty when there are none).
// The name building itself is shared with the batch builder.
//
// Output path of a clip: the template expanded with the clip metadata's best value of each token (as a
// common key, any key space), or "{{undefined-<token>}}" when there is none, every answer made safe by
// XQVanoFileNameSanitizer; put in the destination folder (else the folder of the clip's file) with the
// extension. A name the sanitiser refuses gives no output file at all. The checks that are given the batch
// settings also put the output below the source folders the settings mirror, as the batch builder does.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoFileSystemInfo.h"
#include "Vano/Pipeline/XQVanoOutputFileError.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoBatchNameUtilities {
public:
    XQVanoBatchNameUtilities() = delete;

    using SourceClips = std::vector<XQVanoSourceClipItemPtr>;
    using OutputPaths =
        std::unordered_map<XQVanoSourceClipItemPtr, QUrl, XQVanoSourceClipItemPtrHash, XQVanoSourceClipItemPtrEqual>;

    // Bytes a file name may take on the file systems we write to.
    static constexpr qsizetype maximumFileNameLength = 255;

    // A warning for each clip whose output file (exact comparison) an earlier clip already has.
    static XQVanoOutputFileErrors nonUniqueOutputForFilesWithNamingStringAndBatchSettings(
        const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings);
    // A warning for each clip with tokens whose metadata values disagree and have no chosen value.
    static XQVanoOutputFileErrors missingOverridesWithNamingString(const SourceClips& clips,
                                                                   const QString& namingString);
    // A warning for each clip with tokens its metadata has no value for.
    static XQVanoOutputFileErrors insufficientMetadataForFilesWithNamingString(const SourceClips& clips,
                                                                               const QString& namingString);
    // A fatal problem for each clip whose output file is its own source file (letter case ignored).
    static XQVanoOutputFileErrors outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(
        const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings);
    // A warning for each clip whose output file exists, and another when its ".aaf" companion does.
    static XQVanoOutputFileErrors outputWillOverwriteForFilesWithNamingStringAndBatchSettings(
        const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings);
    // For OP-Atom MXF output, whose clip is written as track files beside the output file and never as the
    // output file itself: a warning for each track file of a clip that exists ("<name>.V1.mxf" and every
    // "<name>.A<n>.mxf"), named as the destination.
    static XQVanoOutputFileErrors opAtomTrackFilesWillBeOverwrittenForFilesWithNamingStringAndBatchSettings(
        const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings);
    // A fatal problem for each clip whose name (with a three-letter extension) takes more than
    // maximumFileNameLength bytes in the file system's encoding, or whose name is refused.
    static XQVanoOutputFileErrors outputWillExceedMaxLengthForFilesWithNamingStringAndDestination(
        const SourceClips& clips, const QString& namingString, const QUrl& destination);
    // A warning for each clip whose output size ("outputDimensions" of the "private" key space) and frame rate
    // (the override unless 0) the DNxHD codec cannot encode.
    static XQVanoOutputFileErrors filesNotCompatibleWithDNxHDAndCodecAndOverrideFramerate(
        const SourceClips& clips, FourCharCode codec, FourCharCode overrideFramerate);
    // Without an override rate, a warning for each clip whose rate is not a standard one.
    static XQVanoOutputFileErrors filesNotCompatibleWithDNXAndOverrideFramerate(const SourceClips& clips,
                                                                                FourCharCode overrideFramerate);

    // Whether the folder's file system has room for the clips' files (those at their clipURL; unreadable
    // sizes count as 0). A folder the provider cannot look at has no room.
    static bool spaceForFilesOnDrive(const SourceClips& clips, const QUrl& folder,
                                     const XQVanoFileSystemInfoProvider& provider = XQVanoFileSystemInfo::infoForPath);
    // Decimal digits of the number of clips (1 for 0 to 9 clips): the width of the "autoincrement" value.
    static unsigned decimalPlacesForSourceItems(const SourceClips& clips);
    // Each clip's output file with the extension "mov".
    static OutputPaths dictionaryOfOutputPathsForSourceClipsWithNamingStringAndDestination(const SourceClips& clips,
                                                                                           const QString& namingString,
                                                                                           const QUrl& destination);

    // The template expanded with the metadata's values, each made safe for a file name.
    static QString fileNameForNamingStringWithMetadata(const QString& namingString,
                                                       const XQMetadataContainerPtr& metadata);
    // The clip's output file; empty when its name is refused or there is no folder to put it in. A null
    // extension gives a file without one.
    static QUrl outputURLForSourceClipWithNamingStringDestinationExtension(const XQVanoSourceClipItemPtr& clip,
                                                                           const QString& namingString,
                                                                           const QUrl& destination,
                                                                           const QString& extension);
    // The output file of a source file as the batch writes it: the name made from the metadata, in the
    // settings' destination folder (else the source file's folder), below the mirrored source folders, with
    // the output type's extension. Empty when the name is refused or there is no folder.
    static QUrl outputURLForInputURLWithNamingStringMetadataAndBatchSettings(const QUrl& inputURL,
                                                                             const QString& namingString,
                                                                             const XQMetadataContainerPtr& metadata,
                                                                             const XQVanoBatchSettings& settings);
    // The source file's folders (without the root) that the settings recreate below the output folder:
    // the last mirrorSourceDepth of them under 'mcup', those after the first mirrorAfterDepth under 'mcdn',
    // none otherwise. Folders named only by dots are left out, so a mirror never climbs.
    static QStringList mirroredFoldersForInputURLWithBatchSettings(const QUrl& inputURL,
                                                                   const XQVanoBatchSettings& settings);

    // Whether a template's token is wanting in a clip's metadata.
    using KeyTest = std::function<bool(const XQMetadataContainerPtr& metadata, const QString& token)>;
    // Tokens whose values disagree with no chosen value.
    static bool isKeyInUnresolvedConflict(const XQMetadataContainerPtr& metadata, const QString& token);
    // Tokens without a value in any key space.
    static bool isKeyMissing(const XQMetadataContainerPtr& metadata, const QString& token);
    // One warning under the heading for each clip with tokens of the templates that the test finds wanting,
    // "Source: %source, Keys: " and their display names (the key itself where the key table has none).
    static XQVanoOutputFileErrors keyProblemsForFilesWithTemplates(const SourceClips& clips,
                                                                   const QStringList& templates, const QString& heading,
                                                                   const KeyTest& wanting);
};
