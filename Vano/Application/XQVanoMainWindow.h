// A main window controller as the application delegate reaches it: what the delegate asks of each open main
// window (showing it, handing it files and URL commands, the quit questions, cancelling and starting batches).
// The main window's controller implements it and tells the delegate when its window becomes the main window
// (XQVanoApplicationController::mainWindowDidBecomeMain) and when it closes (mainWindowWillClose). Every call
// comes on the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "TLVSharedModels/Alert.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoMainWindow {
public:
    virtual ~XQVanoMainWindow() = default;

    // Shows the window, makes it the key window and brings it to the front.
    virtual void showWindow() = 0;

    // Adds clips for the file URLs at the end of the clip list (with span detection unless the user default
    // "disableSpanDetection" is on) and returns the added clips.
    virtual QList<XQVanoSourceClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) = 0;
    // Adds the clips as above for a request the user made by name (a URL command, `address` its text), listed in
    // the background (the call returns at once, the clips come once found): when the URLs give no clip the user is
    // told so, with the address and why (the path does not exist, or holds no clip).
    virtual void appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) = 0;
    // Adds the clips as above and converts them with the preset (a name, an identifier or a preset file's path)
    // into the destination folder. A URL command from any web page comes here, so the batch starts through
    // the window's own batch start with its pre-flight: whatever the pre-flight would ask the user about (an
    // existing file to overwrite, a warning) is asked or refused, never taken as accepted. An unknown preset
    // shows the "Can't find preset" alert and converts nothing; URLs that give no clip are told of as above, with
    // the address (`address`, its text).
    virtual void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder, const QString& address) = 0;
    // Starts a batch over a copy of all the window's source clips with the settings.
    virtual void startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) = 0;

    // One of the window's enqueued converters is queued or converting (status 0 or 1).
    virtual bool hasActiveConversions() const = 0;
    // One of them is paused (status 4).
    virtual bool hasPausedConversions() const = 0;
    // Cancels every unfinished converter of the window, marks them cancelled and posts the converter
    // status-change notification.
    virtual void cancelConverters() = 0;
    // Calls `ended` once, on the main thread, when none of the window's converters is still running: at once
    // when none is, else when the last cancelled one has finished its run (its output renamed " (partial)").
    // The application waits for this before it quits.
    virtual void whenConversionsEnd(std::function<void()> ended) = 0;

    // Shows the alert as a sheet on the window (window-modal) and runs the chosen button's action. `critical`
    // asks for the caution look of an alert whose first button loses work.
    virtual void beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) = 0;
};

using XQVanoMainWindowPtr = std::shared_ptr<XQVanoMainWindow>;
