// The progress list's context menu: "Show in Finder...", enabled only over a file conversion's row. It shows the
// conversion's output in the file manager, or the output's folder while the file is not there (not written
// yet, or moved).
#pragma once

#include "Platform/ArrayController.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/MainWindow/Core/XQVanoBlockMenuItem.h"

struct XQVanoProgressSidebarMenu {
    static inline const QString showInFinderTitle = QStringLiteral("Show in Finder...");

    // The item for the entry under the pointer (none over empty space); the workspace must outlive it.
    static XQVanoBlockMenuItem* showInFinderItem(const Platform::ObjectPtr& entry,
                                                 TLVSystemServicesInjection::SystemWorkspace& workspace,
                                                 QObject* parent = nullptr);
    // Clears the entries that are over, enabled while there is one; anywhere in the list.
    static XQVanoBlockMenuItem* clearItem(std::function<void()> clear, bool enabled, QObject* parent = nullptr);
    // Exactly a file conversion: no subclass, no other entry, not none.
    static bool showsInFinder(const QObject* entry);
    // The file when it exists, else its folder.
    static void showInFinder(const QUrl& destination, TLVSystemServicesInjection::SystemWorkspace& workspace);
};
