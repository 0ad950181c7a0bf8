/*
 * Reads the update feed's address from the user defaults and, when asked to check for updates,
 * only logs why no check is made.
 */
#include "Frameworks/TLVUpdateController/GLMUpdateController.h"

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/UserDefaults.h"

GLMUpdateController::GLMUpdateController(QObject* parent) : QObject(parent) {}

QString GLMUpdateController::feedURL() const {
    // Trimming makes an address of nothing but spaces count as unset in checkForUpdates.
    return Platform::UserDefaults::standard().stringForKey(feedURLKey).trimmed();
}

void GLMUpdateController::checkForUpdates() {
    if (feedURL().isEmpty()) {
        PLXLogInfo("Software updates are not checked: no update feed is set.");
    } else {
        PLXLogInfo("Software updates are not checked: this build cannot read the update feed %s.",
                   qPrintable(feedURL()));
    }
}
