/*
 * Expands a naming template into one output URL per clip and looks for trouble in those URLs, the
 * names and the clips themselves before conversion. The expanded name goes to outputURL, which
 * joins folder, mirrored folders, name and extension. The uniqueness and overwrite checks take the
 * variant that reads the batch settings; the length check and the path dictionary take the one
 * without mirrored folders. An empty URL stands for "no output file", and the checks that compare
 * or look up URLs skip it. Nothing is kept between calls, but the overwrite and space checks read
 * the disk, so their answers hold for the moment of the call.
 */
#include "Vano/Pipeline/XQVanoBatchNameUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"

namespace {

// With its dot this adds 4 bytes, as would another three-letter ASCII extension, so the last part
// of a name may itself take up to 251 bytes.
const QString kMaxLengthExtension = QStringLiteral("mov");

using Problem = XQVanoOutputFileError;

// The markers %source and %destination in a description are handed on as they stand; nothing here
// fills them in. The destination stays empty for problems that concern the source alone.
Problem problem(const QString& description, const QString& heading, bool fatal, const XQVanoSourceClipItemPtr& clip,
                const QUrl& destination = QUrl()) {
    return Problem::errorWithDescriptionDomainFatalClipDestination(description, heading, fatal, clip, destination);
}

// cleanPath works on the text alone: it folds ".", ".." and doubled slashes, so two spellings of
// one path compare equal.
QString localPath(const QUrl& url) { return QDir::cleanPath(url.toLocalFile()); }

// The output file: the name below the folder and the mirrored folders, with the extension. Joined as text, so
// a name starting with "/" stays inside the folder too.
QUrl outputURL(const QString& name, const QString& folder, const QStringList& mirrored, const QString& extension) {
    // The name is tested before the join because cleanPath would fold a name such as ".." into the
    // parent folder, after which it could not be recognised.
    if (XQVanoFileNameSanitizer::isRefusedFileName(name) || folder.isEmpty()) return QUrl();
    QStringList parts = {folder};
    parts << mirrored << name;
    // For the folder "/out" and the name "/a" the joined text is "/out//a", which cleaning turns
    // into "/out/a".
    QString path = QDir::cleanPath(parts.join(QLatin1Char('/')));
    // Null, not empty, means "no extension": an empty but non-null string would still add the dot.
    if (!extension.isNull()) path += QLatin1Char('.') + extension;
    return QUrl::fromLocalFile(path);
}

// The destination, else the folder of the source file; empty when there is neither.
QString outputFolder(const QUrl& inputURL, const QUrl& destination) {
    // A destination that is not a local file URL gives an empty string here, which outputURL
    // answers with no file; the source folder is not tried instead.
    if (!destination.isEmpty()) return destination.toLocalFile();
    if (inputURL.isEmpty()) return QString();
    return QFileInfo(inputURL.toLocalFile()).absolutePath();
}

}  // namespace

bool XQVanoBatchNameUtilities::isKeyInUnresolvedConflict(const XQMetadataContainerPtr& metadata, const QString& token) {
    const XQMetadataCollectionItemPtr collection = metadata ? metadata->getCollectionForCommonKey(token) : nullptr;
    // Null metadata is no conflict. isKeyMissing reports that case, so a clip without metadata
    // does not get both warnings for a token.
    return collection && collection->inConflict() && !collection->overrideKey();
}

bool XQVanoBatchNameUtilities::isKeyMissing(const XQMetadataContainerPtr& metadata, const QString& token) {
    return !metadata || !metadata->getBestValueForCommonKeyInKeyspace(token);
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::keyProblemsForFilesWithTemplates(const SourceClips& clips,
                                                                                  const QStringList& templates,
                                                                                  const QString& heading,
                                                                                  const KeyTest& wanting) {
    XQVanoOutputFileErrors problems;
    // Clips are dereferenced untested, here and in the other checks, so the list must hold no null
    // pointers.
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const XQMetadataContainerPtr metadata = clip->metadata();
        QStringList keys;
        for (const QString& templateString : templates) {
            // The expanded text is thrown away. The template engine runs only so that it asks the
            // lambda about the tokens, and the lambda notes the wanting ones in keys as a side
            // effect.
            KJTemplate().buildStringFromTemplateWithLookupBlock(templateString, [&](const QString& token) {
                if (!wanting(metadata, token)) return QStringLiteral("YES");
                const QString name = XQMetadataLookupHelper::sharedHelper().displayStringForKey(token);
                // Keys are not made unique: a token the engine asks for again, or that stands in
                // two templates, is listed again.
                keys << (name.isEmpty() ? token : name);
                return QStringLiteral("NO");
            });
        }
        // However many tokens are wanting, the clip gets one problem; tokens "reel" and "scene"
        // without display names end it with "Keys: reel,scene".
        if (!keys.isEmpty())
            problems.push_back(
                problem(QStringLiteral("Source: %source, Keys: ") + keys.join(QLatin1Char(',')), heading, false, clip));
    }
    return problems;
}

QString XQVanoBatchNameUtilities::fileNameForNamingStringWithMetadata(const QString& namingString,
                                                                      const XQMetadataContainerPtr& metadata) {
    // The sanitiser sees the answers one by one, not the finished text, so a "/" written in the
    // template itself can still separate folders, which the length check allows for.
    return KJTemplate().buildStringFromTemplateWithLookupBlock(namingString, [&](const QString& token) {
        const XQMetadataItemPtr item = metadata ? metadata->getBestValueForCommonKeyInKeyspace(token) : nullptr;
        // Only a null item brings the placeholder: the token "reel" then becomes
        // "{{undefined-reel}}", which is sanitised like a real value. An item with empty text
        // counts as a value and adds nothing to the name.
        const QString value = item ? item->valueAsString() : QStringLiteral("{{undefined-%1}}").arg(token);
        return XQVanoFileNameSanitizer::sanitizedFileNameComponent(value);
    });
}

QUrl XQVanoBatchNameUtilities::outputURLForSourceClipWithNamingStringDestinationExtension(
    const XQVanoSourceClipItemPtr& clip, const QString& namingString, const QUrl& destination,
    const QString& extension) {
    // No mirrored folders are passed, so with mirroring switched on this URL can differ from the
    // one made from the batch settings.
    return outputURL(fileNameForNamingStringWithMetadata(namingString, clip->metadata()),
                     outputFolder(clip->clipURL(), destination), {}, extension);
}

QUrl XQVanoBatchNameUtilities::outputURLForInputURLWithNamingStringMetadataAndBatchSettings(
    const QUrl& inputURL, const QString& namingString, const XQMetadataContainerPtr& metadata,
    const XQVanoBatchSettings& settings) {
    // An output type without an extension yields a null string, so the file then gets neither dot
    // nor suffix.
    return outputURL(fileNameForNamingStringWithMetadata(namingString, metadata),
                     outputFolder(inputURL, settings.destinationFolderURL()),
                     mirroredFoldersForInputURLWithBatchSettings(inputURL, settings), settings.outputExtension());
}

QStringList XQVanoBatchNameUtilities::mirroredFoldersForInputURLWithBatchSettings(const QUrl& inputURL,
                                                                                  const XQVanoBatchSettings& settings) {
    if (!settings.enableMirrorSource()) return {};
    // Skipping empty parts drops the root: "/Volumes/A/day1/c.mov" gives Volumes, A, day1 and
    // c.mov.
    QStringList folders = QDir::cleanPath(inputURL.toLocalFile()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!folders.isEmpty()) folders.removeLast();  // the file name
    // A path that names a parent above the root keeps its ".." after cleaning.
    folders.removeIf([](const QString& folder) { return XQVanoFileNameSanitizer::isRefusedFileName(folder); });
    // Refused folders are gone by now, so the depths below count only the folders that remain.
    for (QString& folder : folders) folder = XQVanoFileNameSanitizer::sanitizedFileNameComponent(folder);

    const qint64 count = folders.size();
    // Starting at the end selects nothing, which is the result for a missing or unknown style.
    qint64 first = count;
    // With Volumes, A, day1 and a depth of 2, first is 3 - 2 = 1, leaving A/day1. A missing depth
    // reads as 0 and mirrors nothing.
    if (settings.mirrorStyle() == kXQVanoMirrorStyleUp) first = count - settings.mirrorSourceDepth().value_or(0);
    // With the same folders and a depth of 2, first is 2, leaving day1. A missing depth reads as 0
    // and mirrors the whole path.
    if (settings.mirrorStyle() == kXQVanoMirrorStyleDown) first = settings.mirrorAfterDepth().value_or(0);
    // Keeps depths beyond the path in range: a depth of 5 on 3 folders gives -2 going up, clamped
    // to 0 (every folder), and 5 going down, clamped to 3 (none).
    first = std::clamp<qint64>(first, 0, count);
    return folders.mid(first);
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    QList<QUrl> seen;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), namingString,
                                                                                         clip->metadata(), settings);
        if (output.isEmpty()) continue;
        // The first clip with a given output passes and later ones are reported, so three clips
        // with one output give two warnings. The list is searched again for each clip, so time
        // grows with the square of the batch.
        if (seen.contains(output))
            problems.push_back(problem(
                QStringLiteral("Destination: %destination"),
                QStringLiteral("⚠️Destination file has the same name and folder as other active conversions."),
                false, clip, output));
        seen.append(output);
    }
    return problems;
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::missingOverridesWithNamingString(const SourceClips& clips,
                                                                                  const QString& namingString) {
    return keyProblemsForFilesWithTemplates(clips, {namingString},
                                            QStringLiteral("⚠️Conflicting metadata keys in file name."),
                                            isKeyInUnresolvedConflict);
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::insufficientMetadataForFilesWithNamingString(
    const SourceClips& clips, const QString& namingString) {
    return keyProblemsForFilesWithTemplates(
        clips, {namingString}, QStringLiteral("⚠️Insufficient metadata to satisfy naming scheme."), isKeyMissing);
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), namingString,
                                                                                         clip->metadata(), settings);
        if (output.isEmpty() || clip->clipURL().isEmpty()) continue;
        // Plain text: a path holding "*", "?" or "\" means itself. Case is ignored for volumes that do so.
        if (localPath(output).compare(localPath(clip->clipURL()), Qt::CaseInsensitive) == 0)
            problems.push_back(problem(QStringLiteral("Source: %source"),
                                       QStringLiteral("❗️Source file will be overwritten."), true, clip,
                                       settings.destinationFolderURL()));
    }
    return problems;
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::outputWillOverwriteForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    // A dangling link counts: writing there would follow it.
    const auto occupied = [](const QString& path) {
        const QFileInfo info(path);
        // exists() looks through a link at its target and is false when the target is gone, hence
        // the second test. A folder of that name counts as occupied too.
        return info.exists() || info.isSymLink();
    };
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), namingString,
                                                                                         clip->metadata(), settings);
        if (output.isEmpty()) continue;
        // Made once for both tests, so a clip can be reported twice, and a hit on the companion
        // also names the output file as destination.
        const Problem existing =
            problem(QStringLiteral("Destination: %destination"), kXQVanoOverwriteWarning, false, clip, output);
        if (occupied(output.toLocalFile())) problems.push_back(existing);
        // The suffix follows the full file name: "clip.mxf" is paired with "clip.mxf.aaf".
        if (occupied(output.toLocalFile() + QStringLiteral(".aaf"))) problems.push_back(existing);
    }
    return problems;
}

XQVanoOutputFileErrors
XQVanoBatchNameUtilities::opAtomTrackFilesWillBeOverwrittenForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForInputURLWithNamingStringMetadataAndBatchSettings(clip->clipURL(), namingString,
                                                                                         clip->metadata(), settings);
        if (output.isEmpty()) continue;
        // The picture's file, then the sound files whatever their number: the clip's channels are not known
        // to every caller, and a file of that name belongs to a clip of that name.
        const QString picture = XQVanoFileConverter::opAtomFileURLs(output, 0).front().toLocalFile();
        // Gathers the picture's path first, then the sound files in name order, where A10 comes
        // before A2.
        QStringList taken;
        const QFileInfo pictureFile(picture);
        if (pictureFile.exists() || pictureFile.isSymLink()) taken << picture;
        // completeBaseName cuts only the last suffix, so "day.1.mxf" gives the prefix "day.1.A".
        const QString soundPrefix = QFileInfo(output.toLocalFile()).completeBaseName() + QStringLiteral(".A");
        const QDir folder = pictureFile.absoluteDir();
        // System brings dangling links into the list, matching the link test on the picture, and
        // Hidden brings names that start with a dot. Names are compared by hand because in a name
        // filter a "*" or "[" from the clip's name would act as a wildcard. A folder that does not
        // exist lists nothing.
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden, QDir::Name)) {
            if (!name.startsWith(soundPrefix) || !name.endsWith(QLatin1String(".mxf"))) continue;
            // The 4 is the length of ".mxf": "clip.A12.mxf" has 12 characters and the prefix 6,
            // leaving 2, the text "12".
            const QString number = name.mid(soundPrefix.size(), name.size() - soundPrefix.size() - 4);
            // Starts false for "clip.A.mxf", which has no number.
            bool whole = !number.isEmpty();
            // Only ASCII digits pass, so "clip.A1b.mxf" is not taken for a track; QChar::isDigit
            // would also accept digits of other scripts.
            for (const QChar c : number) whole = whole && c >= u'0' && c <= u'9';
            if (whole) taken << folder.filePath(name);
        }
        for (const QString& path : taken) {
            problems.push_back(problem(QStringLiteral("Destination: %destination"), kXQVanoOverwriteWarning, false,
                                       clip, QUrl::fromLocalFile(path)));
        }
    }
    return problems;
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::outputWillExceedMaxLengthForFilesWithNamingStringAndDestination(
    const SourceClips& clips, const QString& namingString, const QUrl& destination) {
    XQVanoOutputFileErrors problems;
    const QString heading = QStringLiteral("❗️Invalid destination filename.");
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QString name = fileNameForNamingStringWithMetadata(namingString, clip->metadata());
        if (XQVanoFileNameSanitizer::isRefusedFileName(name)) {
            // arg replaces %1 alone; %source has no digit after the percent sign and survives for
            // later.
            problems.push_back(problem(
                QStringLiteral("The destination filename \"%1\" made for %source is not a valid filename.").arg(name),
                heading, true, clip, destination));
            // A refused name has no output URL, so the length problem below would have no file to
            // show.
            continue;
        }
        // Each folder of the name and the file name with its extension, in the bytes the file system stores.
        QStringList parts = name.split(QLatin1Char('/'));
        // Only the last part carries the extension: 251 ASCII letters make 255 bytes and pass, 252
        // make 256 and fail.
        parts.last() += QLatin1Char('.') + kMaxLengthExtension;
        // The limit holds for a single path component, so parts are measured one by one, not the
        // whole path. Bytes count, not characters: where "é" is stored in two bytes, 126 of them
        // plus ".mov" make 256 and fail.
        const bool tooLong = std::any_of(parts.begin(), parts.end(), [](const QString& part) {
            return QFile::encodeName(part).size() > maximumFileNameLength;
        });
        if (tooLong)
            problems.push_back(
                problem(QStringLiteral("The file (%destination) will exceed the maximum supported filename length."),
                        heading, true, clip,
                        outputURLForSourceClipWithNamingStringDestinationExtension(clip, namingString, destination,
                                                                                   kMaxLengthExtension)));
    }
    return problems;
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::filesNotCompatibleWithDNxHDAndCodecAndOverrideFramerate(
    const SourceClips& clips, FourCharCode codec, FourCharCode overrideFramerate) {
    XQVanoOutputFileErrors problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // An override replaces the rate of every clip, so the clip's own rate then plays no part.
        const FourCharCode framerate = overrideFramerate != 0 ? overrideFramerate : clip->framerate();
        const XQMetadataItemPtr dimensions = clip->metadata()
                                                 ? clip->metadata()->getBestValueForCommonKeyInKeyspace(
                                                       QStringLiteral("outputDimensions"), QStringLiteral("private"))
                                                 : nullptr;
        const QStringList sides = dimensions ? dimensions->valueAsString().split(QLatin1Char('x')) : QStringList();
        // "1920x1080" gives 1920 by 1080. value() returns an empty string for a side that is
        // absent and toInt gives 0 for text that is no number, so missing dimensions become 0 by 0
        // instead of failing here.
        const QSizeF size(sides.value(0).toInt(), sides.value(1).toInt());
        const uint32_t frameFormat = XQVKVideoFormatMatrix::frameFormatForEncodedSize(size, size);
        const int32_t bitRate = XQVKDNXFormatMatrix::bitRateForCodec(codec, frameFormat, framerate,
                                                                     XQVKVideoFormatMatrix::bitDepthForCodec(codec),
                                                                     XQVKVideoFormatMatrix::isCodec444(codec));
        // A bit rate of 0 is read as "no such DNxHD format" for this codec, size and rate.
        if (bitRate == 0)
            problems.push_back(problem(
                QStringLiteral("This file may fail to convert: %source"),
                QStringLiteral("⚠️DNxHD only supports HD framesizes and standard framerates."), false, clip));
    }
    return problems;
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::filesNotCompatibleWithDNXAndOverrideFramerate(
    const SourceClips& clips, FourCharCode overrideFramerate) {
    XQVanoOutputFileErrors problems;
    // With an override the clips' own rates no longer matter, so none is looked at.
    if (overrideFramerate != 0) return problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // A rate code of 0 is what marks a clip without a standard rate.
        if (clip->framerate() == 0)
            problems.push_back(problem(
                QStringLiteral("This file may fail to convert: %source"),
                QStringLiteral("⚠️DNxHD/HR only supports standard framerates (try adding a frame retiming)."),
                false, clip));
    }
    return problems;
}

bool XQVanoBatchNameUtilities::spaceForFilesOnDrive(const SourceClips& clips, const QUrl& folder,
                                                    const XQVanoFileSystemInfoProvider& provider) {
    int64_t needed = 0;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QFileInfo info(clip->clipURL().toLocalFile());
        // The estimate is the sum of the source sizes in bytes, whatever the output codec; a file
        // that is not there adds nothing.
        if (info.exists()) needed += info.size();
    }
    const std::optional<XQVanoFileSystemInfo> volume = provider(folder.toLocalFile());
    // Exactly enough space passes. With nothing to copy the answer is still false if the provider
    // returns no volume.
    return volume && volume->freeBytes >= needed;
}

unsigned XQVanoBatchNameUtilities::decimalPlacesForSourceItems(const SourceClips& clips) {
    unsigned places = 1;
    // For 250 clips, count runs 250, 25, 2 and places goes 1, 2, 3.
    for (size_t count = clips.size(); count >= 10; count /= 10) ++places;
    return places;
}

XQVanoBatchNameUtilities::OutputPaths
XQVanoBatchNameUtilities::dictionaryOfOutputPathsForSourceClipsWithNamingStringAndDestination(
    const SourceClips& clips, const QString& namingString, const QUrl& destination) {
    OutputPaths paths;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        // A clip without an output file keeps its entry, with an empty URL. Clips the map's
        // equality treats as the same share one entry, and the last one's URL stays.
        paths[clip] = outputURLForSourceClipWithNamingStringDestinationExtension(clip, namingString, destination,
                                                                                 kMaxLengthExtension);
    }
    return paths;
}
