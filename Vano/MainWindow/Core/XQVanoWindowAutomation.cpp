// Another program's request (the URL scheme's "transcode") to add clips and convert them at once with a preset:
// the clips join the list as any other add, and a batch of clips of its own starts without the settings pane.
#include "Vano/MainWindow/Core/XQVanoWindowAutomation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

QString automationText(const char* text) { return QCoreApplication::translate("XQVanoWindowController", text); }

// What the batch's reading carries from the main thread to the work queue and back. It goes back whole, so the
// items and clips, which the main thread watches, are let go there.
struct BatchReading {
    QList<XQVKClipItemPtr> items;
    QList<XQVanoSourceClipItemPtr> clips;
    XQVanoBatchSettingsPtr settings;
};

}  // namespace

XQVanoWindowAutomation::XQVanoWindowAutomation(XQVanoWindowController& window) : window_(window) {}

void XQVanoWindowAutomation::appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
    const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder, const QString& address) {
    // The list's own add; when the URLs give no clip the user is told so, and there is nothing to convert. The
    // window owns its automation: while it is there, so is this.
    window_.appendUserChosenURLsInBackground(
        urls, address,
        [automation = this, controller = QPointer<XQVanoWindowController>(&window_), preset,
         destinationFolder](const QList<XQVKClipItemPtr>& items) {
            if (controller && !controller->isTornDown()) automation->transcodeAdded(items, preset, destinationFolder);
        });
}

void XQVanoWindowAutomation::transcodeAdded(const QList<XQVKClipItemPtr>& items, const QString& preset,
                                            const QUrl& destinationFolder) {
    if (items.isEmpty()) return;

    const XQVanoBatchPresetPtr found = XQVanoBatchPreset::presetWithNameOrUUID(preset);
    if (!found) {
        window_.ports().alerts->setDetails(TLVSharedModels::AlertDetails(
            automationText("Can't find preset"),
            automationText(
                "The preset '%1' could not be found. You can pass a builtin preset name, UUID, or full path.")
                .arg(preset),
            {TLVSharedModels::ButtonAction(
                automationText("OK"), [] {}, std::nullopt)},
            std::nullopt));
        return;
    }

    auto reading = std::make_unique<BatchReading>();
    reading->items = items;
    QString lutError;
    reading->settings = found->getBatchSettings(&lutError);
    if (!lutError.isEmpty()) PLXLogError("Preset '%s': %s", qUtf8Printable(preset), qUtf8Printable(lutError));
    reading->settings->setDestinationFolderURL(destinationFolder);

    // Opening a long list of clips takes a while: the work queue reads them, in order, while the window goes on,
    // and the batch starts back on the main thread unless the window was closed meanwhile.
    const std::weak_ptr<XQVanoExecutors> weakExecutors = window_.ports().executors;
    QThread* const mainThread = window_.thread();
    window_.workQueue()->async([reading = std::shared_ptr<BatchReading>(std::move(reading)), weakExecutors, mainThread,
                                controller = QPointer<XQVanoWindowController>(&window_)]() mutable {
        const std::shared_ptr<XQVanoExecutors> executors = weakExecutors.lock();
        if (!executors) return;
        for (const XQVKClipItemPtr& item : std::as_const(reading->items)) {
            // A clip that cannot be read stays out of the batch; the list's own loading shows its error.
            const XQVanoSourceClipItemPtr clip = item ? XQVanoSourceClipReader::loadSourceClip(item, nullptr) : nullptr;
            if (!clip) continue;
            clip->moveToThread(mainThread);
            reading->clips.append(clip);
        }
        executors->postToMain([reading = std::move(reading), controller] {
            if (!controller || controller->isTornDown()) {
                PLXLogInfo("The window closed before its requested batch could start; the batch is dropped.");
                return;
            }
            controller->batchStarter().startBatchForClipsWithSettings(reading->clips, reading->settings);
            if (controller->batchStarter().showProgressSidebarTab) controller->batchStarter().showProgressSidebarTab();
        });
    });
}
