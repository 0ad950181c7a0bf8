// What a screen reader meets in every window of the program, whatever module made it: a window is a window named
// by its title (Qt reads a top-level plain widget as a filler), a one-line field is either editable or read-only
// (Qt says both of a read-only one), a scroll bar says which way it scrolls, and a splitter's handle is a separator
// between the panes. Main thread only.
#pragma once

namespace XQAccessibility {

// Installs, once per process, the accessible interfaces of windows, fields, scroll bars and splitter handles. Before
// the first widget is made: an accessible interface, once made, stays.
void install();

}  // namespace XQAccessibility
