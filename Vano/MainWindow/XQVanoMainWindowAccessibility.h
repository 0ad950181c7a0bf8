// What a screen reader meets in the main window: the clip collections and the progress list are lists whose
// items (tiles, rows, progress rows) carry the clip's or the entry's name, and tiles and rows say whether they
// are selected (and rows whether they are expanded); a progress bar, the status strip's overall one too, tells its
// value; a player's play head is a slider over the movie's time. Main thread only.
#pragma once

#include <functional>

class QWidget;

namespace XQVanoMainWindowAccessibility {

// Installs, once per process, the accessible interfaces of the window's lists, items and progress bars.
void install();

// An item of a list: how it tells its name and whether it is selected (none: it cannot be selected), what
// else it shows in words (its state, its error), read as its description, and whether it is expanded (none: it
// does not expand).
struct Item {
    std::function<QString()> name;
    std::function<bool()> selected;
    std::function<QString()> description = nullptr;
    std::function<bool()> expanded = nullptr;
};
// Makes the widget an item of the list that holds it; the functions live as long as the widget.
void describeItem(QWidget& widget, Item item);
// Tells a reader that the item's selection or expansion may have changed; it hears only a change.
void itemMayHaveChanged(QWidget& widget);

}  // namespace XQVanoMainWindowAccessibility
