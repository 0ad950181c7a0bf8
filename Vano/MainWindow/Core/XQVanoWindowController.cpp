#include "Vano/MainWindow/Core/XQVanoWindowController.h"

#include <QPointer>

#include "Platform/ThreadBudget.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"

namespace {

// The class's load: whoever makes a window controller links this file, and so registers before main runs.
void registerTransformersAtLoad() { XQVanoWindowController::registerValueTransformers(); }
Q_CONSTRUCTOR_FUNCTION(registerTransformersAtLoad)

}  // namespace

void XQVanoWindowController::registerValueTransformers() { registerFileNameTemplateToTokenTransformer(); }

XQVanoConversionSlots& XQVanoWindowController::transcodeThreadCountSemaphore() {
    return XQVanoConversionSlots::shared();
}

XQVanoWindowController::XQVanoWindowController(XQVanoWindowPorts ports, QObject* parent)
    : QObject(parent), ports_(std::move(ports)) {
    registerValueTransformers();
    transcodeThreadCountSemaphore();
    // Clips open side by side, one per core: a folder of thousands is read by the whole machine.
    thumbnailQueue_ = ports_.executors->makeConcurrentQueue(thumbnailQueueLabel, Platform::coreCount());
    workQueue_ = ports_.executors->makeConcurrentQueue(workQueueLabel);
    scheduler_ = std::make_unique<XQVanoConversionScheduler>(transcodeThreadCountSemaphore(), ports_, workQueue_);
    batchStarter_ = std::make_unique<XQVanoBatchStarter>(*scheduler_, ports_);
    // The starter goes with the controller, so it never calls a controller that has gone.
    batchStarter_->showProgressSidebarTab = [this] { showProgressSidebarTab(); };
    batchStarter_->showBatchSettingsSidebarTab = [this] { showBatchSettingsSidebarTab(); };
    setUpBatchErrors();
    // The timer holds the controller weakly: a running timer must not keep a closed window's controller alive.
    popClipAndProcessTimer_ =
        ports_.clock->scheduleRepeating(std::chrono::seconds(1), [controller = QPointer<XQVanoWindowController>(this)] {
            if (controller) controller->popNextClipAndProcess();
        });
    setUpClipList();
}

void XQVanoWindowController::setUpClipList() {
    infoRibbon_ = std::make_unique<XQVanoInfoRibbon>();
    connect(infoRibbon_.get(), &XQVanoInfoRibbon::textChanged, this, &XQVanoWindowController::infoRibbonTextChanged);
    connect(infoRibbon_.get(), &XQVanoInfoRibbon::visibleConstraintChanged, this,
            &XQVanoWindowController::infoRibbonVisibleContraintChanged);
    clipLoading_ = std::make_unique<XQVanoClipLoading>(thumbnailQueue_, ports_.executors);
    clipList_ = std::make_unique<XQVanoClipList>(ports_, undoManager_,
                                                 [this]() -> Platform::UserDefaults& { return userDefaults(); });
    connect(clipList_.get(), &XQVanoClipList::scrollToDisplayIndex, this,
            &XQVanoWindowController::scrollToDisplayIndex);
    connect(clipList_.get(), &XQVanoClipList::dragPromptFadeRequested, this,
            &XQVanoWindowController::dragPromptFadeRequested);
    clipList_->clipAdded = [this](const XQVanoSourceClipItemPtr& clip) { openClipAndGenerateThumb(clip); };
    // The windows that show a removed clip go with it.
    clipList_->clipRemoved = [this](const XQVanoSourceClipItemPtr& clip) {
        const Platform::ObjectList windows = previewWindows_ + metaWindows_;
        for (const Platform::ObjectPtr& windowObject : windows) {
            auto* window = qobject_cast<XQVanoClipWindowController*>(windowObject.get());
            const XQVanoSourceClipItemPtr shown = window ? window->shownClip() : nullptr;
            if (shown && shown->isEqual(*clip)) window->closeWindow();
        }
    };
    clipOperations_ = std::make_unique<XQVanoClipOperations>(*this);
    automation_ = std::make_unique<XQVanoWindowAutomation>(*this);
}

XQVanoWindowController::~XQVanoWindowController() {
    // Openings still queued find the window gone.
    clipLoading_->drop();
}

void XQVanoWindowController::setPresetName(const QString& name) {
    if (name == presetName_) return;
    presetName_ = name;
    emit presetNameChanged(name);
}

bool XQVanoWindowController::isSchedulingTimerRunning() const {
    return popClipAndProcessTimer_ && !popClipAndProcessTimer_->isCancelled();
}

void XQVanoWindowController::awakeFromNib() { setInfoRibbonVisibleContraint(-24); }

void XQVanoWindowController::windowWillClose() {
    tearDown();
    // Last: the delegate may let the controller go.
    if (applicationDelegate_) applicationDelegate_->mainWindowWillClose(this);
}

void XQVanoWindowController::popNextClipAndProcess() { scheduler_->popNextClipAndProcess(); }

XQVanoBatchSettingsController& XQVanoWindowController::loadBatchSettingsPane() {
    if (batchSettingsPane_) return *batchSettingsPane_;
    XQVanoBatchSettingsPorts ports;
    ports.alerts = ports_.alerts;
    ports.defaults = &userDefaults();
    // The pane goes with the controller, so its starts never call a controller that has gone.
    ports.startBatchForAllClipsWithSettings = [this](const XQVanoBatchSettingsPtr& settings) {
        startBatchForAllClipsWithSettings(settings);
    };
    ports.startBatchForSelectedClipsWithSettings = [this](const XQVanoBatchSettingsPtr& settings) {
        startBatchForSelectedClipsWithSettings(settings);
    };
    ports.makeOverlayEditor = overlayEditorFactory_;
    ports.selectedSourceClips = [this] { return sourceArrayController().selectedObjects(); };
    ports.endEditing = [this] { endEditing(); };
    batchSettingsPane_ = std::make_unique<XQVanoBatchSettingsController>(std::move(ports));
    XQVanoBatchSettingsController& pane = *batchSettingsPane_;
    pane.awakeFromNib();
    pane.setUndoManager(&undoManager_);

    const auto giveClips = [this, &pane] { pane.setSourceClips(sourceArrayController().content()); };
    connect(&sourceArrayController(), &Platform::ArrayController::contentChanged, &pane, giveClips);
    giveClips();
    // The overlay canvas shows the selected clip's frame.
    connect(&sourceArrayController(), &Platform::ArrayController::selectionIndexesChanged, &pane,
            &XQVanoBatchSettingsController::refreshOverlayFrame);

    const auto giveTarget = [this, &pane] {
        targetColorDidChange({int32_t(pane.targetColorPrimaries()), int32_t(pane.targetColorTransfer()),
                              int32_t(pane.targetColorMatrix())});
    };
    connect(&pane, &XQVanoBatchSettingsController::valueChanged, this, [giveTarget](const QString& key) {
        if (key == u"targetColorPrimaries" || key == u"targetColorTransfer" || key == u"targetColorMatrix")
            giveTarget();
    });
    giveTarget();
    return pane;
}
