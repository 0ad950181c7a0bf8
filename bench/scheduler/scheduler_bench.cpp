// Converts every clip of a folder through the main window's core, without widgets: the window's batch start,
// scheduler and conversion slots, with `limit` conversions at once ("maxThreadCount"), as the window would.
// Usage: scheduler_bench LIMIT PRESET DESTINATION SOURCE-FOLDER
// Exits 0 when every clip converted; bench/scheduler.sh times it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "Platform/UserDefaults.h"
#include "Vano/Application/ProgramOptions.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

// A batch with problems does not run here: they are printed and the run ends.
class PrintedProblems : public XQVanoProblemsSheetPresenter {
public:
    void requestUserAttention() override {}
    void beginProblemsSheet(const XQVanoOutputFileErrors& errors, std::function<void(int)>) override {
        for (const XQVanoOutputFileError& error : errors)
            std::fprintf(stderr, "%s %s\n", qPrintable(error.errorDomain()), qPrintable(error.errorDescription()));
        QCoreApplication::exit(1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: scheduler_bench LIMIT PRESET DESTINATION SOURCE-FOLDER\n");
        return 2;
    }
    // The limit and the codec threads' share of the cores both come from this default.
    Platform::UserDefaults::standard().setInteger(QString::fromUtf8(argv[1]).toInt(), "maxThreadCount");
    const XQVanoBatchPresetPtr preset = XQVanoBatchPreset::presetWithNameOrUUID(QString::fromUtf8(argv[2]));
    if (!preset) {
        std::fprintf(stderr, "no preset %s\n", argv[2]);
        return 2;
    }
    const XQVanoBatchSettingsPtr settings = preset->getBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(QString::fromUtf8(argv[3])));

    QList<XQVanoSourceClipItemPtr> clips;
    for (const XQVKClipItemPtr& item : JSONClipPreparseCoderWrapper::cliplistForURLs(
             {Vano::fileURLFromArgument(QString::fromUtf8(argv[4]))}, nullptr)) {
        if (const XQVanoSourceClipItemPtr clip = XQVanoCommandLine::loadSourceClip(item, nullptr)) clips << clip;
    }
    QCoreApplication::processEvents();

    if (clips.isEmpty()) {
        std::fprintf(stderr, "no clip in %s\n", argv[4]);
        return 2;
    }
    XQVanoWindowController window(XQVanoWindowPorts::standard());
    QObject::connect(&window.scheduler(), &XQVanoConversionScheduler::batchProgressDescriptionChanged,
                     [](const QString& text) {
                         if (text.startsWith(QStringLiteral("Conversion"))) QCoreApplication::exit(0);
                     });
    // Each conversion's end event runs on a work queue after its converter has reported; the run ends once they
    // have, so no event is cut off by the process's exit.
    static std::atomic<int> eventsHandled{0};
    XQVanoSetFileConversionCompletedSink([](const QVariantMap&, XQVanoConversionEventCompletion completion) {
        completion();
        ++eventsHandled;
    });
    window.batchStarter().setProblemsSheet(std::make_shared<PrintedProblems>());
    window.batchStarter().startBatchForClipsWithSettings(clips, settings);
    application.exec();
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    while (eventsHandled.load() < int(clips.size()) && !deadline.hasExpired()) QThread::msleep(10);
    const QString text = window.scheduler().batchProgressDescription();
    std::fprintf(stderr, "%d clips, limit %d: %s\n", int(clips.size()),
                 XQVanoWindowController::transcodeThreadCountSemaphore().count(), qPrintable(text));
    return text == QStringLiteral("Conversion complete.") ? 0 : 1;
}
