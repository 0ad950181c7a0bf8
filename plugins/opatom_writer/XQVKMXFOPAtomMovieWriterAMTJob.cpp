// The writer's MediaProcessor job: the library's one-time initialisation, the set-up and run of one job per
// writer, and the clean-up that moves the finished files out of the working folder.
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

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

        Demos::Common::DemoEventNotifier notifier([self] { self->cleanUpWorkingFolder(); }, &jobGroup_);
        Core::SharedPtr<ChainProcessing::ChainManager> chain =
            IOFactory::getInstance().createChainManager(session, L"Tolvane Vellorin");
        const bool started = chain->start(&notifier, kProgressUnits, kProgressMilliseconds);
        if (!started) failJob(QString::fromStdWString(chain->errorText()));
        std::vector<int32_t> ended;
        {
            std::lock_guard lock(propertiesMutex_);
            sampleBasedPushInputAsset_ = input;
            sinkForTrack_ = sinkForTrack;
            setupDone_ = true;
            ended.swap(endedBeforeStart_);
        }
        for (const int32_t track : ended) finishTrack(track);
        openGate();
        if (chain->run() != ProcessingState::StateId::finished) failJob(QString::fromStdWString(chain->errorText()));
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

void XQVKMXFOPAtomMovieWriterAMT::cleanUpWorkingFolder() {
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
    const QStringList entries =
        working.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry == QLatin1String("Creating")) continue;
        // A file of the same name beside the requested path is replaced in one step; anything else there
        // (a folder, say) stays, and so does the file.
        const QString target = QDir(destination).filePath(entry);
        const QFileInfo existing(target);
        if ((existing.exists() || existing.isSymLink()) && !existing.isFile()) {
            logLine(QStringLiteral("Error moving file %1: something other than a file is at %2").arg(entry, target));
            return;
        }
        if (std::rename(QFile::encodeName(working.filePath(entry)).constData(),
                        QFile::encodeName(target).constData()) != 0) {
            logLine(QStringLiteral("Error moving file %1: %2")
                        .arg(entry, QString::fromStdString(std::error_code(errno, std::generic_category()).message())));
            return;
        }
    }
    // Only empty folders are removed: a file left there is kept.
    if (QFileInfo(working.filePath(QStringLiteral("Creating"))).isDir() && !working.rmdir(QStringLiteral("Creating"))) {
        logLine(QStringLiteral("Error removing 'creating' folder: %1 is not empty or cannot be removed")
                    .arg(working.filePath(QStringLiteral("Creating"))));
        return;
    }
    if (!QDir().rmdir(folder)) logLine(QStringLiteral("Error removing empty folder: %1").arg(folder));
}
