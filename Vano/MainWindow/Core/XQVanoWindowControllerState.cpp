// The main window's sidebar tabs, the settings pane's two batch starts and the list of failed entries.
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

void XQVanoWindowController::showBatchSettingsSidebarTab() {
    // The guard keeps the signal to real changes. The tab is stored before the emit, so a slot
    // that reads it gets the new one.
    if (selectedSidebarTab_ == SidebarTab::batchSettings) return;
    selectedSidebarTab_ = SidebarTab::batchSettings;
    emit selectedSidebarTabChanged(selectedSidebarTab_);
}

void XQVanoWindowController::showProgressSidebarTab() {
    if (selectedSidebarTab_ == SidebarTab::progress) return;
    selectedSidebarTab_ = SidebarTab::progress;
    emit selectedSidebarTabChanged(selectedSidebarTab_);
}

void XQVanoWindowController::startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) {
    batchStarter_->startBatchForClipsWithSettings(QList<XQVanoSourceClipItemPtr>(sourceClips()), settings);
}

// Selected here means flagged, not highlighted. Clips are taken in the array controller's arranged
// order, and one it leaves out is not started. With no clip flagged an empty list is still handed
// on.
void XQVanoWindowController::startBatchForSelectedClipsWithSettings(const XQVanoBatchSettingsPtr& settings) {
    QList<XQVanoSourceClipItemPtr> flagged;
    for (const Platform::ObjectPtr& object : sourceArrayController().arrangedObjects()) {
        auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
        if (clip && clip->flagged()) flagged << clip;
    }
    batchStarter_->startBatchForClipsWithSettings(flagged, settings);
}

// Entries go into the controller whether they failed or not, and the filter picks out those with
// an error, so one that fails after it was added needs no second insertion. Call this once, after
// scheduler_ is set: a second call would connect the handlers twice.
void XQVanoWindowController::setUpBatchErrors() {
    batchErrorsController_.setSelectsInsertedObjects(false);
    batchErrorsController_.setFilter(
        [](const QObject& item) {
            const auto* entry = dynamic_cast<const XQVanoBatchItemProgress*>(&item);
            return entry && entry->error();
        },
        {QStringLiteral("error")});
    const auto objects = [](const XQVanoConversionScheduler::Entries& entries) {
        Platform::ObjectList list;
        for (const auto& entry : entries)
            if (auto object = std::dynamic_pointer_cast<QObject>(entry)) list << object;
        return list;
    };
    // The helper is captured by copy because it is a local that the connection outlives; this as
    // the context ends the connection with the window.
    connect(scheduler_.get(), &XQVanoConversionScheduler::entriesAdded, this,
            [this, objects](const XQVanoConversionScheduler::Entries& entries) {
                batchErrorsController_.addObjects(objects(entries));
            });
    connect(scheduler_.get(), &XQVanoConversionScheduler::entriesRemoved, this,
            [this, objects](const XQVanoConversionScheduler::Entries& entries) {
                batchErrorsController_.removeObjects(objects(entries));
            });
}
