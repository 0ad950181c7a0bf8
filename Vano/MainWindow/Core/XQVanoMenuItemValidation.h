// Three flags a menu item may carry for the main window's menu validation: the item needs a selected clip,
// needs the selected clips to be joined clips, or needs them to be clips that can be joined. Kept as the
// item's properties of those names; a flag never set reads false.
#pragma once

class QAction;

namespace XQVanoMenuItemValidation {

bool needsClipSelected(const QAction& item);
void setNeedsClipSelected(QAction& item, bool value);
bool needsJoinSelected(const QAction& item);
void setNeedsJoinSelected(QAction& item, bool value);
bool canJoinSelected(const QAction& item);
void setCanJoinSelected(QAction& item, bool value);

}  // namespace XQVanoMenuItemValidation
