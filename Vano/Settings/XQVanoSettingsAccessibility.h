// What a screen reader meets in the settings pane: a pop-up menu is named by what it sets ("Preset", "Video"),
// its value being the chosen item, and a token field reads its tokens by their names, never as object
// replacement characters. Main thread only.
#pragma once

class QComboBox;

namespace XQVanoSettingsAccessibility {

// Installs, once per process, the accessible interfaces of the pop-up menus and of the token fields. Before the
// first of them is made: an accessible interface, once made, stays.
void install();

// The pop-up menu's chosen item is the selected one of its list, whoever chose it (a pick by hand selects it, the
// program's choice would not): readers say the chosen item from there. Once per pop-up menu; the named ones of
// the interfaces installed follow by themselves.
void followChosenItem(QComboBox& combo);

}  // namespace XQVanoSettingsAccessibility
