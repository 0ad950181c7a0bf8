/*
 * Writes what a command line run leaves beside its converted clips: a metadata file as XML or
 * JSON, an ALE file and PNG thumbnails, each reported as a status line through a printer given by
 * the caller. The metadata and ALE writers first check that the target is no source file of the
 * batch, then write, and turn a failure into one ERROR line and a false result. Thumbnails go from
 * source URLs to clip items, then to a reader and a generator per clip, whose image handlers share
 * one locked run state. The thumbnail call blocks until every generator it started has completed,
 * so its result covers the whole run. The XQVanoCommandLine members at the end pass the stored
 * inputs on and print to the standard streams.
 */
#include "Vano/Application/XQVanoCommandLineOutputs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTransform>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "Frameworks/XQVKTranscode/XQVKMovieThumbnailGenerator.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "Platform/FileOutput.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vano/Application/XQVanoStatusLines.h"
#include "Vano/Pipeline/XQVanoBridgeAdapters.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoFileNameSanitizer.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vellorin_Server/BridgedConverter.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

using Vellorin_Server::pathOfURL;

// Report lines quote URLs as their absolute, percent-encoded text.
QString absoluteString(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

// The error's description, made to name the file when it does not already.
QString descriptionNamingFile(const Platform::ErrorRef& error, const QString& path, const QString& what) {
    const QString description = error ? error->localizedDescription() : QString();
    // A description that already holds the exact path is kept as it is. Otherwise the lead goes in
    // front, so "Disk full" for /a/b.ale becomes: The ALE file “/a/b.ale” could not be written.
    // Disk full
    if (!description.isEmpty() && description.contains(path)) return description;
    const QString lead = QStringLiteral("The %1 “%2” could not be written.").arg(what, path);
    return description.isEmpty() ? lead : lead + u' ' + description;
}

// The batch's source file that the target is (the same file by device and inode, whatever name or link
// leads to it); empty when it is none. An output is never written over a source.
QString sourceFileAtTarget(const std::vector<XQVanoFileConverterPtr>& converters, const QUrl& target) {
    // Without an identity for the target there is nothing to compare, so the answer is that it is
    // no source.
    const std::optional<Platform::FileIdentity> targetFile = Platform::fileIdentity(pathOfURL(target));
    if (!targetFile) return {};
    for (const XQVanoFileConverterPtr& converter : converters) {
        const XQVanoSourceClipItemPtr clip = converter ? converter->sourceClip() : nullptr;
        const XQVKClipItemPtr item = clip ? clip->clipitem() : nullptr;
        if (!item) continue;
        // A clip item can stand for several files, and a match with any one of them is enough to
        // refuse the target.
        for (const QUrl& url : item->allURLs()) {
            const QString path = pathOfURL(url);
            // The target's identity is known to hold a value here, so a source whose identity
            // cannot be read compares as different and never matches by both being empty.
            if (Platform::fileIdentity(path) == targetFile) return path;
        }
    }
    return {};
}

// The message contains the target path, so descriptionNamingFile passes it through without adding
// its own lead.
Platform::ErrorRef sourceTargetError(const QString& path, const QString& source) {
    return Platform::makeError(
        QStringLiteral("XQVanoCommandLineOutputs"), 1,
        QStringLiteral("The file “%1” is the source “%2” of this batch and is not written over.").arg(path, source),
        {{Platform::NSFilePathErrorKey, path}});
}

void writeSpanItem(QXmlStreamWriter& writer, int sortOrder, const QUrl& url) {
    writer.writeStartElement(QStringLiteral("spanItem"));
    writer.writeAttribute(QStringLiteral("sortOrder"), QString::number(sortOrder));
    writer.writeCharacters(pathOfURL(url));
    writer.writeEndElement();
}

// The converter must have a source clip, which is used here without a check;
// metadataXMLForConverters filters out those that have none. The child elements are written in a
// fixed order: metadata, then spanned items, then sidecars.
void writeClipItem(QXmlStreamWriter& writer, const XQVanoFileConverter& converter, bool hasPreset) {
    const XQVanoSourceClipItemPtr clip = converter.sourceClip();
    writer.writeStartElement(QStringLiteral("clipItem"));
    writer.writeAttribute(QStringLiteral("baseClip"), pathOfURL(clip->clipURL()));
    // The file written: an OP-Atom clip's picture file, as the clip has no file of the destination's name.
    if (hasPreset && !converter.outputFileURL().isEmpty())
        writer.writeAttribute(QStringLiteral("outputClip"), pathOfURL(converter.outputFileURL()));

    writer.writeStartElement(QStringLiteral("metadata"));
    // The metadata element is opened before this test and closed after it, so a clip without
    // metadata still gets an empty one.
    if (const XQMetadataContainerPtr metadata = clip->metadata()) {
        for (const XQMetadataCollectionItemPtr& collection : metadata->displayCollections())
            collection->writeXML(writer);
    }
    writer.writeEndElement();

    const XQVKClipItemPtr item = clip->clipitem();
    // The element depends on the clip being joined, not on its parts: a joined clip whose item is
    // no timeline gets an empty spannedItems.
    if (clip->isJoinedClip()) {
        writer.writeStartElement(QStringLiteral("spannedItems"));
        if (const auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item)) {
            int sortOrder = 1;
            // A missing source still uses up a number, so the later parts keep their place: A,
            // null, C are written as 1, 2, 3, the second with an empty URL.
            for (const XQVKClipItemPtr& source : timeline->sourceClips())
                writeSpanItem(writer, sortOrder++, source ? source->clipURL() : QUrl());
        }
        writer.writeEndElement();
    }
    // The class test has to come before the static cast, which makes no check of its own at run
    // time.
    if (XQVKIsMemberOfClass<XQVKMTSClipItem>(item) || XQVKIsMemberOfClass<XQVKM2TClipItem>(item)) {
        const QList<QUrl> joined = std::static_pointer_cast<XQVKMuxedClipItem>(item)->joinURLs();
        // Unlike the joined clip above, a clip with no join URLs gets no spannedItems element at
        // all.
        if (!joined.isEmpty()) {
            writer.writeStartElement(QStringLiteral("spannedItems"));
            int sortOrder = 1;
            for (const QUrl& url : joined) writeSpanItem(writer, sortOrder++, url);
            writer.writeEndElement();
        }
    }
    if (XQVKIsMemberOfClass<XQVKMXFClipItem>(item)) {
        // Each sidecar file is listed as audio essence, and the enclosing element is left out when
        // there are none.
        const QList<QUrl> sidecars = std::static_pointer_cast<XQVKMXFClipItem>(item)->sidecarURLs();
        if (!sidecars.isEmpty()) {
            writer.writeStartElement(QStringLiteral("sidecarItems"));
            for (const QUrl& url : sidecars) {
                writer.writeStartElement(QStringLiteral("sidecarItem"));
                writer.writeAttribute(QStringLiteral("essence"), QStringLiteral("audio"));
                writer.writeCharacters(pathOfURL(url));
                writer.writeEndElement();
            }
            writer.writeEndElement();
        }
    }
    writer.writeEndElement();
}

// Judges by the type the variant holds, not by whether it could be converted: the string "90", a
// bool and an invalid variant are all refused, although QVariant could turn the string into a
// number.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

// One clip's thumbnail run: what its per-image handler needs, alive as long as the generator's handlers.
struct ThumbnailClip {
    QString clipName;
    QUrl clipURL;
    // Whole degrees from 0 to 359 as thumbnailRotation returns them; 0 leaves the image untouched.
    int rotation = 0;
    // The divisor of the printed progress. It is set before generation starts and can be 0 when
    // the clip is shorter than the interval.
    qint64 expected = 1;
    qint64 handled = 0;  // guarded by the run's lock
};

// What all clips of one run share: the lock that serialises every per-image handler (the counters, the
// search for a free name and the writes), the options and the printer.
struct ThumbnailRun {
    std::mutex lock;
    XQVanoThumbnailOptions options;
    XQVanoLinePrinter print;
    bool failed = false;  // a clip could not be read or an image not written; guarded by lock
};

// Runs once per image the generator delivers: turns it, numbers it, encodes it and writes it, all
// under the run's lock. A null image is dropped before the lock is taken and uses up no number.
void handleThumbnail(ThumbnailRun& run, ThumbnailClip& clip, const QImage& image) {
    if (image.isNull()) return;
    std::lock_guard guard(run.lock);
    const QImage turned = clip.rotation != 0 && image.width() > 0 && image.height() > 0
                              ? XQVanoCommandLineOutputs::rotatedImage(image, clip.rotation)
                              : image;
    // The name takes the count before it is raised, so the first image of a clip ends in _0, while
    // the progress below counts the current image as done.
    const QString baseName = XQVanoCommandLineOutputs::thumbnailBaseName(clip.clipName, clip.handled);
    ++clip.handled;
    if (turned.isNull()) return;
    // With no destination the images are still counted, but nothing is encoded, written or
    // printed.
    if (run.options.destinationURL.isEmpty()) return;

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QString reason;
    QUrl written;
    // Encoding goes to memory first, so a failure to encode and a failure to write give different
    // reasons, and no file is created for an image that cannot be encoded. In both cases the
    // written URL stays empty, which is the sign tested next.
    if (turned.save(&buffer, "PNG"))
        written = XQVanoCommandLineOutputs::writeThumbnailFile(png, run.options.destinationURL, baseName, &reason);
    else
        reason = QStringLiteral("The thumbnail “%1” could not be encoded as PNG.").arg(baseName);
    if (written.isEmpty()) {
        // An image asked for and not written is a failure of the run, never a silent success.
        run.failed = true;
        // The destination here is the folder as a plain path, since no file exists; the STATUS
        // line below gives the written file as an encoded URL.
        run.print(XQVanoOutputStream::standardOutput,
                  Vano::statusLine(QStringLiteral("ERROR"),
                                   {{QStringLiteral("clip"), absoluteString(clip.clipURL)},
                                    {QStringLiteral("action"), QStringLiteral("thumbnail")},
                                    {QStringLiteral("destination"), pathOfURL(run.options.destinationURL)},
                                    {QStringLiteral("errorDescription"), reason}}));
        return;
    }
    // A clip that gives more images than expected shows progress past 1; one expected to give none cannot
    // divide by its count.
    const double progress = clip.expected > 0 ? double(clip.handled) / double(clip.expected) : 1.0;
    // Progress has six decimals: the third of four expected images prints 0.750000.
    run.print(
        XQVanoOutputStream::standardOutput,
        Vano::statusLine(QStringLiteral("STATUS"), {{QStringLiteral("clip"), absoluteString(clip.clipURL)},
                                                    {QStringLiteral("action"), QStringLiteral("thumbnail")},
                                                    {QStringLiteral("destination"), absoluteString(written)},
                                                    {QStringLiteral("progress"), QString::number(progress, 'f', 6)}}));
}

}  // namespace

// The returned function holds no state, so copies of it are interchangeable. A stream other than
// standardError ends up on standard output.
XQVanoLinePrinter XQVanoStandardStreamsPrinter() {
    return [](XQVanoOutputStream stream, const QString& line) {
        Vano::writeStatusText(line, stream == XQVanoOutputStream::standardError ? stderr : stdout);
    };
}

// Metadata output

bool XQVanoCommandLineOutputs::writeXMLforConvertersToFile(const std::vector<XQVanoFileConverterPtr>& converters,
                                                           const QUrl& targetURL, bool normalizeMetadataKeys,
                                                           bool hasPreset, const XQVanoLinePrinter& print) {
    const QString path = pathOfURL(targetURL);
    Platform::ErrorRef error;
    bool written = false;
    // The source check comes before either writer can open the target. After it the extension
    // decides, in any letter case: out.JSON is written as JSON, while out.txt or a name without
    // extension gets XML. The key normalisation reaches only the JSON branch, the preset flag only
    // the XML one.
    if (const QString source = sourceFileAtTarget(converters, targetURL); !source.isEmpty()) {
        error = sourceTargetError(path, source);
    } else if (PellixKit::URLPath::pathExtension(targetURL).compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
        written = XQVanoBridgeAdapters::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
            converters, targetURL, normalizeMetadataKeys, &error);
    } else {
        try {
            // The XML is complete in memory before the file is touched. A FileOutputError is
            // turned into the same kind of error reference that the JSON branch fills, so both
            // share the report below; other exceptions pass on to the caller.
            Platform::writeFileOutput(targetURL, metadataXMLForConverters(converters, hasPreset));
            written = true;
        } catch (const Platform::FileOutputError& failure) {
            error = std::make_shared<const Platform::Error>(failure.error());
        }
    }
    if (!written)
        reportMetadataNotWritten(path, descriptionNamingFile(error, path, QStringLiteral("metadata file")), print);
    return written;
}

// Prints to standard output, whereas the matching report for ALE files goes to standard error.
void XQVanoCommandLineOutputs::reportMetadataNotWritten(const QString& path, const QString& description,
                                                        const XQVanoLinePrinter& print) {
    print(XQVanoOutputStream::standardOutput,
          Vano::statusLine(QStringLiteral("ERROR"), {{QStringLiteral("action"), QStringLiteral("writeMetadataFile")},
                                                     {QStringLiteral("destination"), path},
                                                     {QStringLiteral("errorDescription"), description}}));
}

// The line has no destination field; a caller that wants the path shown must have it in the
// description, as writeALEFilesForConverters does.
void XQVanoCommandLineOutputs::reportALENotWritten(const QString& description, const XQVanoLinePrinter& print) {
    print(XQVanoOutputStream::standardError,
          Vano::statusLine(QStringLiteral("ERROR"), {{QStringLiteral("action"), QStringLiteral("writeALEFile")},
                                                     {QStringLiteral("errorDescription"), description}}));
}

// Returns the text for the first clash found, or an empty string when the target is free to use.
// It neither prints nor writes, so the caller has to act on the result before writing.
QString XQVanoCommandLineOutputs::clashWithOtherOutputs(const QUrl& target,
                                                        const std::vector<XQVanoFileConverterPtr>& converters,
                                                        const QList<QUrl>& otherTargets, const QString& what) {
    const QString path = pathOfURL(target);
    for (const XQVanoFileConverterPtr& converter : converters) {
        // Compared with the destination asked for, not with outputFileURL; converters that are
        // null or have no destination cannot clash.
        const QUrl destination = converter ? converter->destinationURL() : QUrl();
        if (destination.isEmpty() || !Platform::isSameFileTarget(path, pathOfURL(destination))) continue;
        return QStringLiteral("The %1 “%2” is the output of a clip of this batch and is not written over it.")
            .arg(what, path);
    }
    // Empty URLs are skipped, so options that were not set may be passed. The message calls each
    // of these targets the metadata file, so the list should hold nothing else.
    for (const QUrl& other : otherTargets) {
        if (other.isEmpty() || !Platform::isSameFileTarget(path, pathOfURL(other))) continue;
        return QStringLiteral("The %1 “%2” is the metadata file of this run and is not written over it.")
            .arg(what, path);
    }
    return {};
}

// Gives one converter per non-null clip, in the order of the clips, so that clips which got no
// converter from the builder can still be described. A converter already built is preferred; a
// clip listed twice yields two entries.
std::vector<XQVanoFileConverterPtr> XQVanoCommandLineOutputs::convertersDescribingClips(
    const std::vector<XQVanoSourceClipItemPtr>& clips, const std::vector<XQVanoFileConverterPtr>& built) {
    std::vector<XQVanoFileConverterPtr> converters;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        if (!clip) continue;
        // The builder's converters hold copies of the clips, which keep their identity.
        const auto found = std::find_if(built.begin(), built.end(), [&](const XQVanoFileConverterPtr& converter) {
            // Matched with isEqual and not by pointer, since a copied clip is a different object.
            // The first match wins.
            return converter && converter->sourceClip() && converter->sourceClip()->isEqual(*clip);
        });
        if (found != built.end()) {
            converters.push_back(*found);
            continue;
        }
        // This converter is given only a clip and metadata, no destination: it serves to describe
        // the clip.
        auto converter = std::make_shared<XQVanoFileConverter>();
        converter->setSourceClip(clip);
        // The metadata is copied, as the converter should not share the clip's own container; a
        // clip without metadata gets a container as well, so a null pointer is not passed here.
        converter->setMetadata(clip->metadata() ? clip->metadata()->copy() : XQMetadataContainer::container());
        converters.push_back(std::move(converter));
    }
    return converters;
}

// Builds the whole document in memory and returns it. An empty list still gives a document with
// its root element.
QByteArray XQVanoCommandLineOutputs::metadataXMLForConverters(const std::vector<XQVanoFileConverterPtr>& converters,
                                                              bool hasPreset) {
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("xqvl"));
    for (const XQVanoFileConverterPtr& converter : converters) {
        if (converter && converter->sourceClip()) writeClipItem(writer, *converter, hasPreset);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

// ALE output

bool XQVanoCommandLineOutputs::writeALEFilesForConverters(const std::vector<XQVanoFileConverterPtr>& converters,
                                                          const QUrl& aleOutputURL, const XQVanoLinePrinter& print) {
    // Nothing to write counts as success and prints nothing, so a run without an ALE target does
    // not fail.
    if (aleOutputURL.isEmpty() || converters.empty()) return true;
    const QString path = pathOfURL(aleOutputURL);
    Platform::ErrorRef error;
    const QString source = sourceFileAtTarget(converters, aleOutputURL);
    if (!source.isEmpty()) {
        error = sourceTargetError(path, source);
    } else if (XQVanoBridgeAdapters::writeALEFileForToError(converters, aleOutputURL, &error)) {
        // Success is announced on standard output, while failure is reported on standard error.
        print(XQVanoOutputStream::standardOutput,
              Vano::statusLine(QStringLiteral("STATUS"), {{QStringLiteral("action"), QStringLiteral("aleFileWritten")},
                                                          {QStringLiteral("destination"), path}}));
        return true;
    }
    reportALENotWritten(descriptionNamingFile(error, path, QStringLiteral("ALE file")), print);
    return false;
}

// Per-track metadata

QVariantList XQVanoCommandLineOutputs::audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    return XQVanoSourceClipReader::audioTracksMetadataForMovieReader(reader);
}

QVariantList XQVanoCommandLineOutputs::videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    return XQVanoSourceClipReader::videoTracksMetadataForMovieReader(reader);
}

// The tests run from the particular classes down to the file extension, and the first match
// decides, so moving one can change the answer for a class that derives from another.
QString XQVanoCommandLineOutputs::formatStringForClipItem(const XQVKClipItemPtr& clipItem) {
    if (XQVKIsKindOfClass<XQVKMXFClipItem>(clipItem)) return QStringLiteral("MXF");
    if (XQVKIsKindOfClass<XQVKPhantomCineClipItem>(clipItem)) return QStringLiteral("PhantomCine");
    if (XQVKIsKindOfClass<XQVKCRAWClipItem>(clipItem)) return QStringLiteral("CanonRAW");
    if (XQVKIsKindOfClass<XQVKR3DClipItem>(clipItem)) return QStringLiteral("REDCODE");
    if (XQVKIsKindOfClass<XQVKBRAWClipItem>(clipItem)) return QStringLiteral("BRAW");
    if (XQVKIsKindOfClass<XQVKArriRAWClipItem>(clipItem)) return QStringLiteral("ARRIRAW");
    // A timeline is named after its first source alone: MXF when that is an MXF clip, otherwise
    // MOV, which also covers a timeline with no sources.
    if (const auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(clipItem)) {
        const std::vector<XQVKClipItemPtr> sources = timeline->sourceClips();
        return !sources.empty() && XQVKIsKindOfClass<XQVKMXFClipItem>(sources.front()) ? QStringLiteral("MXF")
                                                                                       : QStringLiteral("MOV");
    }
    // The two special muxed kinds are asked for first; the general name is left for the rest.
    if (XQVKIsKindOfClass<XQVKMuxedClipItem>(clipItem)) {
        if (XQVKIsKindOfClass<XQVKMTSClipItem>(clipItem)) return QStringLiteral("MTS");
        if (XQVKIsKindOfClass<XQVKM2TClipItem>(clipItem)) return QStringLiteral("M2T");
        return QStringLiteral("Muxed movie");
    }
    if (XQVKIsKindOfClass<XQVKAudioClipItem>(clipItem)) return QStringLiteral("Audio File");
    // The extension is the last resort and ignores case: CLIP.M4V gives MPEG-4. A null clip is
    // treated as having an empty URL, and unknown extensions end as MOV.
    const QString extension = PellixKit::URLPath::pathExtension(clipItem ? clipItem->clipURL() : QUrl()).toLower();
    if (extension == QLatin1String("mp4") || extension == QLatin1String("m4v") || extension == QLatin1String("mpeg4"))
        return QStringLiteral("MPEG-4");
    return QStringLiteral("MOV");
}

// Thumbnails

XQVanoCommandLineOutputs::ThumbnailRequest XQVanoCommandLineOutputs::thumbnailRequest(qint32 count, double interval,
                                                                                      double movieSeconds,
                                                                                      double frameSeconds) {
    // ⌊d ÷ s⌋ images at 0, s, 2s, ...; a length that is not a number gives none. Never closer than a frame: at
    // most one image per picture of the clip.
    const auto everySeconds = [&] {
        ThumbnailRequest request;
        request.kind = ThumbnailRequest::Kind::everySeconds;
        // The longer of the two wins: an interval of 0.01 s on pictures of 0.04 s becomes 0.04 s.
        request.seconds = std::max(interval, frameSeconds);
        const double images = std::floor(movieSeconds / request.seconds);
        // A 10 s clip at 3 s gives floor(3.33) = 3 images, at 0, 3 and 6 s. The upper bound keeps
        // the conversion to qint64 within range, and a length below one interval gives 0.
        request.expected = std::isfinite(images) && images > 0 ? qint64(std::min(images, 1e15)) : 0;
        return request;
    };
    const auto covering = [&] {
        ThumbnailRequest request;
        request.kind = ThumbnailRequest::Kind::coveringCount;
        // Never more images than the clip has pictures: a count of two billion would otherwise ask the generator
        // for as many times before the first image.
        const double frames = frameSeconds > 0 ? std::ceil(movieSeconds / frameSeconds) : 0;
        // Ten images asked of a 1 s clip with pictures of 0.25 s become 4. When the picture length
        // is unknown, frames is 0 and the count stays as asked.
        request.count = std::isfinite(frames) && frames >= 1 && frames < count ? qint32(frames) : count;
        request.expected = request.count;
        return request;
    };
    // With both options set, the count acts as a ceiling on the interval. The picture length is
    // needed to compare them, so without it the count alone decides.
    if (count >= 1 && interval > 0) {
        if (frameSeconds <= 0) return covering();
        // For 10 s, pictures of 0.5 s and a count of 4, the step is 9.5 / 4 = 2.375 s. An interval
        // of 5 s is wider, so it is used and gives 2 images; an interval of 2 s would give 5, so 4
        // covering images are made instead. If the length is not a number the comparison is false,
        // which also leads to the count.
        const double step = (movieSeconds - frameSeconds) / count;
        return step <= interval ? everySeconds() : covering();
    }
    if (count >= 1) return covering();
    if (interval > 0) return everySeconds();
    return ThumbnailRequest{};
}

// Returns whole degrees from 0 to 359. Missing, conflicting, non-numeric or infinite values all
// give 0, so doubtful metadata leaves the thumbnail unturned.
int XQVanoCommandLineOutputs::thumbnailRotation(const XQMetadataContainerPtr& metadata) {
    const XQMetadataCollectionItemPtr collection =
        metadata ? metadata->getCollectionForCommonKey(QStringLiteral("rotation")) : nullptr;
    if (!collection || collection->inConflict()) return 0;
    const XQMetadataItemPtr first = collection->firstObjectInCollection();
    const QVariant value = first ? first->metadataValue() : QVariant();
    if (!isNumber(value)) return 0;
    // Rounded before the reduction, so 359.7 becomes 360 and then 0, keeping the result below 360.
    const double degrees = std::round(value.toDouble());
    if (!std::isfinite(degrees)) return 0;
    // Reduced while still a double, because a huge value would not fit an int. fmod keeps the
    // sign, hence the correction below: -90 gives 270, and 450 gives 90.
    const int turn = int(std::fmod(degrees, 360.0));
    return turn < 0 ? turn + 360 : turn;
}

QImage XQVanoCommandLineOutputs::rotatedImage(const QImage& image, int degrees) {
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270, and 90 stays 90.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0 || image.isNull()) return image;
    // Quarter turns move whole pixels.
    if (turn % 90 == 0) return image.transformed(QTransform().rotate(turn));
    const QSize size = turn == 180 ? image.size() : image.size().transposed();
    QImage turned(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has undefined pixels, so it is cleared before drawing; whatever
    // the turned picture does not cover stays transparent.
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The origin is moved to the centre of the canvas before the rotation, and the picture is then
    // drawn from minus half its size, so it turns about its own centre. Rotating first would swing
    // it away from the middle.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(turn);
    painter.drawImage(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
    painter.end();
    return turned;
}

// Only the clip name needs sanitizing, as the rest is an underscore and digits. The extension is
// left to writeThumbnailFile, which may have to put a number before it.
QString XQVanoCommandLineOutputs::thumbnailBaseName(const QString& clipName, qint64 index) {
    return XQVanoFileNameSanitizer::sanitizedFileNameComponent(clipName) + u'_' + QString::number(index);
}

QUrl XQVanoCommandLineOutputs::writeThumbnailFile(const QByteArray& png, const QUrl& folder, const QString& baseName,
                                                  QString* errorText) {
    const QDir directory(pathOfURL(folder));
    // Attempt 0 is the plain name and later ones add a number: A_0.png, A_0(1).png, A_0(2).png.
    const auto pathFor = [&](int attempt) {
        return directory.filePath(attempt == 0 ? baseName + QStringLiteral(".png")
                                               : QStringLiteral("%1(%2).png").arg(baseName).arg(attempt));
    };
    // Names the path first wished for and returns the empty URL that callers take as failure. The
    // error text pointer may be null.
    const auto failWith = [&](const QString& reason) {
        if (errorText)
            *errorText = QStringLiteral("The thumbnail “%1” could not be written: %2").arg(pathFor(0), reason);
        return QUrl();
    };
    // Written whole under a working name, then given the first free name: a file that appears meanwhile is never
    // written over, and no half-written image is ever seen under a thumbnail's name.
    QString working;
    try {
        working = Platform::workingPathFor(pathFor(0));
    } catch (const Platform::FileOutputError& failure) {
        return failWith(failure.error().localizedDescription());
    }
    QFile file(working);
    // NewOnly makes the open fail when the working name already exists, so another file is not
    // truncated. For the same reason nothing is removed on this path: the file would not be this
    // call's own.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failWith(file.errorString());
    Platform::holdWriterLock(file.handle());
    // A short write counts as a failure too, and the flush brings out errors that buffering would
    // otherwise hide until the close.
    if (file.write(png) != png.size() || !file.flush()) {
        // The reason is read before close and remove, since both can change the error the QFile
        // holds.
        const QString reason = file.errorString();
        file.close();
        file.remove();
        return failWith(reason);
    }
    file.close();
    // Closing can itself fail, and QFile reports that only through its error state, so it is
    // checked before the image is given its final name.
    if (file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.remove();
        return failWith(reason);
    }
    try {
        return QUrl::fromLocalFile(Platform::moveFileToFreeName(working, pathFor, 100000));
    } catch (const Platform::FileOutputError& failure) {
        // The image stayed under its working name, so it is removed here rather than left in the
        // folder. The error's own text is passed on without the lead of failWith.
        QFile::remove(working);
        if (errorText) *errorText = failure.error().localizedDescription();
        return {};
    }
}

bool XQVanoCommandLineOutputs::startThumbGeneration(const QList<QUrl>& sourceURLs,
                                                    const XQVanoThumbnailOptions& options,
                                                    const XQVanoLinePrinter& print,
                                                    Platform::DispatchGroup* workInflight) {
    return generateThumbnailsForClipItems(JSONClipPreparseCoderWrapper::cliplistForURLs(sourceURLs), options, print,
                                          workInflight);
}

// Sets up and starts the clips one after another, then blocks until all have finished. A clip that
// fails is reported and skipped, so the others still get their images; the result is false if any
// failure was recorded.
bool XQVanoCommandLineOutputs::generateThumbnailsForClipItems(const std::vector<XQVKClipItemPtr>& clipItems,
                                                              const XQVanoThumbnailOptions& options,
                                                              const XQVanoLinePrinter& print,
                                                              Platform::DispatchGroup* workInflight) {
    // Held by shared pointer because the generators' handlers keep it too and may run while this
    // loop is still preparing later clips.
    auto run = std::make_shared<ThumbnailRun>();
    run->options = options;
    run->print = print;
    // The run waits for its own clips only; the caller's group, when given, counts them as well.
    const auto clipsInflight = std::make_shared<Platform::DispatchGroup>();
    // Generators stop calling their handlers once released, so each is kept until every clip is done.
    std::vector<XQVKMovieThumbnailGeneratorPtr> generators;

    for (const XQVKClipItemPtr& clipItem : clipItems) {
        auto sourceClip = std::make_shared<XQVanoSourceClipItem>();
        sourceClip->setClipitem(clipItem);
        const XQVKMovieReaderPtr reader = XQVKMovieReader::movieReaderForSourceClip(sourceClip->trimmedClipItem());
        const QString clipText = absoluteString(sourceClip->clipURL());
        // A clip without thumbnails is something asked for and not done: the run's exit status says so.
        const auto clipFailed = [&](const QString& reason) {
            print(XQVanoOutputStream::standardOutput,
                  Vano::statusLine(QStringLiteral("ERROR"),
                                   {{QStringLiteral("clip"), clipText}, {QStringLiteral("errorDescription"), reason}}));
            // Clips started earlier in the loop may already be delivering images and setting the
            // same flag, so it is written under the lock.
            std::lock_guard guard(run->lock);
            run->failed = true;
        };
        if (!reader || reader->tracks().empty()) {
            clipFailed(QStringLiteral("no tracks found"));
            continue;
        }
        const Platform::ErrorRef clipError = sourceClip->error();
        // Only errors of the fatal domain rule a clip out; one with another error still gets its
        // thumbnails.
        if (clipError && clipError->domain() == kXQVanoClipFatal) {
            clipFailed(clipError->localizedDescription());
            continue;
        }
        sourceClip->setMovieDuration(reader->movieDuration());
        const XQVKMovieReaderTrackPtr videoTrack = reader->findTrackOfType(kXQVKMediaTypeVideo);
        const auto videoDescription =
            videoTrack ? std::dynamic_pointer_cast<XQVKVideoDescription>(videoTrack->trackMediaDescription()) : nullptr;
        if (videoDescription) {
            sourceClip->setEncodedSize(videoDescription->encodedSize());
            sourceClip->setDisplaySize(videoDescription->displaySize());
        }

        const XQVKMovieThumbnailGeneratorPtr generator = XQVKMovieThumbnailGenerator::generatorWithMovieReader(reader);
        if (!generator) continue;

        auto clip = std::make_shared<ThumbnailClip>();
        clip->clipName = sourceClip->clipName();
        clip->clipURL = sourceClip->clipURL();
        // A new source clip learns its rotation from this same metadata only later, on the main thread; the
        // thumbnails read it here directly.
        clip->rotation = thumbnailRotation(reader->metadata());

        // Shared state is captured by value, as the handler runs after this loop iteration has
        // ended. The caller's group is a plain pointer and must outlive the run.
        generator->setCompletionHandler([run, clip, clipsInflight, workInflight](const Platform::ErrorRef& error) {
            if (error) {
                // This line has a space before its closing brace.
                run->print(XQVanoOutputStream::standardOutput,
                           Vano::statusLine(QStringLiteral("WARNING"),
                                            {{QStringLiteral("clip"), absoluteString(clip->clipURL)},
                                             {QStringLiteral("action"), QStringLiteral("thumbnail")},
                                             {QStringLiteral("warning"), error->localizedDescription()}},
                                            true));
            }
            // The caller's group is left first: once the run's own wait returns, this function no
            // longer has a clip counted in it.
            if (workInflight) workInflight->leave();
            clipsInflight->leave();
        });
        // A size of 0 or less leaves the generator's own limit in place.
        if (options.thumbSize > 0) generator->setMaximumDimension(options.thumbSize);
        if (options.rec709Thumbs) {
            generator->setColorPrimaries(1);
            generator->setColorTransfer(1);
            generator->setColorMatrix(1);
        }

        const double movieSeconds = CMTimeGetSeconds(reader->movieDuration());
        // One picture's length in seconds: 1001 / 30000 is about 0.0334. The cast makes this a
        // floating-point division, and 0 stands for unknown, which thumbnailRequest handles.
        const double frameSeconds = videoDescription && videoDescription->timeScale() > 0
                                        ? double(videoDescription->sampleDuration()) / videoDescription->timeScale()
                                        : 0;
        const ThumbnailRequest request =
            thumbnailRequest(options.thumbCount, options.thumbInterval, movieSeconds, frameSeconds);
        // Must be set before generation begins, as the image handler divides by it.
        clip->expected = request.expected;
        // The time of the image is ignored: files are numbered in the order in which images
        // arrive.
        const XQVKMovieThumbnailGenerator::ImageHandler handler = [run, clip](const QImage& image, const CMTime&) {
            handleThumbnail(*run, *clip, image);
        };

        // Entered after the last check that can skip the clip and before generation starts, so
        // each enter has a completion handler to leave it. Entering earlier would make the wait
        // below hang on a skipped clip.
        clipsInflight->enter();
        if (workInflight) workInflight->enter();
        generators.push_back(generator);
        switch (request.kind) {
            case ThumbnailRequest::Kind::everySeconds:
                generator->generateImagesEverySecondsImageHandler(request.seconds, handler);
                break;
            case ThumbnailRequest::Kind::coveringCount:
                generator->generateImageCountImageHandler(request.count, handler);
                break;
            case ThumbnailRequest::Kind::firstFrame:
                generator->generateImagesForTimesImageHandler({kCMTimeZero}, handler);
                break;
        }
    }
    // The generators are released only after this wait, since releasing them sooner would stop the
    // handlers that leave the group.
    clipsInflight->wait();
    generators.clear();
    std::lock_guard guard(run->lock);
    return !run->failed;
}

// The command line's hooks

namespace {

// The 32-bit value the command line keeps for a number option.
qint32 clampedToInt32(qint64 value) {
    // Clamped while still 64 bits wide: 3000000000 becomes 2147483647, where a plain cast would
    // turn it negative and thus read as an unset option.
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

}  // namespace

// Returns nothing; a failed run is recorded through noteFailure. The call blocks until the
// thumbnails are done, and workInflight_ counts the clips meanwhile.
void XQVanoCommandLine::startThumbGeneration() {
    XQVanoThumbnailOptions options;
    options.destinationURL = inputs_.destinationURL;
    options.thumbSize = clampedToInt32(inputs_.thumbSize);
    options.thumbInterval = float(inputs_.thumbInterval);
    options.thumbCount = clampedToInt32(inputs_.thumbCount);
    options.rec709Thumbs = inputs_.rec709Thumbs;
    if (!XQVanoCommandLineOutputs::startThumbGeneration(inputs_.sourceURLs, options, XQVanoStandardStreamsPrinter(),
                                                        &workInflight_))
        noteFailure();
}

// Having a preset is what lets the XML name an output clip; without one only the source is
// described.
bool XQVanoCommandLine::writeXMLforConvertersToFile(const FileConverters& converters, const QUrl& target) {
    return XQVanoCommandLineOutputs::writeXMLforConvertersToFile(
        converters, target, inputs_.normalizeMetadataKeys, !inputs_.preset.isNull(), XQVanoStandardStreamsPrinter());
}

// An ALE URL that was not set gives true, so callers need not test for it first.
bool XQVanoCommandLine::writeALEFilesForConverters(const FileConverters& converters) {
    return XQVanoCommandLineOutputs::writeALEFilesForConverters(converters, inputs_.aleOutputURL,
                                                                XQVanoStandardStreamsPrinter());
}

QVariantList XQVanoCommandLine::audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    return XQVanoCommandLineOutputs::audioTracksMetadataForMovieReader(reader);
}

QVariantList XQVanoCommandLine::videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader) {
    return XQVanoCommandLineOutputs::videoTracksMetadataForMovieReader(reader);
}

QString XQVanoCommandLine::formatStringForClipItem(const XQVKClipItemPtr& clip) {
    return XQVanoCommandLineOutputs::formatStringForClipItem(clip);
}
