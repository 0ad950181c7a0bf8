#include "Vano/Pipeline/XQVanoBatchNameUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <functional>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKDNXFormatMatrix.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"

namespace {

const QString kMaxLengthExtension = QStringLiteral("mov");

using Problem = XQVanoOutputFileError;

Problem problem(const QString& description, const QString& heading, bool fatal, const XQVanoSourceClipItemPtr& clip,
                const QUrl& destination = QUrl()) {
    return Problem::errorWithDescriptionDomainFatalClipDestination(description, heading, fatal, clip, destination);
}

QString localPath(const QUrl& url) { return QDir::cleanPath(url.toLocalFile()); }

// One warning under the heading for each clip with tokens the test finds wanting, naming their display names
// in template order.
XQVanoOutputFileErrors keyProblems(const XQVanoBatchNameUtilities::SourceClips& clips, const QString& namingString,
                                   const QString& heading,
                                   const std::function<bool(const XQMetadataContainerPtr&, const QString&)>& wanting) {
    XQVanoOutputFileErrors problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const XQMetadataContainerPtr metadata = clip->metadata();
        QStringList keys;
        KJTemplate().buildStringFromTemplateWithLookupBlock(namingString, [&](const QString& token) {
            if (!wanting(metadata, token)) return QStringLiteral("YES");
            const QString name = XQMetadataLookupHelper::sharedHelper().displayStringForKey(token);
            keys << (name.isEmpty() ? token : name);
            return QStringLiteral("NO");
        });
        if (!keys.isEmpty())
            problems.push_back(
                problem(QStringLiteral("Source: %source, Keys: ") + keys.join(QLatin1Char(',')), heading, false, clip));
    }
    return problems;
}

}  // namespace

QString XQVanoBatchNameUtilities::fileNameForNamingStringWithMetadata(const QString& namingString,
                                                                      const XQMetadataContainerPtr& metadata) {
    return KJTemplate().buildStringFromTemplateWithLookupBlock(namingString, [&](const QString& token) {
        const XQMetadataItemPtr item = metadata ? metadata->getBestValueForCommonKeyInKeyspace(token) : nullptr;
        const QString value = item ? item->valueAsString() : QStringLiteral("{{undefined-%1}}").arg(token);
        return XQVanoFileNameSanitizer::sanitizedFileNameComponent(value);
    });
}

QUrl XQVanoBatchNameUtilities::outputURLForSourceClipWithNamingStringDestinationExtension(
    const XQVanoSourceClipItemPtr& clip, const QString& namingString, const QUrl& destination,
    const QString& extension) {
    const QString name = fileNameForNamingStringWithMetadata(namingString, clip->metadata());
    if (XQVanoFileNameSanitizer::isRefusedFileName(name)) return QUrl();
    QString folder = destination.toLocalFile();
    if (destination.isEmpty()) {
        if (clip->clipURL().isEmpty()) return QUrl();
        folder = QFileInfo(clip->clipURL().toLocalFile()).absolutePath();
    }
    QString path = QDir(folder).filePath(name);
    if (!extension.isNull()) path += QLatin1Char('.') + extension;
    return QUrl::fromLocalFile(path);
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::nonUniqueOutputForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    QList<QUrl> seen;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForSourceClipWithNamingStringDestinationExtension(
            clip, namingString, settings.destinationFolderURL(), settings.outputExtension());
        if (output.isEmpty()) continue;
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
    return keyProblems(clips, namingString, QStringLiteral("⚠️Conflicting metadata keys in file name."),
                       [](const XQMetadataContainerPtr& metadata, const QString& token) {
                           const XQMetadataCollectionItemPtr collection =
                               metadata ? metadata->getCollectionForCommonKey(token) : nullptr;
                           return collection && collection->inConflict() && !collection->overrideKey();
                       });
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::insufficientMetadataForFilesWithNamingString(
    const SourceClips& clips, const QString& namingString) {
    return keyProblems(clips, namingString, QStringLiteral("⚠️Insufficient metadata to satisfy naming scheme."),
                       [](const XQMetadataContainerPtr& metadata, const QString& token) {
                           return !metadata || !metadata->getBestValueForCommonKeyInKeyspace(token);
                       });
}

XQVanoOutputFileErrors XQVanoBatchNameUtilities::outputWillOverwriteSourceForFilesWithNamingStringAndBatchSettings(
    const SourceClips& clips, const QString& namingString, const XQVanoBatchSettings& settings) {
    XQVanoOutputFileErrors problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForSourceClipWithNamingStringDestinationExtension(
            clip, namingString, settings.destinationFolderURL(), settings.outputExtension());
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
        return info.exists() || info.isSymLink();
    };
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QUrl output = outputURLForSourceClipWithNamingStringDestinationExtension(
            clip, namingString, settings.destinationFolderURL(), settings.outputExtension());
        if (output.isEmpty()) continue;
        const Problem existing =
            problem(QStringLiteral("Destination: %destination"),
                    QStringLiteral("⚠️Destination file will be overwritten."), false, clip, output);
        if (occupied(output.toLocalFile())) problems.push_back(existing);
        if (occupied(output.toLocalFile() + QStringLiteral(".aaf"))) problems.push_back(existing);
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
            problems.push_back(problem(
                QStringLiteral("The destination filename \"%1\" made for %source is not a valid filename.").arg(name),
                heading, true, clip, destination));
            continue;
        }
        // Each folder of the name and the file name with its extension, in the bytes the file system stores.
        QStringList parts = name.split(QLatin1Char('/'));
        parts.last() += QLatin1Char('.') + kMaxLengthExtension;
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
        const FourCharCode framerate = overrideFramerate != 0 ? overrideFramerate : clip->framerate();
        const XQMetadataItemPtr dimensions = clip->metadata()
                                                 ? clip->metadata()->getBestValueForCommonKeyInKeyspace(
                                                       QStringLiteral("outputDimensions"), QStringLiteral("private"))
                                                 : nullptr;
        const QStringList sides = dimensions ? dimensions->valueAsString().split(QLatin1Char('x')) : QStringList();
        const QSizeF size(sides.value(0).toInt(), sides.value(1).toInt());
        const uint32_t frameFormat = XQVKVideoFormatMatrix::frameFormatForEncodedSize(size, size);
        const int32_t bitRate = XQVKDNXFormatMatrix::bitRateForCodec(codec, frameFormat, framerate,
                                                                     XQVKVideoFormatMatrix::bitDepthForCodec(codec),
                                                                     XQVKVideoFormatMatrix::isCodec444(codec));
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
    if (overrideFramerate != 0) return problems;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        if (clip->framerate() == 0)
            problems.push_back(problem(
                QStringLiteral("This file may fail to convert: %source"),
                QStringLiteral("⚠️DNxHD/HR only supports standard framerates (try adding a frame retiming)."),
                false, clip));
    }
    return problems;
}

bool XQVanoBatchNameUtilities::spaceForFilesOnDrive(const SourceClips& clips, const QUrl& folder) {
    int64_t needed = 0;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        const QFileInfo info(clip->clipURL().toLocalFile());
        if (info.exists()) needed += info.size();
    }
    const int64_t available = QStorageInfo(folder.toLocalFile()).bytesAvailable();
    return available >= needed;
}

unsigned XQVanoBatchNameUtilities::decimalPlacesForSourceItems(const SourceClips& clips) {
    unsigned places = 1;
    for (size_t count = clips.size(); count >= 10; count /= 10) ++places;
    return places;
}

XQVanoBatchNameUtilities::OutputPaths
XQVanoBatchNameUtilities::dictionaryOfOutputPathsForSourceClipsWithNamingStringAndDestination(
    const SourceClips& clips, const QString& namingString, const QUrl& destination) {
    OutputPaths paths;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        paths[clip] = outputURLForSourceClipWithNamingStringDestinationExtension(clip, namingString, destination,
                                                                                 kMaxLengthExtension);
    }
    return paths;
}
