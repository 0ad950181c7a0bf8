// What a screen reader meets in the settings pane: a pop-up menu is named by what it sets ("Preset", "Video"),
// its value being the chosen item, and a token field reads its tokens by their names, never as object
// replacement characters. Main thread only.
#pragma once

class QWidget;

namespace XQVanoSettingsAccessibility {

// Installs, once per process, the accessible interfaces of the pop-up menus and of the token fields. Before the
// first of them is made: an accessible interface, once made, stays.
void install();

}  // namespace XQVanoSettingsAccessibility
