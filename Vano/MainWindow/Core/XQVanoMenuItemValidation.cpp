/*
 * Keeps each flag as a dynamic property on the action itself, so no table has to be kept beside
 * the menu and the flags go away with their item.
 */
#include "Vano/MainWindow/Core/XQVanoMenuItemValidation.h"

#include <QAction>
#include <QVariant>

namespace XQVanoMenuItemValidation {

namespace {

// An unset property gives an invalid QVariant, which toBool() turns into false.
bool flag(const QAction& item, const char* name) { return item.property(name).toBool(); }

}  // namespace

bool needsClipSelected(const QAction& item) { return flag(item, "needsClipSelected"); }
void setNeedsClipSelected(QAction& item, bool value) { item.setProperty("needsClipSelected", value); }
bool needsJoinSelected(const QAction& item) { return flag(item, "needsJoinSelected"); }
void setNeedsJoinSelected(QAction& item, bool value) { item.setProperty("needsJoinSelected", value); }
bool canJoinSelected(const QAction& item) { return flag(item, "canJoinSelected"); }
void setCanJoinSelected(QAction& item, bool value) { item.setProperty("canJoinSelected", value); }

}  // namespace XQVanoMenuItemValidation
