// The main window's sidebar tabs, its info ribbon and the settings pane's two batch starts.
#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

namespace {

constexpr qreal ribbonShown = 0.0;
constexpr qreal ribbonHidden = -24.0;

}  // namespace

void XQVanoWindowController::showBatchSettingsSidebarTab() {
    if (selectedSidebarTab_ == SidebarTab::batchSettings) return;
    selectedSidebarTab_ = SidebarTab::batchSettings;
    emit selectedSidebarTabChanged(selectedSidebarTab_);
}

void XQVanoWindowController::showProgressSidebarTab() {
    if (selectedSidebarTab_ == SidebarTab::progress) return;
    selectedSidebarTab_ = SidebarTab::progress;
    emit selectedSidebarTabChanged(selectedSidebarTab_);
}

void XQVanoWindowController::setInfoRibbonText(const QString& text) {
    const bool hides = text.isEmpty();
    // A new text is in place before the ribbon moves, so it slides in showing it.
    if (!hides && text != infoRibbonText_) {
        infoRibbonText_ = text;
        emit infoRibbonTextChanged(text);
    }
    const quint64 run = ++ribbonRuns_;
    const auto changes = [this, hides] { setInfoRibbonVisibleContraint(hides ? ribbonHidden : ribbonShown); };
    // A hidden ribbon keeps its old text until it is out of sight. A run that a later call overtook leaves the
    // text alone: clearing it would empty a ribbon shown again meanwhile.
    auto completion = [controller = QPointer<XQVanoWindowController>(this), hides, text, run] {
        if (!controller || !hides || run != controller->ribbonRuns_ || controller->infoRibbonText_ == text) return;
        controller->infoRibbonText_ = text;
        emit controller->infoRibbonTextChanged(text);
    };
    if (ribbonAnimation_)
        ribbonAnimation_(XQVanoClipViewAnimation::defaultDuration, changes, std::move(completion));
    else
        XQVanoClipViewAnimation::runAtOnce(0, changes, std::move(completion));
}

void XQVanoWindowController::performInfoRibbonAction() {
    // A copy: the action may set another one.
    const std::function<void()> action = infoRibbonAction_;
    if (action) action();
}

void XQVanoWindowController::startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) {
    batchStarter_->startBatchForClipsWithSettings(QList<XQVanoSourceClipItemPtr>(sourceClips_), settings);
}

void XQVanoWindowController::startBatchForSelectedClipsWithSettings(const XQVanoBatchSettingsPtr& settings) {
    QList<XQVanoSourceClipItemPtr> flagged;
    for (const Platform::ObjectPtr& object : sourceArrayController_.arrangedObjects()) {
        auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
        if (clip && clip->flagged()) flagged << clip;
    }
    batchStarter_->startBatchForClipsWithSettings(flagged, settings);
}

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
    connect(scheduler_.get(), &XQVanoConversionScheduler::entriesAdded, this,
            [this, objects](const XQVanoConversionScheduler::Entries& entries) {
                batchErrorsController_.addObjects(objects(entries));
            });
    connect(scheduler_.get(), &XQVanoConversionScheduler::entriesRemoved, this,
            [this, objects](const XQVanoConversionScheduler::Entries& entries) {
                batchErrorsController_.removeObjects(objects(entries));
            });
}
