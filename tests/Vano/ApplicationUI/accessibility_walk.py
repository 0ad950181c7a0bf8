#!/usr/bin/python3
"""Walks the graphical program's windows over AT-SPI, as a screen reader meets them.

Run inside its own session bus (dbus-run-session) on a display: it brings the accessibility bus up with one
call, starts the program (the arguments after "--") with accessibility on, and then
  1. lists every control of the main window with the settings tab shown, the list view's rows, the progress tab
     and the tiles, each with its role, name and states, and fails on a control without a name;
  2. checks that a list row's and a tile's "selected" state follow the selection as arrow keys move it.
It prints what it found and "accessibility: N failures" last; it exits 0 only without failures.
"""

import os
import subprocess
import sys
import time

import pyatspi

# Roles a user reaches and acts on: each needs a name. Panels, fillers, labels and the like only hold or show.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_MENU, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_SCROLL_BAR,
}
OBJECT_REPLACEMENT = "\ufffc"

failures = []


def fail(text):
    failures.append(text)
    print("FAIL " + text, flush=True)


def wait_for(condition, seconds=60.0, step=0.2):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            value = condition()
        except Exception:  # the tree changes under us while the program starts
            value = None
        if value:
            return value
        time.sleep(step)
    return None


def states_of(node):
    names = []
    states = node.getState()
    for state, word in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_CHECKED, "checked"),
                        (pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_SELECTABLE, "selectable"),
                        (pyatspi.STATE_CHECKABLE, "checkable"), (pyatspi.STATE_EXPANDABLE, "expandable")):
        if states.contains(state):
            names.append(word)
    return names


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(node, depth=0, found=None, only_showing=True):
    """Every node under this one (itself included), depth first."""
    if found is None:
        found = []
    try:
        if only_showing and depth > 0 and not showing(node):
            return found
        found.append((depth, node))
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                walk(child, depth + 1, found, only_showing)
    except Exception:  # a node gone while walking
        pass
    return found


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None
    except Exception:
        return None


def audit(title, root, seen):
    """Lists the controls under root and fails on each unnamed one (each object once over all walks)."""
    print("== " + title, flush=True)
    controls = 0
    for depth, node in walk(root):
        role = node.getRole()
        name = node.name or ""
        line = "  " * depth + node.getRoleName() + ' "' + name + '"'
        value = value_of(node) if role in (pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SLIDER) else None
        if value is not None:
            line += " value=%g" % value
        words = states_of(node)
        if words:
            line += " [" + ", ".join(words) + "]"
        print(line, flush=True)
        if role not in CONTROLS:
            continue
        controls += 1
        key = (node.getRoleName(), name, node.getIndexInParent(), node.parent.getRoleName() if node.parent else "")
        if not name.strip() or OBJECT_REPLACEMENT in name:
            where = node.parent.name if node.parent else ""
            report = '%s without a name (in %s "%s")' % (node.getRoleName(), node.parent.getRoleName(), where)
            if report not in seen:
                seen.add(report)
                fail(title + ": " + report)
        if role == pyatspi.ROLE_PROGRESS_BAR and value is None:
            fail(title + ': progress bar "%s" has no value' % name)
        try:
            shown = node.queryText().getText(0, -1)
        except Exception:  # no text interface
            shown = ""
        if OBJECT_REPLACEMENT in shown:
            fail(title + ': %s "%s" reads a token as an object replacement character' % (node.getRoleName(), name))
    print("   %d controls" % controls, flush=True)
    return controls


def find(root, role, name=None, only_showing=True):
    for _, node in walk(root, only_showing=only_showing):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def find_all(root, role):
    return [node for _, node in walk(root) if node.getRole() == role]


def press(node):
    """The node's first action (a tab's switch, a button's press, a menu item's click)."""
    action = node.queryAction()
    action.doAction(0)


def menu_item(app, title):
    """A menu item by its title, wherever in the menu bar it is (menus need not be open)."""
    return find(app, pyatspi.ROLE_MENU_ITEM, title, only_showing=False)


def click(node, dy=None):
    """A real click in the node's middle (or that far below its top)."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + (h // 2 if dy is None else dy)), "click", "1")


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=False, timeout=30)


def selected_names(items):
    return [item.name for item in items if item.getState().contains(pyatspi.STATE_SELECTED)]


def main():
    separator = sys.argv.index("--")
    program = sys.argv[separator + 1:]
    # One call first: it starts the accessibility bus, which the program then finds as it starts.
    desktop = pyatspi.Registry.getDesktop(0)
    print("desktop with %d applications" % desktop.childCount, flush=True)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    log = open(os.environ.get("ACCESSIBILITY_PROGRAM_LOG", os.devnull), "w")
    process = subprocess.Popen(program, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=log)
    try:
        run(desktop)
    finally:
        process.kill()
        process.wait(timeout=30)
    print("accessibility: %d failures" % len(failures), flush=True)
    return 1 if failures else 0


def run(desktop):
    app = wait_for(lambda: next((desktop.getChildAtIndex(i) for i in range(desktop.childCount)
                                 if desktop.getChildAtIndex(i) is not None and
                                 "vellorin" in (desktop.getChildAtIndex(i).name or "").lower()), None))
    if not app:
        fail("the program never appeared on the accessibility bus")
        return
    window = wait_for(lambda: find(app, pyatspi.ROLE_FRAME))
    if not window:
        fail("the program showed no main window")
        return
    # The clips given on the command line become list items: rows or tiles, whichever view the window opens in.
    def named_items():
        found = [item for item in find_all(window, pyatspi.ROLE_LIST_ITEM)
                 if item.name and item.parent and item.parent.name == "Clips"]
        # In the order the user sees them: rows top down, tiles along each row.
        found.sort(key=lambda item: tuple(reversed(item.queryComponent().getPosition(pyatspi.DESKTOP_COORDS))))
        return found if len(found) >= 3 else None

    items = wait_for(named_items, 90)
    if not items:
        audit("main window as it stands", window, set())
        fail("the clips did not show as named list items")
        return
    time.sleep(1.0)
    seen = set()
    first_view = "tiles" if menu_item(app, "Switch To List View") else "list"
    audit("main window, %s, settings tab" % first_view, window, seen)

    # A combo box is named by what it sets, its value being the chosen item.
    for name in ("Preset", "Video", "Audio", "Format"):
        combo = find(window, pyatspi.ROLE_COMBO_BOX, name)
        if combo is None:
            fail('no pop-up menu named "%s"' % name)

    # The settings pane's commands of the window: the preset row's buttons and the "+" that opens the feature sheet.
    for name in ("Save Preset", "Manage Presets", "Add Options"):
        if find(window, pyatspi.ROLE_PUSH_BUTTON, name) is None:
            fail('no "%s" button in the settings pane' % name)

    # The selection: a click selects one item, and the arrow keys move it; the states follow.
    names = [item.name for item in items]
    click(items[0])
    if not wait_for(lambda: selected_names(items) == [names[0]], 10):
        fail("a click on the first %s selects it alone: %s selected" % (first_view, selected_names(items)))
    xdotool("key", "Right")
    if not wait_for(lambda: selected_names(items) == [names[1]], 10):
        fail("the Right key selects the second of the %s: %s selected" % (first_view, selected_names(items)))

    # The progress tab with a batch converted: its rows and their bars.
    tab = find(window, pyatspi.ROLE_PAGE_TAB, "Progress")
    convert = find(window, pyatspi.ROLE_PUSH_BUTTON, "Convert All")
    if tab is None or convert is None:
        fail('no "Progress" tab or no "Convert All" button')
    else:
        press(convert)
        bars = wait_for(lambda: (lambda found: found if len(found) >= 3 else None)(
            find_all(window, pyatspi.ROLE_PROGRESS_BAR)), 60)
        if not bars:
            fail("the batch showed no progress rows")
        wait_for(lambda: all((value_of(bar) or 0) >= 1 for bar in find_all(window, pyatspi.ROLE_PROGRESS_BAR)), 120)
        press(tab)
        time.sleep(1.0)
        audit("main window, progress tab", window, seen)
        settings = find(window, pyatspi.ROLE_PAGE_TAB, "Settings")
        if settings is not None:
            press(settings)

    # The other view: the same clips, the same selection, followed by the keys.
    switch = menu_item(app, "Switch To List View" if first_view == "tiles" else "Switch To Thumbnail View")
    if switch is None:
        fail("no menu item to switch the view")
        return
    press(switch)
    other = "list" if first_view == "tiles" else "tiles"
    items = wait_for(lambda: (lambda found: found if found and found[0] not in items else None)(named_items()), 20)
    if not items:
        fail("the %s did not show as named list items" % other)
        return
    time.sleep(1.0)
    audit("main window, %s" % other, window, seen)
    if selected_names(items) != [names[1]]:
        fail("the %s show the selection: %s selected" % (other, selected_names(items)))
    click(items[2])
    if not wait_for(lambda: selected_names(items) == [names[2]], 10):
        fail("a click on the third of the %s selects it: %s selected" % (other, selected_names(items)))
    xdotool("key", "Up")
    if not wait_for(lambda: selected_names(items) == [names[1]], 10):
        fail("the Up key selects the second of the %s: %s selected" % (other, selected_names(items)))
    print("%s: %s, selected %s" % (other, names, selected_names(items)), flush=True)


if __name__ == "__main__":
    sys.exit(main())
