// The writer's MediaProcessor job: the library's one-time initialisation, the set-up and run of one job per
// writer, and the clean-up that moves the finished files out of the working folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Platform/FileOutput.h"
#include "plugins/opatom_writer/DemoEventNotifier.h"
#include "plugins/opatom_writer/LogSinkAppender.h"
#include "plugins/opatom_writer/XQVKMXFOPAtomMovieWriterAMT.h"

namespace {

using namespace MediaProcessor;

// The product's identity in every job.
const std::wstring kProductID = L"6f1d2c7a-94b3-4e08-a5c2-3b7e9d41f0a6";
constexpr uint32_t kProgressUnits = 10000;
constexpr uint32_t kProgressMilliseconds = 5000;

void logLine(const QString& line) { qWarning("%s", qUtf8Printable(line)); }

// What the asset description leaves unsaid of a picture track: the order of its fields and its colour.
PictureDescription picturesOf(const XQVKMovieWriterTrack& track) {
    PictureDescription pictures;
    const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track.trackMediaDescription());
    if (!video) return pictures;
    switch (video->interlacingStyle()) {
        case XQVKInterlacingStyle::upper:
            pictures.fieldOrder = PictureDescription::FieldOrder::topFieldFirst;
            break;
        case XQVKInterlacingStyle::lower:
            pictures.fieldOrder = PictureDescription::FieldOrder::bottomFieldFirst;
            break;
        default:
            break;
    }
    pictures.colorPrimaries = video->colorPrimaries();
    pictures.transferCharacteristics = video->colorTransferFunction();
    pictures.matrixCoefficients = video->colorMatrix();
    const QByteArray display =
        video->mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap().value(QStringLiteral("mdcv")).toByteArray();
    if (display.size() == 24) {
        pictures.masteringDisplay.emplace();
        std::copy(display.begin(), display.end(), pictures.masteringDisplay->begin());
    }
    return pictures;
}

}  // namespace

void XQVKMXFOPAtomMovieWriterAMT::initializeMediaProcessor() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's log lines join every other logger's in the one log sink, under the same level: a console
        // appender would print them whatever "-l" says. The appender's shared pointer owns it from the start.
        log4cplus::SharedAppenderPtr appender(new Demos::Common::LogSinkAppender());
        MediaProcessor::initializeWithLogger(appender, nullptr);
    });
}

void XQVKMXFOPAtomMovieWriterAMT::setupMovieBasedOnTracks() {
    auto self = std::static_pointer_cast<XQVKMXFOPAtomMovieWriterAMT>(shared_from_this());
    std::shared_ptr<Platform::DispatchSemaphore> gate;
    {
        std::lock_guard lock(propertiesMutex_);
        gate = movieInitSempaphor_;
    }
    bool gateOpened = false;
    // Whatever stops the set-up, waiting samples are let through at once and find no job to take them.
    auto openGate = [&] {
        if (!gateOpened && gate) gate->signal();
        gateOpened = true;
    };
    try {
        std::vector<int> sinkForTrack;
        const QByteArray document = assetDescription(&sinkForTrack).toUtf8();
        ISampleBasedPushInputAsset* input =
            jobDefinition_.setupSampleBasedPushInput(document.constData(), size_t(document.size()));
        const auto tracks = allTracks();
        for (size_t i = 0; i < tracks.size() && i < sinkForTrack.size(); ++i) {
            if (sinkForTrack[i] >= 0 && tracks[i]->trackType() == kXQVKMediaTypeVideo)
                jobDefinition_.describePictures(size_t(sinkForTrack[i]), picturesOf(*tracks[i]));
        }

        const ProductVersion version(1, 0, 0, 0, ProductVersion::ReleaseVersion::released);
        const UserProductInfo product{L"Tolvane", L"Vellorin", L"Vellorin", version, kProductID};
        FileBasedAsset& target = jobDefinition_.setupFileBasedTarget(product);

        // One wide character per code point, so names outside the Basic Multilingual Plane survive.
        const std::wstring path = originalPathForMovie_.toStdWString();
        const std::wstring name = originalFilename().toStdWString();
        Demos::Common::setMediaParameters(jobDefinition_.mediaParameters(), L"", L"", name, L"TAPE", -1, 0);
        Demos::Common::populateFileBasedAsset(target, path, FileBasedAsset::kOPAtomFolder, false, false);
        Core::SharedPtr<MediaSession> session = IOFactory::getInstance().createMediaSession(jobDefinition_);
        {
            std::lock_guard lock(propertiesMutex_);
            targetAsset_ = target;
            mediaSession_ = session;
        }

        Demos::Common::DemoEventNotifier notifier([self] { self->filesReported(); }, &jobGroup_);
        Core::SharedPtr<ChainProcessing::ChainManager> chain =
            IOFactory::getInstance().createChainManager(session, L"Tolvane Vellorin");
        const bool started = chain->start(&notifier, kProgressUnits, kProgressMilliseconds);
        if (!started) failJob(QString::fromStdWString(chain->errorText()));
        bool finishing = false, cancelled = false;
        {
            std::lock_guard lock(propertiesMutex_);
            sampleBasedPushInputAsset_ = input;
            sinkForTrack_ = sinkForTrack;
            setupDone_ = true;
            chain_ = chain;
            finishing = finishing_;
            cancelled = incomplete_.has_value();
        }
        // What came while the job was being set up: a cancel, or the end of the movie.
        if (cancelled) chain->cancel();
        if (finishing) endSinks();
        openGate();
        if (chain->run() != ProcessingState::StateId::finished) failJob(QString::fromStdWString(chain->errorText()));
        {
            std::lock_guard lock(propertiesMutex_);
            chain_.reset();
        }
        chain.reset();
    } catch (const MediaProcessor::Exception& exception) {
        failJob(QString::fromStdWString(exception.text()));
        std::lock_guard lock(propertiesMutex_);
        setupDone_ = true;
    } catch (const std::exception& exception) {
        failJob(
            QStringLiteral("The OP-Atom MXF files could not be set up: %1").arg(QString::fromUtf8(exception.what())));
        std::lock_guard lock(propertiesMutex_);
        setupDone_ = true;
    }
    openGate();
}

void XQVKMXFOPAtomMovieWriterAMT::filesReported() {
    bool finishing = false;
    {
        std::lock_guard lock(propertiesMutex_);
        filesReported_ = true;
        finishing = finishing_;
    }
    // Until finishMovie() the files stay where the library put them: only then is it known whether the movie
    // is complete, and finishMovie() cleans up itself.
    if (finishing) cleanUpWorkingFolder();
}

void XQVKMXFOPAtomMovieWriterAMT::cleanUpWorkingFolder() {
    std::optional<XQVKIncompleteMovie> incomplete;
    {
        std::lock_guard lock(propertiesMutex_);
        incomplete = incomplete_;
    }
    // The library reports the files' place once they are all finished; any later report finds nothing to do.
    if (cleanedUp_.exchange(true)) return;
    const QString folder = originalPathForMovie_;
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir() || info.isSymLink()) return;
    const QString destination = info.absolutePath();

    QDir working(folder);
    if (!working.isReadable()) {
        logLine(QStringLiteral("Error getting folder contents: %1 cannot be read").arg(folder));
        return;
    }
    QStringList entries =
        working.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    entries.removeAll(QStringLiteral("Creating"));
    auto removeWorkingFolder = [&] {
        // Only empty folders are removed: a file left there is kept.
        const QString creating = working.filePath(QStringLiteral("Creating"));
        if (QFileInfo(creating).isDir() && !working.rmdir(QStringLiteral("Creating"))) {
            logLine(
                QStringLiteral("Error removing 'creating' folder: %1 is not empty or cannot be removed").arg(creating));
            return;
        }
        if (!QDir().rmdir(folder)) logLine(QStringLiteral("Error removing empty folder: %1").arg(folder));
    };

    if (incomplete == XQVKIncompleteMovie::discard) {
        // The conversion starts again: what this movie wrote is its own and goes.
        for (const QString& entry : entries) {
            const QFileInfo file(working.filePath(entry));
            if (file.isFile() && !file.isSymLink()) QFile::remove(file.filePath());
        }
        removeWorkingFolder();
        return;
    }

    // In the clip's order: the picture's file first, then the sound files by number ("<clip>.V1.mxf",
    // "<clip>.A1.mxf", "<clip>.A2.mxf", ... "<clip>.A10.mxf"); anything else after them.
    auto rank = [](const QString& name) {
        static const QRegularExpression track(QStringLiteral("\\.([VA])([0-9]{1,6})( \\(partial\\))?\\.mxf$"));
        const QRegularExpressionMatch match = track.match(name);
        if (!match.hasMatch()) return std::pair{2, 0};
        return std::pair{match.captured(1) == u"V" ? 0 : 1, match.captured(2).toInt()};
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const QString& a, const QString& b) { return rank(a) < rank(b); });
    // A movie that did not complete keeps its files under " (partial)" names, numbered (" (partial)-1") when
    // files of an earlier try have those names: one number for the whole clip, so that its files stay together.
    const QString partialMark = QStringLiteral(" (partial)");
    const bool partial = incomplete.has_value() || error() ||
                         std::any_of(entries.begin(), entries.end(),
                                     [&](const QString& entry) { return entry.contains(partialMark + u'.'); });
    QStringList targets = entries;
    if (partial) {
        auto named = [&](const QString& entry, int number) {
            QString base = QFileInfo(entry).completeBaseName();
            if (base.endsWith(partialMark)) base.chop(partialMark.size());
            const QString suffix = QFileInfo(entry).suffix();
            return base + partialMark + (number > 0 ? QStringLiteral("-%1").arg(number) : QString()) +
                   (suffix.isEmpty() ? QString() : u'.' + suffix);
        };
        constexpr int kMostNumbers = 10000;
        for (int number = 0; number < kMostNumbers; ++number) {
            QStringList candidates;
            for (const QString& entry : entries) candidates << named(entry, number);
            if (std::none_of(candidates.begin(), candidates.end(),
                             [&](const QString& name) { return isTaken(QDir(destination).filePath(name)); })) {
                targets = candidates;
                break;
            }
        }
    }

    // Where each file is: moved beside the requested path, or still in the working folder after a failure.
    QStringList replaceable;
    for (const QString& path : replaceableFiles()) replaceable << QDir::cleanPath(path);
    QStringList placed;
    qsizetype moved = 0;
    for (; moved < entries.size(); ++moved) {
        const QString target = QDir::cleanPath(QDir(destination).filePath(targets[moved]));
        const QString source = working.filePath(entries[moved]);
        try {
            // A file the user accepted to see replaced is, in one step; any other file there stays.
            if (!replaceable.contains(target) ||
                std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
                Platform::moveFileWithoutReplacing(source, target);
        } catch (const Platform::FileOutputError& failure) {
            // A file that is there already stays, and so does the new one, in the working folder.
            const QString reason =
                failure.error().code() == Platform::FileOutputErrorCode::writeFileExists
                    ? QStringLiteral("“%1” is in “%2” already and is not replaced; the files not moved are in “%3”.")
                          .arg(targets[moved], destination, folder)
                    : QStringLiteral("“%1” could not be moved into “%2”: %3; the files not moved are in “%4”.")
                          .arg(entries[moved], destination, failure.error().localizedDescription(), folder);
            logLine(QStringLiteral("Error moving file %1: %2").arg(entries[moved], reason));
            if (!error()) setError(XQVKMakeError(XQVKErrorWriteFailed, reason));
            break;
        }
        placed << target;
    }
    for (qsizetype left = moved; left < entries.size(); ++left) placed << working.filePath(entries[left]);
    {
        std::lock_guard lock(propertiesMutex_);
        outputFiles_ = placed;
    }
    if (moved == entries.size()) removeWorkingFolder();
}
