#!/usr/bin/python3
"""Walks the graphical program's windows over AT-SPI, as a screen reader meets them.

Run inside its own session bus (dbus-run-session) on a display: it brings the accessibility bus up with one
call, serves an announcement feed, starts the program (the arguments after "--": the program, clips and one file
that is no movie) with accessibility on, and then opens every window and sheet the way a user does, in one run of
the program: the announcement's page shown at the start, the main window in both views (settings tab, a pop-up
menu open, a list row expanded), the feature sheet with every section ticked and the settings pane showing them
all, the save sheet, the preset manager, the overlay editor holding a text box and a picture (its canvas's own
items are not walked here), a clip's metadata window and its add-metadata sheet, the preview, About, each
preference pane, the problems sheet, the progress tab of a paused batch and the alert of a quit during it, and the
progress tab once the batch is cancelled.
Each window is walked: every control and every other object shown is listed with its role, name, value and states,
and it fails on
  - a window that is not a window (frame, dialog or alert) named by its title,
  - an object without a role,
  - a control, or anything else the Tab key stops at, without a name, or named by its value (a pop-up menu by one
    of its items, a field by its text, a number); a pop-up menu that does not list its items, a field that
    publishes no text or reads a token as an object replacement character, a progress bar or slider without a
    value, a field both editable and read-only,
  - a control that cannot take the keyboard's focus (Tab cannot reach it).
It also checks that a list row's and a tile's "selected" state follow the selection as clicks and arrow keys move
it, that the expanded row says it is expanded, that the metadata window's cells are named by their keys with
the values as their text, and that the toolbar's overall progress tells its value.
It prints what it walked and "accessibility: N failures" last; it exits 0 only without failures.
"""

import http.server
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import pyatspi

# Roles a user reaches and acts on: each needs a name. Panels, fillers, labels and the like only hold or show.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_MENU, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_IMAGE, pyatspi.ROLE_DOCUMENT_FRAME,
    pyatspi.ROLE_DOCUMENT_TEXT, pyatspi.ROLE_DOCUMENT_WEB,
}
# Controls the keyboard acts on, which Tab must reach. Items of lists and tables are reached with the arrow keys
# inside their list, menu items through their menus, tabs through their tab bar.
FOCUSED_CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE,
}
# What a top-level object of the program must be: a window that says its title.
WINDOWS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT}
# Roles that say nothing of what an object is.
NO_ROLE = {pyatspi.ROLE_INVALID, pyatspi.ROLE_UNKNOWN}
OBJECT_REPLACEMENT = "\ufffc"
# A name that is only a number (a count, a size, a percentage) tells a value, not what the control is.
NUMBER = re.compile(r"^[\s\d.,:%+\-]+$")

failures = []
walked = []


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


def states_of(states):
    names = []
    for state, word in ((pyatspi.STATE_SELECTED, "selected"), (pyatspi.STATE_CHECKED, "checked"),
                        (pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_SELECTABLE, "selectable"),
                        (pyatspi.STATE_CHECKABLE, "checkable"), (pyatspi.STATE_EXPANDABLE, "expandable"),
                        (pyatspi.STATE_EXPANDED, "expanded"), (pyatspi.STATE_EDITABLE, "editable"),
                        (pyatspi.STATE_READ_ONLY, "read-only"), (pyatspi.STATE_FOCUSABLE, "focusable")):
        if states.contains(state):
            names.append(word)
    if not states.contains(pyatspi.STATE_ENABLED):
        names.append("disabled")
    return names


def settle():
    """Lets a window that has just shown lay out what it shows."""
    time.sleep(0.3)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def walk(node, depth=0, found=None, only_showing=True):
    """Every node under this one (itself included), depth first. A node that goes while it is read is left out."""
    if found is None:
        found = []
    try:
        if only_showing and depth > 0 and not showing(node):
            return found
        found.append((depth, node))
        count = node.childCount
    except Exception:
        return found
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, found, only_showing)
    return found


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None
    except Exception:
        return None


def text_of(node):
    try:
        return node.queryText().getText(0, -1)
    except Exception:  # no text interface
        return None


# A pop-up menu's items by the menu's object: they are many, and a menu is walked in several windows' walks.
menu_items = {}


def item_names(combo):
    """The names of a pop-up menu's items, shown or not."""
    key = getattr(combo, "path", None)
    if key in menu_items:
        return menu_items[key]
    try:
        items = combo.getChildAtIndex(0) if combo.childCount else None
        names = {items.getChildAtIndex(index).name for index in range(items.childCount if items else 0)}
    except Exception:
        return set()
    if key is not None:
        menu_items[key] = names
    return names


def inside_item(node):
    """Whether the node is part of a list item or a table cell (reached with the arrow keys in its list)."""
    parent = node.parent
    for _ in range(12):
        if parent is None:
            return False
        if parent.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL):
            return True
        parent = parent.parent
    return False


def named_by_value(node, role, name):
    """Why the name is the control's value (its chosen item, its text, a number), or None."""
    if role in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_PAGE_TAB):
        return None  # an item is named by what it holds
    if role == pyatspi.ROLE_COMBO_BOX and name in item_names(node):
        return "one of its items"
    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PASSWORD_TEXT):
        shown = (text_of(node) or "").strip()
        if shown and shown == name.strip():
            return "its text"
    if NUMBER.match(name):
        return "a number"
    return None


def audit(title, root, seen):
    """Lists everything shown under root and fails on what a reader cannot tell (each fault once over all walks)."""
    print("== " + title, flush=True)
    walked.append(title)
    controls = 0

    def report(text):
        if text not in seen:
            seen.add(text)
            fail(title + ": " + text)

    for depth, node in walk(root):
        try:
            role = node.getRole()
            name = node.name or ""
            role_name = node.getRoleName()
            states = node.getState()
            value = value_of(node) if role in (pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SLIDER,
                                               pyatspi.ROLE_SPIN_BUTTON) else None
            shown = text_of(node) if role in CONTROLS else None
            line = "  " * depth + role_name + ' "' + name + '"'
            if value is not None:
                line += " value=%g" % value
            if shown and shown != name:
                line += ' text="%s"' % shown.replace("\n", " ")[:60]
            words = states_of(states)
            if words:
                line += " [" + ", ".join(words) + "]"
            print(line, flush=True)

            def where():
                return ' (in %s "%s")' % (node.parent.getRoleName(), node.parent.name) if node.parent else ""
            if depth == 0 and (role not in WINDOWS or not name.strip()):
                report('the window is a %s named "%s", not a window named by its title' % (role_name, name))
            if role in NO_ROLE:
                report('an object without a role, named "%s"%s' % (name, where()))
            # Tab stops and the controls among them; the parts of list items are reached inside their lists.
            focusable = states.contains(pyatspi.STATE_FOCUSABLE)
            if role not in CONTROLS and not (focusable and role not in WINDOWS):
                continue
            if role not in CONTROLS and inside_item(node):
                continue
            controls += 1
            if not name.strip() or OBJECT_REPLACEMENT in name:
                report("%s without a name%s" % (role_name, where()))
            else:
                why = named_by_value(node, role, name)
                if why:
                    report('%s named by %s: "%s"%s' % (role_name, why, name, where()))
            if role in (pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_SLIDER) and value is None:
                report('%s "%s" has no value' % (role_name, name))
            if role == pyatspi.ROLE_COMBO_BOX and not item_names(node):
                report('%s "%s" does not list its items' % (role_name, name))
            if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT) and shown is None:
                report('%s "%s" publishes no text' % (role_name, name))
            if shown and OBJECT_REPLACEMENT in shown:
                report('%s "%s" reads a token as an object replacement character' % (role_name, name))
            if states.contains(pyatspi.STATE_EDITABLE) and states.contains(pyatspi.STATE_READ_ONLY):
                report('%s "%s" is both editable and read-only' % (role_name, name))
            if (role in FOCUSED_CONTROLS and not focusable and states.contains(pyatspi.STATE_ENABLED) and
                    not inside_item(node)):
                report('%s "%s" cannot take the focus%s' % (role_name, name, where()))
        except Exception as error:  # a node gone while walking
            print("  (gone: %s)" % error, flush=True)
    print("   %d controls" % controls, flush=True)
    return controls


def find(root, role, name=None, only_showing=True):
    for _, node in walk(root, only_showing=only_showing):
        try:
            if node.getRole() == role and (name is None or node.name == name):
                return node
        except Exception:
            continue
    return None


def find_all(root, role):
    return [node for _, node in walk(root) if node.getRole() == role]


def press(node):
    """The node's first action (a tab's switch, a button's press, a menu item's click)."""
    action = node.queryAction()
    action.doAction(0)


def menu_item(window, title):
    """A menu item of the window's menu bar by its title, wherever in the bar it is (menus need not be open)."""
    bars = [window.getChildAtIndex(index) for index in range(window.childCount)]
    for bar in bars:
        if bar is not None and bar.getRole() == pyatspi.ROLE_MENU_BAR:
            return find(bar, pyatspi.ROLE_MENU_ITEM, title, only_showing=False)
    return None


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def click(node, dy=None):
    """A real click in the node's middle (or that far below its top)."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + w // 2), str(y + (h // 2 if dy is None else dy)), "click", "1")


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=False, timeout=30, stdout=subprocess.DEVNULL)


def selected_names(items):
    return [item.name for item in items if item.getState().contains(pyatspi.STATE_SELECTED)]


def same(a, b):
    try:
        return a.path == b.path if hasattr(a, "path") else a == b
    except Exception:
        return False


def windows_of(app):
    found = []
    for index in range(app.childCount):
        top = app.getChildAtIndex(index)
        try:
            if top is not None and showing(top):
                found.append(top)
        except Exception:
            continue
    return found


def new_window(app, known, what, seconds=30):
    """A window of the program shown since `known` was taken (an alert, a sheet, a panel)."""
    def look():
        for top in windows_of(app):
            if not any(same(top, old) for old in known):
                return top
        return None
    window = wait_for(look, seconds)
    if window is None:
        fail("%s did not show" % what)
    return window


def close_window(title):
    """Asks the window of that title to close, as a window manager's close button does (WM_DELETE_WINDOW): the
    display has no window manager."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % re.escape(title)],
                           capture_output=True, text=True, timeout=30).stdout.split()
    if not found:
        fail('no window titled "%s" to close' % title)
    script = (
        "import ctypes, sys\n"
        "x = ctypes.cdll.LoadLibrary('libX11.so.6')\n"
        "x.XOpenDisplay.restype = ctypes.c_void_p\n"
        "x.XInternAtom.restype = ctypes.c_ulong\n"
        "x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]\n"
        "class M(ctypes.Structure):\n"
        "    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),\n"
        "                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),\n"
        "                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]\n"
        "x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]\n"
        "x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]\n"
        "d = x.XOpenDisplay(None)\n"
        "if not d:\n"
        "    sys.exit('no display')\n"
        "for w in sys.argv[1:]:\n"
        "    m = M(type=33, window=int(w), format=32, message_type=x.XInternAtom(d, b'WM_PROTOCOLS', 0))\n"
        "    m.data[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)\n"
        "    x.XSendEvent(d, int(w), 0, 0, ctypes.byref(m))\n"
        "x.XSync(d, 0)\n")
    sent = subprocess.run([sys.executable, "-c", script, *found], check=False, timeout=30)
    if sent.returncode != 0:
        print("note: the close request for \"%s\" was not sent (status %d)" % (title, sent.returncode), flush=True)


def close_until_gone(title, gone, what):
    """Closes the window of that title as a window manager does, until gone() says it went. On a loaded machine a
    request sent and only flushed by a sender that then exits now and then never reached the program (it saw no
    client message at all); the sender now waits for the server to handle it, and should one still go astray the
    request is repeated, as a user clicks the close button again, and said."""
    for attempt in range(3):
        close_window(title)
        if wait_for(gone, 10):
            return True
        print("note: %s did not close when asked (attempt %d)" % (what, attempt + 1), flush=True)
    fail("%s did not close" % what)
    return False


def write_png(path, width=32, height=18):
    """A small opaque picture, for the overlay editor's picture item."""
    rows = b"".join(b"\x00" + bytes((200, 60, 40)) * width for _ in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# The announcement the program finds at its start, from a feed of this process: its page, with a button.
ANNOUNCEMENT_TITLE = "Vellorin news"
ANNOUNCEMENT_PAGE = ("<!doctype html><html><head><title>%s</title></head><body><h2>Something new</h2>"
                     "<p>A new version is out.</p><button>Tell Me More</button></body></html>" % ANNOUNCEMENT_TITLE)


def serve_announcement():
    """Serves the feed and the page on 127.0.0.1, names the feed in the profile's settings, and gives the server."""
    class Answer(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if self.path.startswith("/feed"):
                body = json.dumps([{"UUID": "7e1f4c2a-5b9d-4e3a-8c6f-0d2b9a4e7f13", "minCnt": -1,
                                    "URL": "http://127.0.0.1:%d/page" % server.server_address[1]}]).encode()
                kind = "application/json"
            else:
                body, kind = ANNOUNCEMENT_PAGE.encode(), "text/html; charset=utf-8"
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Answer)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with open(os.path.join(os.environ["VELLORIN_CONFIG_DIR"], "Vellorin.ini"), "a", encoding="utf-8") as settings:
        settings.write("[General]\nXQMegaphoneURL=http://127.0.0.1:%d/feed\n" % server.server_address[1])
    return server


def main():
    separator = sys.argv.index("--")
    program = sys.argv[separator + 1:]
    # One call first: it starts the accessibility bus, which the program then finds as it starts.
    desktop = pyatspi.Registry.getDesktop(0)
    print("desktop with %d applications" % desktop.childCount, flush=True)
    server = serve_announcement()
    # The page's web engine refuses its sandbox as root, as CI runs, and frees some objects with the size of a base
    # class; the program is killed at the end, so no leak check is lost.
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       QTWEBENGINE_DISABLE_SANDBOX="1", QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu",
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":new_delete_type_mismatch=0")
    log = open(os.environ.get("ACCESSIBILITY_PROGRAM_LOG", os.devnull), "w")
    process = subprocess.Popen(program, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=log)
    try:
        run(desktop)
    finally:
        process.kill()
        process.wait(timeout=30)
        server.shutdown()
    print("walked: " + "; ".join(walked), flush=True)
    print("accessibility: %d failures" % len(failures), flush=True)
    return 1 if failures else 0


class Walk:
    def __init__(self, app, window):
        self.app = app
        self.window = window
        self.seen = set()

    def audit(self, title, root=None):
        audit(title, root or self.window, self.seen)

    def opened(self, what, open_it, seconds=30):
        """Opens a window with open_it() and gives it, or None after a failure."""
        known = windows_of(self.app)
        open_it()
        return new_window(self.app, known, what, seconds)

    def closes(self, window, what, seconds=10):
        if not wait_for(lambda: not showing(window) or window not in windows_of(self.app), seconds):
            fail("%s did not close" % what)

    def closed_by_title(self, window, what):
        close_until_gone(window.name, lambda: not showing(window) or window not in windows_of(self.app), what)

    def control(self, root, role, name, seconds=10):
        found = wait_for(lambda: find(root, role, name), seconds)
        if found is None:
            fail('no %s "%s"' % (role, name))
        return found

    def button(self, root, name, seconds=10):
        found = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, name), seconds)
        if found is None:
            fail('no "%s" button' % name)
        return found

    def menu(self, title):
        found = wait_for(lambda: menu_item(self.window, title), 10)
        if found is None:
            fail('no menu item "%s"' % title)
        return found

    # -- the sheets and windows of the settings pane -----------------------------------------------------------
    def feature_sheet(self):
        sheet = self.opened("the feature sheet", lambda: press(self.button(self.window, "Add Options")))
        if sheet is None:
            return
        wait_for(lambda: find(sheet, pyatspi.ROLE_CHECK_BOX), 10)
        self.audit("feature sheet", sheet)
        # Every section added: the features shown are ticked, then the wheel scrolls the list on.
        features = set()
        for _ in range(6):
            boxes = find_all(sheet, pyatspi.ROLE_CHECK_BOX)
            for box in boxes:
                features.add(box.name)
                if not box.getState().contains(pyatspi.STATE_CHECKED):
                    press(box)
                    if not wait_for(lambda: box.getState().contains(pyatspi.STATE_CHECKED), 5):
                        fail('the feature "%s" did not tick' % box.name)
            if len(features) >= 9 or not boxes:
                break
            x, y = centre(boxes[-1])
            xdotool("mousemove", "--sync", str(x), str(y), "click", "--repeat", "5", "5")
            settle()
        if len(features) != 9:
            fail("the feature sheet offers %d features, not nine: %s" % (len(features), sorted(features)))
        press(self.button(sheet, "Done"))
        self.closes(sheet, "the feature sheet")

    def sheet(self, title, opener, content, closer):
        """A sheet the window's button opens, walked once it shows its content, closed by its own button."""
        sheet = self.opened("the " + title, lambda: press(self.button(self.window, opener)))
        if sheet is None:
            return
        wait_for(lambda: find(sheet, *content), 10)
        self.audit(title, sheet)
        press(self.button(sheet, closer))
        self.closes(sheet, "the " + title)

    def overlay_editor(self, picture):
        editor = self.opened("the overlay editor", lambda: press(self.button(self.window, "Open Overlay Editor\u2026")))
        if editor is None:
            return
        canvas = wait_for(lambda: find(editor, pyatspi.ROLE_CANVAS, "Overlay Canvas"), 10)
        if canvas is None:
            fail("the overlay editor shows no canvas")
        press(self.button(editor, "Add Text Box"))
        delete = self.button(editor, "Delete Overlays")
        if delete is not None and not wait_for(lambda: delete.getState().contains(pyatspi.STATE_ENABLED), 10):
            fail("the new text box is not selected")
        # The picture through the file panel, whose name field has the focus.
        panel = self.opened("the picture's file panel", lambda: press(self.button(editor, "Add Image")))
        if panel is not None:
            wait_for(lambda: any(node.getState().contains(pyatspi.STATE_FOCUSED) and
                                 node.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
                                 for _, node in walk(panel)), 10)
            xdotool("type", "--delay", "10", picture)
            xdotool("key", "Return")
            self.closes(panel, "the picture's file panel")
        settle()
        self.audit("overlay editor with a text box and a picture", editor)
        self.closed_by_title(editor, "the overlay editor")

    # -- the clip's windows ------------------------------------------------------------------------------------
    def metadata(self, clip):
        click(clip)
        window = self.opened("the metadata window", lambda: press(self.menu("Metadata")))
        if window is None:
            return
        sheet = self.opened("the add-metadata sheet", lambda: press(self.button(window, "Add Metadata")))
        if sheet is not None:
            wait_for(lambda: find(sheet, pyatspi.ROLE_COMBO_BOX, "Category"), 10)
            self.audit("add-metadata sheet", sheet)
            value = self.control(sheet, pyatspi.ROLE_TEXT, "Value")
            if value is not None:
                click(value)
                xdotool("type", "--delay", "20", "R20")
            press(self.button(sheet, "Add"))
            self.closes(sheet, "the add-metadata sheet")
        settle()
        self.audit("metadata window", window)
        # The value added: its cell is named by its key and holds the value as its text, its field inside.
        cells = [node for _, node in walk(window) if node.getRole() == pyatspi.ROLE_TABLE_CELL]
        added = next((cell for cell in cells if text_of(cell) == "R20"), None)
        if added is None or added.name in ("", "R20"):
            fail("the metadata window's cell holding R20 is not named by its key: %s" %
                 [(cell.name, text_of(cell)) for cell in cells])
        elif find(added, pyatspi.ROLE_TEXT, added.name) is None:
            fail('the cell "%s" does not offer its field' % added.name)
        if not any(node.getRole() == pyatspi.ROLE_IMAGE and node.name.endswith(" token") for _, node in walk(window)):
            fail("the metadata window offers no drag tag")
        self.closed_by_title(window, "the metadata window")

    # -- windows of their own -----------------------------------------------------------------------------------
    def menu_window(self, title, menu, content=None):
        """A window a menu item opens, walked once it shows its content, closed as a window manager closes it."""
        window = self.opened("the " + title, lambda: press(self.menu(menu)))
        if window is None:
            return
        if content and not wait_for(lambda: find(window, *content), 10):
            fail('the %s shows no %s "%s"' % (title, content[0], content[1]))
        settle()
        self.audit(title, window)
        self.closed_by_title(window, "the " + title)

    def preferences(self):
        window = self.opened("the Settings window", lambda: press(self.menu("Settings\u2026")))
        if window is None:
            return
        for pane in ("General", "Advanced", "Tallyport", "Scripting"):
            toolbar = wait_for(lambda: find(window, pyatspi.ROLE_CHECK_BOX, pane), 10)
            if toolbar is None:
                fail('the Settings window has no "%s" button' % pane)
                continue
            click(toolbar)
            if not wait_for(lambda: toolbar.getState().contains(pyatspi.STATE_CHECKED), 10):
                fail('the "%s" pane did not show' % pane)
            settle()
            self.audit("preferences, %s pane" % pane, window)
        self.closed_by_title(window, "the Settings window")

    # -- a batch -----------------------------------------------------------------------------------------------
    def batch(self):
        """Convert All: the problems sheet, the progress tab of the paused batch, the alert of a quit during it,
        and the batch cancelled."""
        tab = find(self.window, pyatspi.ROLE_PAGE_TAB, "Progress")
        convert = find(self.window, pyatspi.ROLE_PUSH_BUTTON, "Convert All")
        if tab is None or convert is None:
            fail('no "Progress" tab or no "Convert All" button')
            return
        sheet = self.opened("the problems sheet", lambda: press(convert))
        if sheet is not None:
            settle()
            self.audit("problems sheet", sheet)
            press(self.button(sheet, "Continue"))
        # Paused as soon as the batch runs: its menu item takes effect once the first conversion has started.
        pause, resume = self.menu("Pause Conversions"), self.menu("Resume Conversions")
        paused = False
        for _ in range(100):
            press(pause)
            if wait_for(lambda: resume.getState().contains(pyatspi.STATE_ENABLED), 0.3, 0.05):
                paused = True
                break
        if not paused:
            fail("the batch could not be paused")
        if sheet is not None:
            self.closes(sheet, "the problems sheet")
        bars = wait_for(lambda: (lambda found: found if len(found) >= 3 else None)(
            find_all(self.window, pyatspi.ROLE_PROGRESS_BAR)), 60)
        if not bars:
            fail("the batch showed no progress rows")
        press(tab)
        time.sleep(1.0)
        self.audit("main window, progress tab, the batch paused")
        overall = find(self.window, pyatspi.ROLE_PROGRESS_BAR, "Overall Progress")
        if overall is None or not 0 <= (value_of(overall) if value_of(overall) is not None else -1) < 1:
            fail("the toolbar's overall progress does not tell the paused batch's share: %s" %
                 (value_of(overall) if overall else "no such bar"))
        alert = self.opened("the quit alert", lambda: press(self.menu("Quit Vellorin")))
        if alert is not None:
            settle()
            self.audit("quit alert", alert)
            press(self.button(alert, "Cancel"))
            self.closes(alert, "the quit alert")
        # Cancelled: the rows tell how their conversions ended, and the status line the batch's end.
        press(self.menu("Cancel Conversions"))
        if not wait_for(lambda: any(node.getRole() == pyatspi.ROLE_LABEL and
                                    (node.name or "").startswith(("Conversion finished", "Conversion complete"))
                                    for _, node in walk(self.window)), 60):
            fail("the cancelled batch did not end")
        self.audit("main window, progress tab, the batch cancelled")
        settings = find(self.window, pyatspi.ROLE_PAGE_TAB, "Settings")
        if settings is not None:
            press(settings)

    def expanded_row(self, row):
        chevron = wait_for(lambda: find(row, pyatspi.ROLE_PUSH_BUTTON, "Expand"), 10)
        if chevron is None:
            fail('the row "%s" has no "Expand" button' % row.name)
            return
        press(chevron)
        if not wait_for(lambda: find(self.window, pyatspi.ROLE_SLIDER, "Play head"), 10):
            fail('the expanded row "%s" shows no play head' % row.name)
        settle()
        if not wait_for(lambda: row.getState().contains(pyatspi.STATE_EXPANDED), 10):
            fail('the row "%s" does not say it is expanded' % row.name)
        self.audit("main window, list, a row expanded")


def run(desktop):
    app = wait_for(lambda: next((desktop.getChildAtIndex(i) for i in range(desktop.childCount)
                                 if desktop.getChildAtIndex(i) is not None and
                                 "vellorin" in (desktop.getChildAtIndex(i).name or "").lower()), None))
    if not app:
        fail("the program never appeared on the accessibility bus")
        return
    # The announcement's page comes first, in a window of its own: its document is named by the page's title and
    # offers the page's button. Closed as a window manager closes it, it lets the main window open.
    page = wait_for(lambda: next((top for top in windows_of(app) if top.name == ANNOUNCEMENT_TITLE), None), 90)
    if page is None:
        fail("the announcement's page did not show")
    else:
        if not wait_for(lambda: find(page, pyatspi.ROLE_PUSH_BUTTON, "Tell Me More"), 30):
            fail("the announcement's page does not offer its button")
        audit("announcement page", page, set())
        if find(page, pyatspi.ROLE_DOCUMENT_WEB, ANNOUNCEMENT_TITLE) is None:
            fail("the announcement's document is not named by the page's title")
        close_until_gone(ANNOUNCEMENT_TITLE, lambda: not showing(page) or page not in windows_of(app),
                         "the announcement's page")
    window = wait_for(lambda: find(app, pyatspi.ROLE_FRAME, "Vellorin"))
    if not window:
        fail("the program showed no main window")
        return
    # The clips given on the command line become list items: rows or tiles, whichever view the window opens in.
    def named_items():
        found = [item for item in find_all(window, pyatspi.ROLE_LIST_ITEM)
                 if item.name and item.parent and item.parent.name == "Clips"]
        # In the order the user sees them: rows top down, tiles along each row.
        found.sort(key=lambda item: tuple(reversed(item.queryComponent().getPosition(pyatspi.DESKTOP_COORDS))))
        return found if len(found) >= 4 else None

    items = wait_for(named_items, 90)
    if not items:
        audit("main window as it stands", window, set())
        fail("the clips did not show as named list items")
        return
    time.sleep(1.0)
    walk_ = Walk(app, window)
    first_view = "tiles" if menu_item(window, "Switch To List View") else "list"
    walk_.audit("main window, %s, settings tab" % first_view)

    shown = {(node.getRole(), node.name) for _, node in walk(window)}
    # A combo box is named by what it sets, its value being the chosen item.
    for name in ("Preset", "Video", "Audio", "Format"):
        if (pyatspi.ROLE_COMBO_BOX, name) not in shown:
            fail('no pop-up menu named "%s"' % name)

    # The settings pane's commands of the window: the preset row's buttons and the "+" that opens the feature sheet.
    for name in ("Save Preset", "Manage Presets", "Add Options"):
        if (pyatspi.ROLE_PUSH_BUTTON, name) not in shown:
            fail('no "%s" button in the settings pane' % name)

    # The selection: a click selects one item, and the arrow keys move it; the states follow.
    names = [item.name for item in items]
    click(items[0])
    if not wait_for(lambda: selected_names(items) == [names[0]], 10):
        fail("a click on the first %s selects it alone: %s selected" % (first_view, selected_names(items)))
    xdotool("key", "Right")
    if not wait_for(lambda: selected_names(items) == [names[1]], 10):
        fail("the Right key selects the second of the %s: %s selected" % (first_view, selected_names(items)))

    # A pop-up menu open: its list, named after it.
    tokens = find(window, pyatspi.ROLE_COMBO_BOX, "Insert a Token")
    if tokens is None:
        fail('no pop-up menu "Insert a Token"')
    else:
        press(tokens)
        if wait_for(lambda: tokens.getChildAtIndex(0) and showing(tokens.getChildAtIndex(0)), 10):
            walk_.audit("main window, the Insert a Token pop-up menu open")
        else:
            fail('the pop-up menu "Insert a Token" did not open')
        xdotool("key", "Escape")
        wait_for(lambda: not showing(tokens.getChildAtIndex(0)), 10)

    # The sheets and windows, each walked as it shows.
    walk_.feature_sheet()
    walk_.audit("main window, settings pane with every section")
    walk_.sheet("save-preset sheet", "Save Preset", (pyatspi.ROLE_TEXT, "Preset Name"), "Cancel")
    walk_.sheet("preset manager", "Manage Presets", (pyatspi.ROLE_PUSH_BUTTON, "Import Presets"), "Done")
    picture = os.path.join(tempfile.mkdtemp(prefix="accessibility-walk-"), "picture.png")
    write_png(picture)
    walk_.overlay_editor(picture)
    good = [item for item in items if item.name != "broken"]
    walk_.metadata(good[0])
    click(good[0])
    walk_.menu_window("preview", "Preview", (pyatspi.ROLE_SLIDER, "Play head"))
    walk_.menu_window("About window", "About Vellorin")
    walk_.preferences()
    click(items[1])  # the selection the other view shows
    walk_.batch()

    # The other view: the same clips, the same selection, followed by the keys.
    switch = menu_item(window, "Switch To List View" if first_view == "tiles" else "Switch To Thumbnail View")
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
    if other != "list":  # the list is walked with a row expanded
        walk_.audit("main window, %s" % other)
    if selected_names(items) != [names[1]]:
        fail("the %s show the selection: %s selected" % (other, selected_names(items)))
    click(items[2])
    if not wait_for(lambda: selected_names(items) == [names[2]], 10):
        fail("a click on the third of the %s selects it: %s selected" % (other, selected_names(items)))
    xdotool("key", "Up")
    if not wait_for(lambda: selected_names(items) == [names[1]], 10):
        fail("the Up key selects the second of the %s: %s selected" % (other, selected_names(items)))
    print("%s: %s, selected %s" % (other, names, selected_names(items)), flush=True)
    if other != "list":
        press(menu_item(window, "Switch To List View"))
        items = wait_for(lambda: (lambda found: found if found and found[0] not in items else None)(named_items()), 20)
    if items:
        walk_.expanded_row(items[1])
    else:
        fail("the list did not show as named list items")


if __name__ == "__main__":
    sys.exit(main())
