// The main window's life: its view mode, closing with conversions under way, control over its converters,
// the preview and metadata windows of its clips, and the update notice in its ribbon.
#include <QCoreApplication>
#include <algorithm>

#include "Frameworks/TLVUpdateController/GLMUpdateController.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"

namespace {

// Texts are looked up under the class's name, so the free functions and lambdas here share one
// translation context.
QString windowText(const char* text) { return QCoreApplication::translate("XQVanoWindowController", text); }

// The entries report their status as a plain int, so the enum's values are converted once here for
// the comparisons below.
constexpr int queued = static_cast<int>(XQVanoConverterStatus::queued);
constexpr int converting = static_cast<int>(XQVanoConverterStatus::converting);
constexpr int paused = static_cast<int>(XQVanoConverterStatus::paused);

}  // namespace

// The store is chosen at each call, not remembered: one set after windowDidLoad() receives later
// changes of the view mode, but the mode shown at loading was read from the standard store.
Platform::UserDefaults& XQVanoWindowController::userDefaults() const {
    return defaults_ ? *defaults_ : Platform::UserDefaults::standard();
}

void XQVanoWindowController::windowDidLoad() {
    awakeFromNib();
    toolbar_.setDelegate(this);
    toolbar_.setCenteredItemIdentifier(toolbarCenteredItemIdentifier);
    scheduler_->setIdleDescription(windowText("Add clips, choose a preset, hit convert."));
    // Without a delegate or an update controller nothing is observed, and updateObservation_ stays
    // an empty connection.
    if (GLMUpdateController* updates = applicationDelegate_ ? applicationDelegate_->updateController() : nullptr) {
        // Shown after what the main thread is doing, also for the count at hand.
        const auto notice = [this, controller = QPointer<XQVanoWindowController>(this)] {
            // The posted step can run after the window was torn down or the controller destroyed,
            // and disconnecting does not call it back. Hence the weak pointer and the check of
            // tornDown_ at the time it runs.
            ports_.executors->postToMain([controller] {
                if (controller && !controller->tornDown_) controller->showUpdateNotice();
            });
        };
        // The connection is kept so that tearDown() can end it while the controller still exists;
        // with this as its context, Qt ends it by itself on destruction.
        updateObservation_ = connect(updates, &GLMUpdateController::releaseBuildsBehindChanged, this, notice);
        notice();
    }
    // Both branches go through a switch method, which writes the mode back and emits
    // viewModeChanged. With nothing stored, the first load therefore shows the list and stores
    // false.
    const QVariant stored = userDefaults().objectForKey(defaultViewIsThumbKey);
    if (stored.isValid() && userDefaults().boolForKey(defaultViewIsThumbKey))
        switchToThumbView();
    else
        switchToClipView();
}

QStringList XQVanoWindowController::toolbarAllowedItemIdentifiers(const XQVanoToolbar&) const {
    return {XQVanoToolbar::flexibleSpaceItemIdentifier, XQVanoToolbar::spaceItemIdentifier,
            XQVanoToolbar::separatorItemIdentifier, toolbarCenteredItemIdentifier};
}

// The field and the store are set before the signal, so a listener that asks isThumbView() gets
// the new mode. The signal goes out even when the mode is unchanged, which loading relies on to
// set up the first view.
void XQVanoWindowController::switchToThumbView() {
    isThumbView_ = true;
    userDefaults().setBool(true, defaultViewIsThumbKey);
    emit viewModeChanged(true);
}

void XQVanoWindowController::switchToClipView() {
    isThumbView_ = false;
    userDefaults().setBool(false, defaultViewIsThumbKey);
    emit viewModeChanged(false);
}

void XQVanoWindowController::switchClipListVsThumb() {
    if (isThumbView_)
        switchToClipView();
    else
        switchToThumbView();
}

// Active conversions are looked for first: with one converting and one paused, the alert speaks of
// the conversion in process. The answer false comes at once, before the user has chosen; the
// closing itself is then done by the alert's button.
bool XQVanoWindowController::windowShouldClose() {
    QString message;
    QString informative;
    if (hasActiveConversions()) {
        message = windowText("Conversion in Process");
        informative = windowText("Closing the window will abort unfinished conversions.");
    } else if (hasPausedConversions()) {
        message = windowText("Paused Conversions");
        informative = windowText("Closing the window will abort paused conversions.");
    } else {
        return true;
    }
    const auto closeWindow = [controller = QPointer<XQVanoWindowController>(this)] {
        // The alert may be answered after the window has gone another way; returning here keeps
        // the delegate from being told twice.
        if (!controller || controller->tornDown_) return;
        emit controller->windowHideRequested();
        controller->cancelConverters();
        // A hidden window still running its timer, loads and observations would act for a window the user
        // closed: it is torn down as a closed one is. Converters finishing later still give their slots back.
        controller->tearDown();
        // The delegate hears of it last, when the conversions are cancelled and the window is
        // already torn down.
        if (controller->applicationDelegate_) controller->applicationDelegate_->mainWindowWillClose(controller);
    };
    ports_.alerts->setDetails(
        TLVSharedModels::AlertDetails(message, informative,
                                      {TLVSharedModels::ButtonAction(windowText("Close Window"), closeWindow,
                                                                     TLVSharedModels::ButtonRole::destructive),
                                       TLVSharedModels::ButtonAction(
                                           windowText("Cancel"), [] {}, TLVSharedModels::ButtonRole::cancel)},
                                      std::nullopt));
    return false;
}

// May be called more than once: a repeated call cancels the timer again and stops at tornDown_.
// The flag is set before the other steps, so that anything they set off, such as a command to open
// clip windows, already finds the window torn down.
void XQVanoWindowController::tearDown() {
    if (popClipAndProcessTimer_) popClipAndProcessTimer_->cancel();
    if (tornDown_) return;
    tornDown_ = true;
    // A batch still waiting for its clips to open is dropped with the window.
    batchStarter_->windowWillClose();
    // Disconnecting an empty connection does nothing, so this also holds when no update controller
    // was observed.
    disconnect(updateObservation_);
    ribbonClearTimers_.clear();
    clipLoading_->drop();
    // The loop runs over a copy because a closing window may report to
    // windowControllerWillClose(), which removes from the member lists. The copy also keeps the
    // windows alive until the loop ends.
    const Platform::ObjectList windows = previewWindows_ + metaWindows_;
    previewWindows_.clear();
    metaWindows_.clear();
    for (const Platform::ObjectPtr& object : windows)
        if (auto* window = qobject_cast<XQVanoClipWindowController*>(object.get())) window->closeWindow();
}

// Null entries are passed over, and an empty list gives false.
bool XQVanoWindowController::hasActiveConversions() const {
    return std::ranges::any_of(scheduler_->enqueuedFileConverters(), [](const auto& entry) {
        return entry && (entry->status() == queued || entry->status() == converting);
    });
}

bool XQVanoWindowController::hasPausedConversions() const {
    return std::ranges::any_of(scheduler_->enqueuedFileConverters(),
                               [](const auto& entry) { return entry && entry->status() == paused; });
}

void XQVanoWindowController::openPreview() { openClipWindows(XQVanoClipWindowController::Kind::preview); }

void XQVanoWindowController::openMetadata() { openClipWindows(XQVanoClipWindowController::Kind::metadata); }

// Any kind other than preview counts as metadata, here and in the methods below. An empty factory
// takes the command away again.
void XQVanoWindowController::setClipWindowFactory(XQVanoClipWindowController::Kind kind,
                                                  XQVanoClipWindowFactory factory) {
    (kind == XQVanoClipWindowController::Kind::preview ? previewWindowFactory_ : metadataWindowFactory_) =
        std::move(factory);
}

bool XQVanoWindowController::canOpenClipWindows(XQVanoClipWindowController::Kind kind) const {
    return static_cast<bool>(kind == XQVanoClipWindowController::Kind::preview ? previewWindowFactory_
                                                                               : metadataWindowFactory_);
}

// Makes a new window for each selected clip, even when one of that kind already shows it. Selected
// objects that are not clips, and clips for which the factory returns null, are passed over.
void XQVanoWindowController::openClipWindows(XQVanoClipWindowController::Kind kind) {
    const XQVanoClipWindowFactory& factory =
        kind == XQVanoClipWindowController::Kind::preview ? previewWindowFactory_ : metadataWindowFactory_;
    if (!factory || tornDown_) return;
    Platform::ObjectList& windows = kind == XQVanoClipWindowController::Kind::preview ? previewWindows_ : metaWindows_;
    for (const Platform::ObjectPtr& object : sourceArrayController().selectedObjects()) {
        auto clip = std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
        if (!clip) continue;
        XQVanoClipWindowControllerPtr window = factory(kind);
        if (!window) continue;
        // The list's shared pointer keeps the window alive after this loop. Listing it and setting
        // its delegate come before showing it, so that a close reported from then on finds it in
        // the list.
        windows.append(window);
        window->setWindowDelegate(this);
        window->showWindow();
        window->openSourceClip(clip);
    }
}

// Matches by identity, so other windows on the same clip stay. The list's reference may be the
// last one, so the controller is not used after the removal.
void XQVanoWindowController::windowControllerWillClose(XQVanoClipWindowController* controller) {
    if (!controller) return;
    Platform::ObjectList& windows =
        controller->kind() == XQVanoClipWindowController::Kind::preview ? previewWindows_ : metaWindows_;
    windows.removeIf([controller](const Platform::ObjectPtr& object) { return object.get() == controller; });
}

void XQVanoWindowController::showUpdateNotice() {
    GLMUpdateController* updates = applicationDelegate_ ? applicationDelegate_->updateController() : nullptr;
    // The count is read now, not when the change was signalled, so notices posted in a row all
    // show the latest number. Zero clears the ribbon, 1 gives "1 update available" and 3 gives "3
    // updates available".
    const int count = updates ? updates->releaseBuildsBehind() : 0;
    if (count <= 0) {
        setInfoRibbonText({});
        setInfoRibbonAction({});
        return;
    }
    setInfoRibbonText(count == 1 ? windowText("1 update available") : windowText("%1 updates available").arg(count));
    setInfoRibbonAction([controller = QPointer<XQVanoWindowController>(this)] {
        if (controller && controller->applicationDelegate_) controller->applicationDelegate_->checkForUpdates();
    });
    // Each notice clears the ribbon sixty seconds after it, a later notice's text too.
    auto* slot = &ribbonClearTimers_.emplace_back();
    *slot = ports_.clock->scheduleRepeating(std::chrono::seconds(60),
                                            [controller = QPointer<XQVanoWindowController>(this), slot] {
                                                // The slot lies in a list the controller owns, so it
                                                // may be touched only once the controller is known
                                                // to exist. A std::list keeps its elements in place,
                                                // so later notices do not move it. Cancelling makes
                                                // the repeating timer fire just once.
                                                if (!controller) return;
                                                (*slot)->cancel();
                                                // With notices at 0 and 40 seconds, the first timer
                                                // clears the second one's text at 60, after 20
                                                // seconds on show.
                                                controller->setInfoRibbonText({});
                                                controller->setInfoRibbonAction({});
                                            });
}
