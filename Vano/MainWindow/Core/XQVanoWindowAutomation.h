// Another program's request to the main window (the URL scheme's "transcode"): add clips and convert them at once
// with a preset into a folder, as a batch of its own that does not go through the settings pane. Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include "Frameworks/XQVK/XQVKClipItem.h"

class XQVanoWindowController;

class XQVanoWindowAutomation {
public:
    // The window outlives its automation.
    explicit XQVanoWindowAutomation(XQVanoWindowController& window);

    // Adds the clips as the window's list does (listed in the background: the call returns at once), then, once
    // they are in the list, starts a batch of separate clips (read again by the batch's
    // reader, those that cannot be read left out) with the preset's settings into the folder, and shows the
    // progress tab. An unknown preset, or no clip under the URLs, is an alert and converts nothing; the alert
    // about the URLs names the address (its text) that asked, when given.
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(const QList<QUrl>& urls,
                                                                                    const QString& preset,
                                                                                    const QUrl& destinationFolder,
                                                                                    const QString& address = QString());

private:
    // The batch of the clips the request added, when it added any.
    void transcodeAdded(const QList<XQVKClipItemPtr>& items, const QString& preset, const QUrl& destinationFolder);

    XQVanoWindowController& window_;
};
