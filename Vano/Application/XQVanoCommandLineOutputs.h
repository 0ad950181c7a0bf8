// What the command-line mode writes besides the converted files: the metadata output (clip-metadata JSON or
// the "xqvl" XML document), the ALE log of the batch and thumbnail images of the sources, with the status,
// warning and error lines that report them. The command line calls these in its order of work; each returns
// whether its files were all written, so the caller can end with the output-failure exit status.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

// Where a report line goes. Lines on standard output are machine-read; one kind of failure (the ALE file)
// is reported on standard error.
enum class XQVanoOutputStream { standardOutput, standardError };

// Prints one whole report line (the text ends with its line feed; values JSON-escaped). Called from any
// thread; the printer keeps lines whole.
using XQVanoLinePrinter = std::function<void(XQVanoOutputStream stream, const QString& line)>;

// The process's standard output and standard error, each line written and flushed whole, as the command
// line's other report lines are.
XQVanoLinePrinter XQVanoStandardStreamsPrinter();

// What the thumbnail road reads of the command line's inputs.
struct XQVanoThumbnailOptions {
    // The folder the images go to; without one the images are drawn but no file is written and no line
    // printed.
    QUrl destinationURL;
    // Largest width or height in pixels; 0 or less keeps the generator's own (320).
    qint32 thumbSize = 0;
    // Smallest time between images in seconds, and the most images per clip; 0 or less means not given.
    float thumbInterval = 0;
    qint32 thumbCount = 0;
    // Draw with the Rec. 709 primaries, transfer function and matrix.
    bool rec709Thumbs = false;
};

class XQVanoCommandLineOutputs {
public:
    XQVanoCommandLineOutputs() = delete;

    // --- Metadata output

    // Writes the metadata file: clip-metadata JSON when the target's extension is "json" (any case), with
    // metadata keys under their display names when normalizeMetadataKeys is on; the XML document otherwise.
    // False, with an "ERROR:" line on standard output naming the file, when it was not written whole or the
    // target is one of the batch's source files (never written over).
    static bool writeXMLforConvertersToFile(const std::vector<XQVanoFileConverterPtr>& converters,
                                            const QUrl& targetURL, bool normalizeMetadataKeys, bool hasPreset,
                                            const XQVanoLinePrinter& print);
    // What the metadata output describes: one converter per clip, in clip order. The builder's converter where
    // it made one; a clip whose name makes no output file (a run without a preset names none) gets a converter
    // that holds only the clip and its metadata, without a destination.
    static std::vector<XQVanoFileConverterPtr> convertersDescribingClips(
        const std::vector<XQVanoSourceClipItemPtr>& clips, const std::vector<XQVanoFileConverterPtr>& built);
    // The "xqvl" document: one "clipItem" per converter with a source clip, in batch order. "outputClip" is
    // given only when the run has a preset and the converter a destination.
    static QByteArray metadataXMLForConverters(const std::vector<XQVanoFileConverterPtr>& converters, bool hasPreset);

    // --- ALE output

    // Writes the ALE log of the converters to the URL. Nothing to do (true) without a URL or converters. On
    // success the "aleFileWritten" line on standard output; on failure the "writeALEFile" line on standard
    // error, its description naming the file, and false. A source file of the batch is never written over.
    static bool writeALEFilesForConverters(const std::vector<XQVanoFileConverterPtr>& converters,
                                           const QUrl& aleOutputURL, const XQVanoLinePrinter& print);

    // --- Outputs that would write over each other

    // Why the run may not write its metadata or ALE file at the target: the target is the destination of one
    // of the converters that are to run, or one of `otherTargets` (the metadata file, for the ALE file). Empty
    // when it is none. Paths are compared by the file they lead to, whether it exists yet or not.
    static QString clashWithOtherOutputs(const QUrl& target, const std::vector<XQVanoFileConverterPtr>& converters,
                                         const QList<QUrl>& otherTargets, const QString& what);
    // The lines of a metadata or ALE file that is not written, as the writers above print them.
    static void reportMetadataNotWritten(const QString& path, const QString& description,
                                         const XQVanoLinePrinter& print);
    static void reportALENotWritten(const QString& description, const XQVanoLinePrinter& print);

    // --- Per-track metadata the command line stores on each source clip

    // One map per sound track: "fourCC", "codec", "timescale", "duration", "bitDepth", "channelCount",
    // "samplerate".
    static QVariantList audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);
    // One map per video track: "fourCC", "codec", "sampleDuration", "timescale", "duration", "encodedSize",
    // "displaySize" ("{1920, 1080}"), "colorSpace", "alphaChannel" ("YES"/"NO"), "chromaSubsampling",
    // "scanType".
    static QVariantList videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr& reader);

    // "MXF", "PhantomCine", "CanonRAW", "REDCODE", "BRAW", "ARRIRAW", "MTS", "M2T", "Muxed movie", "Audio File",
    // "MPEG-4" or "MOV" by the item's kind (a timeline by its first source).
    static QString formatStringForClipItem(const XQVKClipItemPtr& clipItem);

    // --- Thumbnails

    // Writes the thumbnails of every clip under the sources and returns when every clip's images are
    // handled. Clips go one after another; a clip that cannot be read, is fatal or whose generator reports an
    // error gets its line and the others go on. An image that cannot be written gets an "ERROR:" line naming
    // the folder and the file. The answer is false when a clip could not be read or an image not written. The
    // group, when given, is entered for every clip in flight.
    static bool startThumbGeneration(const QList<QUrl>& sourceURLs, const XQVanoThumbnailOptions& options,
                                     const XQVanoLinePrinter& print, Platform::DispatchGroup* workInflight = nullptr);
    // The same for clips already found.
    static bool generateThumbnailsForClipItems(const std::vector<XQVKClipItemPtr>& clipItems,
                                               const XQVanoThumbnailOptions& options, const XQVanoLinePrinter& print,
                                               Platform::DispatchGroup* workInflight = nullptr);

    // Which images a clip is asked for, from the count n and the interval s (either not given at 0 or less),
    // the movie's length and the length of one frame (0 without a video track).
    struct ThumbnailRequest {
        enum class Kind { everySeconds, coveringCount, firstFrame };
        Kind kind = Kind::firstFrame;
        double seconds = 0;  // everySeconds
        int count = 0;       // coveringCount
        // The images the clip is expected to give; progress is measured against it.
        qint64 expected = 1;
    };
    static ThumbnailRequest thumbnailRequest(qint32 count, double interval, double movieSeconds, double frameSeconds);

    // The clockwise turn, 0 to 359, that the clip's metadata asks pictures to be shown with: the "rotation"
    // collection's first value when it is a number and the collection is not in conflict, else 0.
    static int thumbnailRotation(const XQMetadataContainerPtr& metadata);
    // The image turned clockwise by the degrees; width and height swap unless the turn is 0 or 180.
    static QImage rotatedImage(const QImage& image, int degrees);
    // "<name>_<index>" with the clip name made safe for a file name (no folder separator, no NUL).
    static QString thumbnailBaseName(const QString& clipName, qint64 index);
    // Writes the PNG bytes under "<base>.png" in the folder, or "<base>(1).png", "<base>(2).png", ... when
    // that name is taken; never replaces a file. The written file's URL, or empty with the reason in
    // errorText.
    static QUrl writeThumbnailFile(const QByteArray& png, const QUrl& folder, const QString& baseName,
                                   QString* errorText = nullptr);
};
