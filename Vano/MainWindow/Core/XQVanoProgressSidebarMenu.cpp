/*
 * Builds the progress list's context menu items and carries out the file manager one. Whether an
 * item is enabled is settled once, when it is made, while the output's URL and the file's
 * existence are looked up when the item is chosen.
 */
#include "Vano/MainWindow/Core/XQVanoProgressSidebarMenu.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <typeinfo>

#include "Vano/MainWindow/Core/XQVanoWindowActions.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"

bool XQVanoProgressSidebarMenu::showsInFinder(const QObject* entry) {
    // typeid on the dereferenced pointer gives the object's dynamic type, so a subclass compares
    // unequal; the null test comes first because typeid would throw on a null pointer.
    return entry && typeid(*entry) == typeid(XQVanoFileConverter);
}

void XQVanoProgressSidebarMenu::showInFinder(const QUrl& destination,
                                             TLVSystemServicesInjection::SystemWorkspace& workspace) {
    if (QFileInfo::exists(destination.toLocalFile())) {
        workspace.activateFileViewerSelecting({destination});
    } else {
        // For a missing /out/a.mov, removing the file name leaves /out/ and stripping the slash
        // gives /out, the folder to open.
        workspace.open(destination.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
    }
}

XQVanoBlockMenuItem* XQVanoProgressSidebarMenu::showInFinderItem(const Platform::ObjectPtr& entry,
                                                                 TLVSystemServicesInjection::SystemWorkspace& workspace,
                                                                 QObject* parent) {
    // The item holds the entry for as long as the menu lives.
    auto* item = new XQVanoBlockMenuItem(
        showInFinderTitle, QKeySequence(),
        [entry, &workspace](XQVanoBlockMenuItem*) {
            if (auto* converter = qobject_cast<XQVanoFileConverter*>(entry.get())) {
                showInFinder(converter->destinationURL(), workspace);
            }
        },
        parent);
    item->setEnabled(showsInFinder(entry.get()));
    return item;
}

XQVanoBlockMenuItem* XQVanoProgressSidebarMenu::clearItem(std::function<void()> clear, bool enabled, QObject* parent) {
    // Worked out before the move below, which may leave clear empty; an empty function disables
    // the item whatever the caller asked.
    const bool canRun = enabled && static_cast<bool>(clear);
    auto* item = new XQVanoBlockMenuItem(
        QCoreApplication::translate("XQVanoWindowActions", XQVanoWindowActions::clearBatchProgressTitle),
        QKeySequence(),
        [clear = std::move(clear)](XQVanoBlockMenuItem*) {
            if (clear) clear();
        },
        parent);
    item->setEnabled(canRun);
    return item;
}
