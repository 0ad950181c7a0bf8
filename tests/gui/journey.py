"""The journey a person makes through the graphical mode, one step after another in one run of the program, inside
the display and session bus gui_acceptance.py gives it. Each step acts through real input and checks what it left
behind: the window as AT-SPI reads it, files, ffprobe's view of the outputs, the settings file.
"""

import array
import configparser
import ctypes
import json
import os
import random
import shutil
import subprocess
import time
import traceback
import urllib.parse

import pyatspi

# Every control the journey touches: (role, accessible name). A control renamed in the program fails here, by this
# table's key, before any step acts on it.
CONTROLS = {
    "main window": (pyatspi.ROLE_FRAME, None),
    "clips": (pyatspi.ROLE_LIST, "Clips"),
    "settings tab": (pyatspi.ROLE_PAGE_TAB, "Settings"),
    "progress tab": (pyatspi.ROLE_PAGE_TAB, "Progress"),
    "convert all": (pyatspi.ROLE_PUSH_BUTTON, "Convert All"),
    "add options": (pyatspi.ROLE_PUSH_BUTTON, "Add Options"),
    "destination": (pyatspi.ROLE_PUSH_BUTTON, "Choose Destination Folder"),
    "save preset": (pyatspi.ROLE_PUSH_BUTTON, "Save Preset"),
    "manage presets": (pyatspi.ROLE_PUSH_BUTTON, "Manage Presets"),
    "preset": (pyatspi.ROLE_COMBO_BOX, "Preset"),
    "video": (pyatspi.ROLE_COMBO_BOX, "Video"),
    "conversions": (pyatspi.ROLE_LIST, "Conversions"),
    "open overlay editor": (pyatspi.ROLE_PUSH_BUTTON, "Open Overlay Editor\u2026"),
    "overlay canvas": (pyatspi.ROLE_CANVAS, "Overlay Canvas"),
}
MENU_ITEMS = {
    "toggle flag": "Toggle Flag",
    "join": "Join Selected Clips",
    "thumbnail view": "Switch To Thumbnail View",
    "list view": "Switch To List View",
    "pause": "Pause",
    "resume": "Resume",
    "cancel conversions": "Cancel",
}


class StepFailed(Exception):
    pass


class Journey:
    def __init__(self, arguments):
        self.arguments = arguments
        self.profile = os.environ["VELLORIN_JOURNEY_PROFILE"]
        self.artefacts = arguments.artefacts
        self.program_path = arguments.program
        self.process = None
        self.app = None
        self.window = None
        self.step_name = "setup"
        self.screens = 0
        self.program_log = os.path.join(self.artefacts, "program.log")

    # -- files of the profile --------------------------------------------------------------------------------------
    def path(self, *parts):
        return os.path.join(self.profile, *parts)

    # -- the program -----------------------------------------------------------------------------------------------
    def start_program(self, *extra, log_name="program.log"):
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.program_log = os.path.join(self.artefacts, log_name)
        self.process = subprocess.Popen([self.program_path, *extra], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=open(self.program_log, "w"))
        self.app = self.wait_for(lambda: self.find_application(self.process.pid), 90,
                                 "the program appears on the accessibility bus")
        self.window = self.wait_for(lambda: self.find(self.app, pyatspi.ROLE_FRAME), 60, "the main window shows")
        return self.process

    def find_application(self, pid):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        return None

    # -- waiting and failing ---------------------------------------------------------------------------------------
    def wait_for(self, condition, seconds, what, step=0.1):
        begun = time.time()
        deadline = begun + seconds
        value = None
        while time.time() < deadline:
            try:
                value = condition()
            except Exception:  # the tree changes under us
                value = None
            if value:
                if time.time() - begun > 3:
                    print("  %.1f s until %s" % (time.time() - begun, what), flush=True)
                return value
            if self.process is not None and self.process.poll() is not None and self.process.returncode != 0:
                break
            time.sleep(step)
        raise StepFailed("waited %.0f s in vain until %s" % (seconds, what))

    def check(self, condition, message):
        if not condition:
            raise StepFailed(message)

    # -- the accessible tree ---------------------------------------------------------------------------------------
    @staticmethod
    def showing(node):
        states = node.getState()
        return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)

    def walk(self, node, only_showing=True, depth=0):
        try:
            if only_showing and depth > 0 and not self.showing(node):
                return
            yield node
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is not None:
                    yield from self.walk(child, only_showing, depth + 1)
        except Exception:
            return

    def find(self, root, role, name=None, only_showing=True, description=None):
        for node in self.walk(root, only_showing):
            try:
                if node.getRole() != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if description is not None and description not in (node.description or ""):
                    continue
                return node
            except Exception:
                continue
        return None

    def find_all(self, root, role, only_showing=True):
        return [node for node in self.walk(root, only_showing) if node.getRole() == role]

    def control(self, key, root=None, seconds=20):
        role, name = CONTROLS[key]
        return self.wait_for(lambda: self.find(root or self.window, role, name), seconds,
                             'the control "%s" (%s "%s") shows' % (key, str(role), name))

    def menu_item(self, title, seconds=10, must=True):
        """A menu item of the window's menu bar by its title, its menu open or not."""
        def look():
            bar = self.find(self.window, pyatspi.ROLE_MENU_BAR)
            for node in self.walk(bar, only_showing=False):
                if node.name == title and node.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM):
                    return node
            return None
        try:
            return self.wait_for(look, seconds, 'the menu item "%s" exists' % title)
        except StepFailed:
            if must:
                raise
            return None

    def texts(self, root=None):
        """Every name and text a user can read under root."""
        found = []
        for node in self.walk(root or self.window):
            try:
                if node.name:
                    found.append(node.name)
                try:
                    text = node.queryText()
                    found.append(text.getText(0, text.characterCount))
                except NotImplementedError:
                    pass
            except Exception:
                continue
        return found

    def dialog(self, seconds=20, containing=None):
        """A window of the program other than the main one (an alert, a sheet, a panel)."""
        def look():
            for index in range(self.app.childCount):
                top = self.app.getChildAtIndex(index)
                if top is None or self.same(top, self.window) or not self.showing(top):
                    continue
                if containing is None or any(containing in text for text in self.texts(top)):
                    return top
            return None
        return self.wait_for(look, seconds, "a window%s shows" % ("" if containing is None else
                                                                   ' reading "%s"' % containing))

    @staticmethod
    def same(a, b):
        try:
            return a.path == b.path if hasattr(a, "path") else a == b
        except Exception:
            return False

    def chosen(self, combo):
        """A pop-up menu's chosen item: the selected item of its list (the program selects what it sets there)."""
        items = combo.getChildAtIndex(0)
        for index in range(items.childCount if items else 0):
            item = items.getChildAtIndex(index)
            if item is not None and item.getState().contains(pyatspi.STATE_SELECTED):
                return item.name
        try:  # chosen by the program, not in its list: the shown text
            text = combo.queryText()
            return text.getText(0, text.characterCount) or None
        except NotImplementedError:
            return None

    def dump(self, target):
        """The tree as AT-SPI reads it, for a failed step's record."""
        with open(target, "w", encoding="utf-8") as out:
            for index in range(self.app.childCount if self.app else 0):
                for node in self.walk(self.app.getChildAtIndex(index)):
                    try:
                        depth, parent = 0, node.parent
                        while parent is not None and depth < 40:
                            depth, parent = depth + 1, parent.parent
                        out.write("%s%s \"%s\" (%s) %s\n" % ("  " * depth, node.getRoleName(), node.name,
                                                              node.description, self.centre(node)))
                    except Exception:
                        continue
        return target

    def clip_items(self, at_least=1):
        """The clips as the user sees them (rows or tiles), top down and along each row; None while fewer show."""
        clips = self.find(self.window, *CONTROLS["clips"])
        if clips is None:
            return None
        # The items are the list's children: their insides stay unread, which costs a call each.
        children = [clips.getChildAtIndex(index) for index in range(clips.childCount)]
        found = [node for node in children if node is not None and node.getRole() == pyatspi.ROLE_LIST_ITEM and
                 node.name and self.showing(node)]
        found.sort(key=lambda node: tuple(reversed(node.queryComponent().getPosition(pyatspi.DESKTOP_COORDS))))
        return found if len(found) >= at_least else None

    def clip_names(self):
        return [item.name for item in self.clip_items(0) or []]

    # -- real input ------------------------------------------------------------------------------------------------
    @staticmethod
    def xdotool(*arguments):
        subprocess.run(["xdotool", *arguments], check=False, timeout=30, stdout=subprocess.DEVNULL)

    @staticmethod
    def centre(node):
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return x + w // 2, y + h // 2

    def click(self, node, button=1, repeat=1):
        x, y = self.centre(node)
        self.click_at(x, y, button, repeat)

    def click_at(self, x, y, button=1, repeat=1):
        # Without --sync: it waits for a motion, and a pointer already in place never moves. The server takes the
        # motion and the click in order anyway.
        self.xdotool("mousemove", str(x), str(y), "sleep", "0.1", "click", "--repeat", str(repeat), "--delay", "80",
                     str(button))

    def close_window(self, title, exact=True):
        """Asks the window of that title (or whose title holds it) to close, as a window manager's close button does (WM_DELETE_WINDOW):
        the display has no window manager."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title if exact else title], capture_output=True,
                               text=True, timeout=30).stdout.split()
        if not found:
            raise StepFailed('no window titled "%s" to close' % title)
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
        display = x11.XOpenDisplay(None)
        try:
            for window in found:
                event = ClientMessage(type=33, window=int(window), format=32,  # 33: ClientMessage
                                      message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
                event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
                x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def focus_main(self):
        """A click on the main window's batch progress text: with no window manager the keys go to the window the user
        last clicked, and a closed window leaves them nowhere."""
        status = next((node for node in self.walk(self.window) if node.getRole() == pyatspi.ROLE_LABEL and
                       node.name and node.name.startswith(("Conversion", "Converting", "Add clips"))), None)
        if status is None:
            raise StepFailed("the main window shows no status line")
        self.click(status)

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "20", text)

    def press(self, node):
        node.queryAction().doAction(0)

    # -- pictures --------------------------------------------------------------------------------------------------
    def screenshot(self, name):
        time.sleep(0.3)  # lets the server draw
        self.screens += 1
        target = os.path.join(self.artefacts, name + ".png")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1280x800", "-i",
                        os.environ["DISPLAY"], "-frames:v", "1", target], check=False, timeout=60,
                       stdin=subprocess.DEVNULL)
        return target


    def screen_pixels(self):
        """What the screen shows now, as frame_pixels gives a movie's picture."""
        result = subprocess.run(["ffmpeg", "-v", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                                 "1280x800", "-i", os.environ["DISPLAY"], "-frames:v", "1", "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        if len(result.stdout) != 1280 * 800 * 3:
            raise StepFailed("the screen could not be read: %s" % result.stderr.decode(errors="replace")[-500:])
        return 1280, 800, result.stdout

    def pixels_of(self, node, screen):
        """The pixels a control covers on a screen read by screen_pixels."""
        x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return region(screen, (x / screen[0], y / screen[1], w / screen[0], h / screen[1]))


# -- what outputs are, by ffprobe ----------------------------------------------------------------------------------
def ffprobe(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                            capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise StepFailed("ffprobe cannot read %s: %s" % (path, result.stderr.strip()))
    return json.loads(result.stdout)


def ffmpeg(*arguments):
    result = subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], capture_output=True, text=True, timeout=120,
                            stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise StepFailed("ffmpeg %s: %s" % (" ".join(arguments), result.stderr.strip()))


def frame_pixels(path, seconds):
    """One decoded picture of a movie at that time: (width, height, RGB bytes, three a pixel, row after row)."""
    info = stream_kinds(ffprobe(path), "video")[0]
    result = subprocess.run(["ffmpeg", "-v", "error", "-ss", str(seconds), "-i", path, "-frames:v", "1", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=60,
                            stdin=subprocess.DEVNULL)
    width, height = info["width"], info["height"]
    if result.returncode != 0 or len(result.stdout) != width * height * 3:
        raise StepFailed("ffmpeg cannot decode a picture of %s at %s s" % (path, seconds))
    return width, height, result.stdout


def region(picture, box):
    """The pixels of a picture inside a box given in fractions of it (x, y, width, height): a list of (r, g, b)."""
    width, height, data = picture
    left, top = int(box[0] * width), int(box[1] * height)
    right, bottom = int((box[0] + box[2]) * width), int((box[1] + box[3]) * height)
    return [tuple(data[(row * width + column) * 3:(row * width + column) * 3 + 3])
            for row in range(top, bottom) for column in range(left, right)]


def mean_difference(a, b):
    return sum(abs(x - y) for pa, pb in zip(a, b) for x, y in zip(pa, pb)) / (3 * max(1, len(a)))


def mean_level(pixels):
    return sum(sum(pixel) for pixel in pixels) / (3 * max(1, len(pixels)))


def read_settings(journey):
    settings = configparser.ConfigParser(interpolation=None, strict=False)
    settings.optionxform = str
    settings.read(journey.path("config", "Vellorin.ini"))
    return settings


# -- the card ------------------------------------------------------------------------------------------------------
# Two seconds: every clip the journey converts is decoded and encoded whole, and each pause mid-batch is pressed as
# soon as the batch starts or first writes, so no step needs a longer clip.
CLIP_SECONDS = 2
FRAME = (640, 360)


def make_card(journey):
    """CARD/ with a GoPro recording in two chapters, two good clips with two mono sound tracks each and timecode, one
    cut off half-way through its samples, and "broken.mov" of random bytes."""
    card = journey.path("media", "CARD")
    gopro = os.path.join(card, "DCIM", "100GOPRO")
    clips = os.path.join(card, "CLIPS")
    os.makedirs(gopro)
    os.makedirs(clips)
    picture = ["-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=25:duration=%d" % (FRAME[0], FRAME[1], CLIP_SECONDS)]
    sound = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % CLIP_SECONDS,
             "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=%d" % CLIP_SECONDS]
    # A002 was trimmed to its first half in the preview.
    for name, timecode, seconds in (("A001.mov", "01:00:00:00", CLIP_SECONDS),
                                    ("A002.mov", "02:00:00:00", CLIP_SECONDS / 2)):
        ffmpeg(*picture, *sound, "-map", "0", "-map", "1", "-map", "2", "-c:v", "mjpeg", "-q:v", "5",
               "-c:a", "pcm_s16le", "-timecode", timecode, "-t", str(CLIP_SECONDS), os.path.join(clips, name))
    # The cut clip opens (its index is whole, at the front) and its pictures stop half-way: the second half of its
    # samples is noise.
    cut = os.path.join(clips, "C001.mov")
    ffmpeg(*picture, *sound[:4], "-map", "0", "-map", "1", "-c:v", "mjpeg", "-q:v", "5", "-c:a", "pcm_s16le",
           "-movflags", "+faststart", "-timecode", "03:00:00:00", "-t", str(CLIP_SECONDS), cut)
    size = os.path.getsize(cut)
    with open(cut, "r+b") as movie:
        movie.seek(size // 2)
        movie.write(random.Random(7).randbytes(size - size // 2))
    for name in ("GOPR0001.MP4", "GP010001.MP4"):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=%dx%d:rate=25:duration=1" % FRAME, "-f", "lavfi", "-i",
               "sine=sample_rate=48000:duration=1", "-c:v", "mjpeg", "-q:v", "5", "-c:a", "aac", "-t", "1",
               os.path.join(gopro, name))
    with open(os.path.join(clips, "broken.mov"), "wb") as broken:
        broken.write(random.Random(77).randbytes(64 * 1024))
    return card


# The pictures the README shows, by the step's picture they are copied from.
README_PICTURES = {
    "03-clips-joined": "main-window-list.png",
    "03-thumbnails": "main-window-thumbnails.png",
    "04-overlay-editor": "overlay-editor.png",
    "07-preview-trimmed": "preview-window.png",
    "09-progress-paused": "progress-mid-batch.png",
    "06-preset-manager": "preset-manager.png",
    "05-metadata-window": "metadata-window.png",
    "08-general-pane": "preferences-general.png",
    "08-advanced-pane": "preferences-advanced.png",
    "04-feature-sheet": "feature-sheet.png",
    "09-toolbar-mid-batch": "main-window-toolbar.png",
}


def copy_readme_pictures(journey, folder):
    os.makedirs(folder, exist_ok=True)
    for source, target in README_PICTURES.items():
        picture = os.path.join(journey.artefacts, source + ".png")
        if os.path.exists(picture):
            shutil.copyfile(picture, os.path.join(folder, target))


# How long each whole output lasts: A002 is trimmed to its first half in the preview, the spanned clip is both parts.
EXPECTED_SECONDS = {"R20A001.mov": CLIP_SECONDS, "R20A002.mov": CLIP_SECONDS / 2, "R20GOPR0001.mov": 2}


# -- the steps -----------------------------------------------------------------------------------------------------
STEPS = []


def step(number, title):
    """A step of the journey under its number in the walk (see the developer notes); steps run in that order."""
    def register(function):
        STEPS.append((number, title, function))
        return function
    return register


@step(1, "empty profile: the window with its drop prompt")
def empty_window(journey):
    journey.start_program()
    journey.wait_for(lambda: "Drop clips or folders here" in journey.texts(), 30,
                     "the drop prompt reads")
    journey.screenshot("01-empty-window")


def drag_onto_window(journey, folder):
    """Drags the folder from another program (JourneyDragSource) and drops it in the middle of the main window."""
    x, y, w, h = journey.window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    helper = subprocess.Popen([journey.arguments.drag_source, "1100", "700", folder], stdout=subprocess.PIPE,
                              stderr=open(os.path.join(journey.artefacts, "drag-source.log"), "w"), text=True,
                              stdin=subprocess.DEVNULL)
    try:
        journey.check(helper.stdout.readline().strip() == "ready", "the card's drag source did not start")
        journey.wait_for(lambda: subprocess.run(["xdotool", "search", "--name", "^DragSource$"],
                                                capture_output=True).returncode == 0 or True, 5, "")
        time.sleep(1.0)
        journey.xdotool("mousemove", "--sync", "1180", "740", "mousedown", "1")
        time.sleep(0.5)
        for fraction in (0.1, 0.3, 0.6, 0.9, 1.0):
            tx = int(1180 + (x + w // 2 - 1180) * fraction)
            ty = int(740 + (y + h // 2 - 740) * fraction)
            journey.xdotool("mousemove", "--sync", str(tx), str(ty))
            time.sleep(0.15)
        time.sleep(0.3)
        journey.xdotool("mouseup", "1")
        answer = helper.stdout.readline().strip()
        journey.check(answer == "drop accepted", "the window did not accept the drop: " + answer)
        helper.wait(timeout=10)
    finally:
        if helper.poll() is None:
            helper.kill()
            helper.wait()


@step(2, "a card dragged onto the window")
def drag_card(journey):
    drag_onto_window(journey, make_card(journey))
    items = journey.wait_for(lambda: journey.clip_items(5), 60, "the card's five clips show")
    names = [item.name for item in items]
    print("clips: %s" % names, flush=True)
    journey.screenshot("02-card-dropped")
    journey.check(sum("GOPR0001" in name for name in names) == 1, "the spanned clip is not listed once: %s" % names)


def good_clips(journey):
    return [item for item in journey.clip_items(5) if item.name.startswith(("A001", "A002"))]


@step(3, "clip operations: flag, join and its undo, delete and its undo, the thumbnail view")
def clip_operations(journey):
    if journey.menu_item("Switch To List View", 0.5, must=False):
        journey.press(journey.menu_item("Switch To List View"))
        journey.wait_for(lambda: journey.menu_item("Switch To Thumbnail View", 1), 10, "the view switches to rows")
    before = journey.wait_for(lambda: journey.clip_names() if len(journey.clip_names()) == 5 else None, 10,
                              "the rows show the five clips")
    broken = next(item for item in journey.clip_items(5) if item.name == "broken")
    error = journey.wait_for(lambda: journey.find(broken, pyatspi.ROLE_TEXT, "Error"), 10, '"broken" shows an error')
    error_text = error.queryText().getText(0, -1)
    journey.check(error_text.strip(), '"broken.mov"\'s row shows no error')
    print('"broken.mov": %s' % error_text, flush=True)
    # A context menu is a pop-up, which AT-SPI does not list: its second item is "Toggle Flag".
    journey.click(good_clips(journey)[0], button=3)
    time.sleep(0.5)
    journey.key("Down", "Down", "Return")
    journey.wait_for(lambda: journey.find(good_clips(journey)[0], pyatspi.ROLE_CHECK_BOX, "Flag")
                     .getState().contains(pyatspi.STATE_CHECKED), 10, "the first clip's row shows its flag")
    a, b = good_clips(journey)[:2]
    journey.click(a)
    journey.xdotool("keydown", "ctrl")
    journey.click(b)
    journey.xdotool("keyup", "ctrl")
    journey.key("ctrl+j")
    journey.wait_for(lambda: len(journey.clip_names()) == len(before) - 1, 10, "Ctrl+J joins the two clips into one")
    journey.menu_item("Undo Joined Selected Clips")
    journey.screenshot("03-clips-joined")
    journey.key("ctrl+z")
    journey.wait_for(lambda: journey.clip_names() == before, 10, "Ctrl+Z splits the joined clip again")
    journey.click(good_clips(journey)[1])
    journey.key("Delete")
    journey.wait_for(lambda: len(journey.clip_names()) == len(before) - 1, 10, "Delete removes the clip's row")
    journey.key("ctrl+z")
    journey.wait_for(lambda: journey.clip_names() == before, 10, "Ctrl+Z puts the deleted clip back in its place")
    journey.press(journey.menu_item("Switch To Thumbnail View"))
    journey.wait_for(lambda: journey.menu_item("Switch To List View", 1), 10, "the view switches to thumbnails")
    journey.wait_for(lambda: journey.clip_names() == before, 10, "the thumbnails show the same clips")
    journey.wait_for(lambda: journey.find(good_clips(journey)[0], pyatspi.ROLE_IMAGE, "Flagged"), 10,
                     "the first clip's tile shows its flag")
    journey.screenshot("03-thumbnails")


@step(3.5, "a file cut off before its index, handed over: its reason in the information pane and the expanded row")
def cut_file_reason(journey):
    whole = journey.path("media", "CARD", "CLIPS", "A001.mov")
    cut = journey.path("media", "short.mov")
    with open(whole, "rb") as source, open(cut, "wb") as target:
        target.write(source.read(os.path.getsize(whole) // 2))  # its index is at the end: gone
    before = journey.clip_names()
    handing = subprocess.run([journey.program_path, cut], timeout=60, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(journey.artefacts, "program-handing-over-cut.log"), "w"))
    journey.check(handing.returncode == 0, "the start that hands the file over exited %d" % handing.returncode)

    def short_item():
        return next((item for item in journey.clip_items(len(before) + 1) or [] if item.name == "short"), None)

    def shows_reason(root):
        # The error and, after it, the reader's reason, which names the file; the bare error names none.
        field = journey.find(root, pyatspi.ROLE_TEXT, "Error")
        text = field.queryText().getText(0, -1) if field is not None else ""
        return ("Could not open movie file. " in text and "short.mov" in text) and text

    item = journey.wait_for(short_item, 30, 'the handed-over "short.mov" shows among the clips')
    journey.wait_for(lambda: journey.find(item, pyatspi.ROLE_PUSH_BUTTON, "Show Info for short"), 30,
                     'its tile offers "Show Info for short"')
    journey.click(journey.find(short_item(), pyatspi.ROLE_PUSH_BUTTON, "Show Info for short"))
    text = journey.wait_for(lambda: shows_reason(journey.window), 30,
                            "the information pane reads the error with its reason")
    print("  information pane: %s" % text, flush=True)
    time.sleep(1.0)  # the pane's player is opened meanwhile and fails: the reason must outlive that
    journey.check(shows_reason(journey.window), "the information pane lost the reason once its player failed")
    journey.screenshot("03-cut-file-information-pane")
    journey.click(journey.wait_for(
        lambda: journey.find(journey.window, pyatspi.ROLE_PUSH_BUTTON, "Hide Info for short"), 10,
        'the information pane offers "Hide Info for short"'))

    journey.press(journey.menu_item("Switch To List View"))
    journey.wait_for(lambda: journey.menu_item("Switch To Thumbnail View", 1), 10, "the view switches to rows")
    row = journey.wait_for(short_item, 10, 'the row of "short"')
    journey.click(journey.wait_for(lambda: journey.find(row, pyatspi.ROLE_PUSH_BUTTON, "Expand"), 10,
                                   'the row of "short" offers "Expand"'))
    journey.wait_for(lambda: journey.find(short_item(), pyatspi.ROLE_PUSH_BUTTON, "Collapse"), 10,
                     "the row expands")
    time.sleep(1.0)  # the expanded row's player is opened meanwhile and fails
    text = journey.wait_for(lambda: shows_reason(short_item()), 10, "the expanded row reads the error with its reason")
    print("  expanded row: %s" % text, flush=True)
    journey.screenshot("03-cut-file-expanded-row")
    journey.click(journey.find(short_item(), pyatspi.ROLE_PUSH_BUTTON, "Collapse"))
    # The list as the steps after this one know it.
    journey.click(short_item())
    journey.key("Delete")
    journey.wait_for(lambda: journey.clip_names() and "short" not in journey.clip_names(), 10,
                     "Delete removes the handed-over clip")
    journey.press(journey.menu_item("Switch To Thumbnail View"))
    journey.wait_for(lambda: journey.menu_item("Switch To List View", 1), 10, "the view switches to thumbnails")


def trace_calls(journey):
    """With VELLORIN_JOURNEY_TRACE set, each call of the journey's helpers says how long it took."""
    for name in ("wait_for", "click", "key", "xdotool", "screenshot", "menu_item", "press", "find", "clip_items"):
        method = getattr(journey, name)

        def timed(*arguments, _method=method, _name=name, **options):
            begun = time.time()
            try:
                return _method(*arguments, **options)
            finally:
                print("    %s %.2f s %s" % (_name, time.time() - begun, str(arguments)[:60]), flush=True)
        setattr(journey, name, timed)


# Where the overlay's box is put, as fractions of the frame: made at a right click on the canvas, then dragged.
OVERLAY_CLICKED = (0.1, 0.15)
OVERLAY_DRAGGED_BY = (0.25, 0.35)
OVERLAY_SIZE = (0.2, 0.1)  # a new text item's


@step(4, "overlays: the feature sheet's Overlays, the editor, a new text item holding the Reel token, dragged")
def overlays(journey):
    journey.click(journey.control("add options"))
    sheet = journey.dialog(10, containing="Video Overlays")
    journey.click(journey.wait_for(lambda: journey.find(sheet, pyatspi.ROLE_CHECK_BOX, "Video Overlays"), 10,
                                   'the feature sheet offers "Video Overlays"'))
    journey.screenshot("04-feature-sheet")
    journey.click(journey.find(sheet, pyatspi.ROLE_PUSH_BUTTON, "Done"))
    journey.wait_for(lambda: not journey.showing(sheet), 10, "the feature sheet closes")
    journey.click(journey.control("open overlay editor"))
    editor = journey.dialog(20, containing="Overlay Canvas")
    canvas = journey.wait_for(lambda: journey.find(editor, *CONTROLS["overlay canvas"]), 10,
                              "the overlay editor shows its canvas")
    x, y, w, h = canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def at(fx, fy):
        return int(x + w * fx), int(y + h * fy)
    # The context menu is a pop-up, which AT-SPI does not list: its first item is "New Text Item", whose box
    # has its top-left corner at the click.
    journey.click_at(*at(*OVERLAY_CLICKED), button=3)
    time.sleep(0.5)
    journey.key("Down", "Return")
    centre = (OVERLAY_CLICKED[0] + OVERLAY_SIZE[0] / 2, OVERLAY_CLICKED[1] + OVERLAY_SIZE[1] / 2)
    time.sleep(0.3)
    # A double click edits the item's text in place, all of it selected: the Reel token typed over it.
    journey.click_at(*at(*centre), repeat=2)
    # Its text is not offered to readers: the outputs' pictures (step 9) show what it holds.
    field = journey.wait_for(lambda: journey.find(editor, pyatspi.ROLE_TEXT, "Overlay Text"), 10,
                             "the new text item opens for editing")
    journey.type_text("{{Reel}}")
    journey.key("Return")
    journey.wait_for(lambda: not journey.showing(field), 10, "the in-place editing ends")
    journey.screenshot("04-overlay-added")
    # Dragged by its middle, away from its corner handles, in small steps as a hand moves.
    sx, sy = at(*centre)
    tx, ty = at(centre[0] + OVERLAY_DRAGGED_BY[0], centre[1] + OVERLAY_DRAGGED_BY[1])
    # Without --sync: the pointer is there already, after the double click, and would wait for a motion.
    journey.xdotool("mousemove", str(sx), str(sy), "sleep", "0.1", "mousedown", "1")
    time.sleep(0.2)
    for fraction in (0.1, 0.3, 0.6, 0.9, 1.0):
        journey.xdotool("mousemove", "--sync", str(int(sx + (tx - sx) * fraction)), str(int(sy + (ty - sy) * fraction)))
        time.sleep(0.1)
    journey.xdotool("mouseup", "1")
    journey.screenshot("04-overlay-editor")
    journey.close_window("Overlay Editor")
    journey.wait_for(lambda: not journey.showing(editor), 10, "the overlay editor closes")


def add_metadata(journey, category, key, value, picture):
    """The add-metadata sheet: the key picked by its category, the value typed, Add."""
    sheet = journey.dialog(10, containing="Metadata Key")
    journey.wait_for(lambda: journey.find(sheet, pyatspi.ROLE_COMBO_BOX, "Category"), 10,
                     'the sheet shows its "Category" pop-up menu')
    choose(journey, journey.find(sheet, pyatspi.ROLE_COMBO_BOX, "Category"), category)
    choose(journey, journey.find(sheet, pyatspi.ROLE_COMBO_BOX, "Metadata Key"), key)
    journey.click(journey.find(sheet, pyatspi.ROLE_TEXT, "Value"))
    journey.type_text(value)
    journey.screenshot(picture)
    journey.click(journey.find(sheet, pyatspi.ROLE_PUSH_BUTTON, "Add"))
    journey.wait_for(lambda: not journey.showing(sheet), 10, "the add-metadata sheet closes")


@step(5, "metadata: \"Reel\" \"R20\" for all clips through the Clip menu; \"Scene\" \"S1\" in the first clip's window")
def metadata(journey):
    journey.press(journey.menu_item("Add Metadata to All Clips..."))
    add_metadata(journey, "Timecode", "Reel", "R20", "05-metadata-for-all")
    journey.menu_item("Undo Add Metadata")
    journey.click(good_clips(journey)[0])
    journey.press(journey.menu_item("Metadata"))
    window = journey.dialog(20, containing="Add Metadata")
    journey.click(journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_PUSH_BUTTON, "Add Metadata"), 10,
                                   'the metadata window offers "Add Metadata"'))
    add_metadata(journey, "Production", "Scene", "S1", "05-metadata-add-sheet")
    journey.wait_for(lambda: "S1" in journey.texts(window), 10, 'the metadata window lists "S1"')
    journey.check("R20" in journey.texts(window), 'the metadata window does not list the reel "R20"')
    journey.screenshot("05-metadata-window")
    # The Reel row's tag dragged into the File Name field, before its "Source Name" token.
    # The tag sits inside the row's key cell, at its right end, where readers do not reach it.
    cell = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_TABLE_CELL, "Reel"), 10,
                            'the metadata window shows the "Reel" row')
    cx, cy, cw, ch = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    field = journey.find(journey.window, pyatspi.ROLE_TEXT, "File Name")
    sx, sy = cx + cw - 12, cy + ch // 2
    fx, fy, fw, fh = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    tx, ty = fx + 2, fy + fh // 2
    journey.xdotool("mousemove", "--sync", str(sx), str(sy), "mousedown", "1")
    time.sleep(0.3)
    for fraction in (0.05, 0.2, 0.5, 0.8, 1.0):
        journey.xdotool("mousemove", "--sync", str(int(sx + (tx - sx) * fraction)), str(int(sy + (ty - sy) * fraction)))
        time.sleep(0.15)
    time.sleep(0.3)
    journey.xdotool("mouseup", "1")
    # The field's tokens are not text to readers: the outputs' names (step 9) show where the tag landed.
    journey.screenshot("05-tag-dropped")
    journey.close_window("A001", exact=False)
    journey.wait_for(lambda: not journey.showing(window), 10, "the metadata window closes")


def user_presets(journey):
    """The user's presets on disk: {file name: the preset's JSON}."""
    folder = journey.path("data", "Vellorin")
    found = {}
    for name in outputs(folder):
        if name.endswith(".vlpreset"):
            try:
                with open(os.path.join(folder, name), encoding="utf-8") as preset:
                    found[name] = json.load(preset)
            except (OSError, ValueError):
                continue
    return found


def presets_named(journey, name):
    return [preset for preset in user_presets(journey).values() if preset.get("presetName") == name]


@step(6, "presets: Proxy saved as \"Journey\"; the manager imports a preset file")
def presets(journey):
    choose(journey, journey.control("video"), "Apple ProRes 422 (Proxy)")
    journey.click(journey.control("save preset"))
    sheet = journey.dialog(10, containing="Save the current settings as a preset named:")
    field = journey.wait_for(lambda: journey.find(sheet, pyatspi.ROLE_TEXT, "Preset Name"), 10,
                             'the sheet shows its "Preset Name" field')
    journey.click(field)
    journey.key("ctrl+a")
    journey.type_text("Journey")
    journey.screenshot("06-save-preset")
    journey.click(journey.find(sheet, pyatspi.ROLE_PUSH_BUTTON, "Save"))
    journey.wait_for(lambda: not journey.showing(sheet), 10, "the save sheet closes")
    saved = journey.wait_for(lambda: presets_named(journey, "Journey"), 10,
                             'a preset file named "Journey" is in the user folder (it holds %s)' %
                             sorted(user_presets(journey)))
    codec = saved[0].get("videosettings", {}).get("videocodec", 0)  # a four-character code, as a number
    journey.check(isinstance(codec, int) and codec.to_bytes(4, "big") == b"apco",
                  "the preset \"Journey\" does not hold 'apco': %s" % saved[0])
    # Set by the program, not by a pick from its list, the chosen item is still the one readers hear.
    preset = journey.control("preset")
    journey.wait_for(lambda: journey.chosen(preset) == "Journey", 10,
                     'the Preset pop-up menu shows "Journey" (it shows "%s")' % journey.chosen(preset))

    # A preset file from elsewhere, imported through the manager: copied into the user folder and listed.
    offered = journey.path("media", "Offered.vlpreset")
    with open(offered, "w", encoding="utf-8") as preset:
        json.dump({"UUID": "0FFE7ED0-77", "presetName": "Offered",
                   "videosettings": {"videocodec": int.from_bytes(b"apch", "big")}}, preset)
    journey.click(journey.control("manage presets"))
    manager = journey.dialog(10, containing="Import Presets")
    journey.click(journey.wait_for(lambda: journey.find(manager, pyatspi.ROLE_PUSH_BUTTON, "Import Presets"), 10,
                                   'the manager offers "Import Presets"'))
    time.sleep(1.0)  # the file panel opens with its name field focused
    journey.type_text(offered)
    journey.key("Return")
    journey.wait_for(lambda: presets_named(journey, "Offered"), 10, "the imported preset is copied into the user folder")
    journey.check(os.path.exists(offered), "the import moved the offered file instead of copying it")
    journey.wait_for(lambda: any("Offered" in text for text in journey.texts(manager)), 10,
                     "the manager lists the imported preset")
    journey.screenshot("06-preset-manager")
    journey.click(journey.wait_for(lambda: journey.find(manager, pyatspi.ROLE_PUSH_BUTTON, "Done"), 10,
                                   'the manager offers "Done"'))
    journey.wait_for(lambda: not journey.showing(manager), 10, "the manager closes")



@step(7, "preview: a double click on the second clip's tile, the out handle dragged to half, closed")
def preview(journey):
    journey.click(good_clips(journey)[1], repeat=2)
    window = journey.dialog(20, containing="Play head")
    head = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_SLIDER, "Play head") or
                            journey.find(window, pyatspi.ROLE_FILLER, "Play head") or
                            next((node for node in journey.walk(window) if node.name == "Play head"), None), 10,
                            "the preview shows its play head")
    x, y, w, h = head.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    time.sleep(1.0)  # the player opens the movie
    # The out handle sits at the time line's end, 8 pixels in from the play head's right edge.
    journey.xdotool("mousemove", str(x + w - 8), str(y + h // 2), "sleep", "0.2", "mousedown", "1")
    for step_x in (x + w - 40, x + w * 3 // 4, x + w // 2):
        journey.xdotool("mousemove", str(step_x), str(y + h // 2), "sleep", "0.1")
    journey.xdotool("mouseup", "1")
    journey.screenshot("07-preview-trimmed")
    journey.close_window("A002", exact=False)  # the window is titled by its clip
    journey.wait_for(lambda: not journey.showing(window), 10, "the preview closes")


def pane_window(journey, title):
    """The Settings window, showing the pane of that toolbar title."""
    window = journey.dialog(10, containing=title)
    journey.click(journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_CHECK_BOX, title), 10,
                                   'the Settings window has a "%s" button' % title))
    return window


def choose(journey, combo, item):
    """Picks a pop-up menu's item as a user does: a click opens it, typing finds the item, Return takes it."""
    journey.click(combo)
    time.sleep(0.4)
    journey.type_text(item)
    journey.key("Return")
    journey.wait_for(lambda: journey.chosen(combo) == item, 10, 'the pop-up menu "%s" shows "%s" (it shows "%s")' %
                     (combo.name, item, journey.chosen(combo)))


@step(8, "preferences: 16bit, ALE files, advanced settings with the source's audio track count")
def preferences(journey):
    journey.focus_main()
    journey.key("ctrl+comma")
    window = pane_window(journey, "General")
    bits = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_COMBO_BOX, "Audio Bit Depth"), 10,
                            'the General pane shows "Audio Bit Depth"')
    choose(journey, bits, "16bit")
    journey.click(journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_CHECK_BOX, "Write ALE files"), 10,
                                   'the General pane shows "Write ALE files"'))
    journey.screenshot("08-general-pane")
    pane_window(journey, "Advanced")
    journey.click(journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_CHECK_BOX, "Enable Advanced Settings"), 10,
                                   'the Advanced pane shows "Enable Advanced Settings"'))
    maintain = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_CHECK_BOX,
                                                     "Maintain source audio track count"), 10,
                                'the Advanced pane shows "Maintain source audio track count"')
    journey.wait_for(lambda: maintain.getState().contains(pyatspi.STATE_ENABLED), 10,
                     "the expert settings are enabled by the switch")
    journey.click(maintain)
    journey.screenshot("08-advanced-pane")
    expected = {"audioBitDepth": "16", "writeALEFiles": "true", "enableAdvancedSettings": "true",
                "disableAudioConsolidation": "true"}

    def stored():
        settings = read_settings(journey)
        values = {key: value for section in settings.sections() for key, value in settings[section].items()}
        values.update(settings.defaults())
        return {key: values.get(key) for key in expected}
    journey.wait_for(lambda: stored() == expected, 10, "Vellorin.ini holds %s (it holds %s)" % (expected, stored()))
    journey.close_window("Settings")
    journey.wait_for(lambda: not journey.showing(window), 10, "the Settings window closes")


def outputs(folder):
    return sorted(name for name in os.listdir(folder)) if os.path.isdir(folder) else []


def working_files(folder):
    """The files conversions are writing: hidden under their working names until they end."""
    return {name for name in outputs(folder) if name.startswith(".") and name.endswith(".tmp")}


def folder_bytes(folder):
    return sum(os.path.getsize(os.path.join(folder, name)) for name in outputs(folder))


def status_line(journey):
    """The batch progress text in the toolbar's middle, as the window reads it out."""
    found = [node.name for node in journey.walk(journey.window) if node.getRole() == pyatspi.ROLE_LABEL and
             node.name and node.name.startswith(("Conversion", "Converting", "Add clips", "Paused"))]
    return found[0] if found else ""


def confirming_first(journey, dialog, confirm):
    """Every confirmation shows its buttons in one order: the confirming action left of "Cancel"."""
    def left_edge(name):
        button = journey.wait_for(lambda: journey.find(dialog, pyatspi.ROLE_PUSH_BUTTON, name), 10,
                                  'the confirmation offers "%s"' % name)
        return button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)[0]
    confirming, cancel = left_edge(confirm), left_edge("Cancel")
    journey.check(confirming < cancel, '"%s" is not left of "Cancel" (%d, %d)' % (confirm, confirming, cancel))


def answer_sheet(journey, text, button):
    sheet = journey.dialog(30, containing=text)
    confirming_first(journey, sheet, "Continue")
    journey.screenshot("sheet-" + button.lower())
    journey.click(journey.wait_for(lambda: journey.find(sheet, pyatspi.ROLE_PUSH_BUTTON, button), 10,
                                   'the sheet reading "%s" offers "%s"' % (text, button)))
    journey.wait_for(lambda: not journey.showing(sheet), 10, 'the sheet reading "%s" closes' % text)


def stream_kinds(info, kind):
    return [stream for stream in info["streams"] if stream["codec_type"] == kind]


def ale_rows(path):
    """An ALE file's data rows, each by its column headings."""
    with open(path, encoding="utf-8") as ale:
        lines = ale.read().split("\n")
    columns = lines[lines.index("Column") + 1].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[lines.index("Data") + 1:] if line.strip()]


def toolbar_mid_batch(journey):
    """The toolbar's centred item while the batch converts: its text says so and its bar shows what is done."""
    item = journey.wait_for(lambda: journey.find(journey.window, pyatspi.ROLE_FILLER, "Batch Progress") or
                            journey.find(journey.window, pyatspi.ROLE_PANEL, "Batch Progress"), 10,
                            'the toolbar shows its centred item "Batch Progress"')
    bar = journey.wait_for(lambda: journey.find(item, pyatspi.ROLE_PROGRESS_BAR, "Overall Progress"), 10,
                           'the centred item holds the bar "Overall Progress"')

    def converting_with_progress():
        texts = [node.name for node in journey.walk(item) if node.getRole() == pyatspi.ROLE_LABEL and node.name]
        done = bar.queryValue().currentValue
        return ("Converting files" in texts and 0 < done < 1) and (texts, done)
    texts, done = journey.wait_for(converting_with_progress, 60,
                                   'the centred item reads "Converting files" over a bar partly done')
    print("  toolbar: %s, %.0f %% done" % (texts, done * 100), flush=True)
    journey.screenshot("09-toolbar-mid-batch")


@step(9, "Convert All: the problems sheet, pause and resume, the outputs")
def convert_all(journey):
    video = journey.control("video")
    if journey.chosen(video) != "Apple ProRes 422 (Proxy)":
        choose(journey, video, "Apple ProRes 422 (Proxy)")
    destination = journey.path("home", "Videos", "Vellorin")
    journey.click(journey.control("convert all"))
    answer_sheet(journey, "\u26a0\ufe0fSource file could not be loaded and will be ignored.", "Continue")
    started = time.time()
    journey.press(journey.menu_item("Pause Conversions"))
    journey.wait_for(lambda: journey.menu_item("Resume Conversions", 1).getState().contains(pyatspi.STATE_ENABLED), 10,
                     'Conversions offers "Resume" once paused')
    journey.click(journey.control("progress tab"))
    held = folder_bytes(destination)
    time.sleep(1.0)
    journey.check(folder_bytes(destination) == held, "the outputs grow while the conversions are paused")
    journey.screenshot("09-progress-paused")
    journey.press(journey.menu_item("Resume Conversions"))
    toolbar_mid_batch(journey)
    journey.wait_for(lambda: status_line(journey).startswith("Conversion finished"), 120, "the batch ends")
    print("  the batch took %.1f s" % (time.time() - started), flush=True)
    status = status_line(journey)
    journey.check(status == "Conversion finished: 1 failed, 0 cancelled.", "the status line reads " + status)
    journey.screenshot("09-progress-finished")
    # The cut clip's row reads its error in the fatal colour (its bar too); the whole clips' rows show none of it.
    screen = journey.screen_pixels()
    rows = journey.find_all(journey.control("conversions"), pyatspi.ROLE_LIST_ITEM)
    fatal = {row.name: sum(1 for pixel in journey.pixels_of(row, screen) if near(pixel, FATAL_COLOUR))
             for row in rows}
    print("  fatal-coloured pixels by row: %s" % fatal, flush=True)
    cut = [name for name in fatal if name.startswith("R20C001")]
    journey.check(cut and all(fatal[name] >= 20 for name in cut), "the cut clip's row is not in the fatal colour")
    journey.check(all(count == 0 for name, count in fatal.items() if name not in cut),
                  "a row of a whole clip shows the fatal colour: %s" % fatal)
    notices = journey.wait_for(lambda: open(journey.path("notifications.jsonl")).read(), 10,
                               "a desktop notice is recorded")
    journey.check('"Conversions Finished"' in notices, "the recorded notices: " + notices)
    made = outputs(destination)
    print("outputs: %s" % made, flush=True)
    for name in ("R20A001.mov", "R20A002.mov", "R20GOPR0001.mov", "R20C001 (partial).mov"):
        journey.check(name in made, "%s is missing among the outputs %s" % (name, made))
    journey.check("R20C001.mov" not in made, "the cut clip has an output under its final name: %s" % made)
    journey.check(not any(name.startswith("broken") for name in made), '"broken.mov" left an output: %s' % made)
    # A002 was trimmed to its first half in the preview.
    for name, timecode, seconds in (("R20A001.mov", "01:00:00:00", CLIP_SECONDS),
                                    ("R20A002.mov", "02:00:00:00", CLIP_SECONDS / 2)):
        info = ffprobe(os.path.join(destination, name))
        pictures, sounds = stream_kinds(info, "video"), stream_kinds(info, "audio")
        journey.check(pictures and pictures[0]["codec_tag_string"] == "apco" and
                      (pictures[0]["width"], pictures[0]["height"]) == FRAME,
                      "%s: not ProRes 422 Proxy at %dx%d: %s" % (name, *FRAME, pictures))
        journey.check([stream["codec_name"] for stream in sounds] == ["pcm_s16le", "pcm_s16le"],
                      "%s: not two 16-bit sound tracks: %s" % (name, [stream["codec_name"] for stream in sounds]))
        tags = [stream.get("tags", {}).get("timecode") for stream in info["streams"]]
        journey.check(timecode in tags, "%s: no timecode %s: %s" % (name, timecode, tags))
        journey.check(abs(float(info["format"]["duration"]) - seconds) < 0.25,
                      "%s lasts %s s, not %.1f s" % (name, info["format"]["duration"], seconds))
    spanned = float(ffprobe(os.path.join(destination, "R20GOPR0001.mov"))["format"]["duration"])
    journey.check(abs(spanned - 2) < 0.1, "the spanned clip lasts %.2f s, not both parts' 2 s" % spanned)
    ale = [name for name in made if name.endswith(".ale")]
    journey.check(len(ale) == 1, "not one ALE file among %s" % made)
    rows = ale_rows(os.path.join(destination, ale[0]))
    journey.check(sorted(row["Name"] for row in rows) == ["R20A001", "R20A002", "R20C001 (partial)", "R20GOPR0001"] and
                  all(row["Reel"] == "R20" for row in rows), "the ALE file's names and reels: %s" %
                  [(row.get("Name"), row.get("Reel")) for row in rows])
    scenes = {row["Name"]: row["Scene"] for row in rows}
    journey.check(scenes == {"R20A001": "S1", "R20A002": "", "R20C001 (partial)": "", "R20GOPR0001": ""},
                  "the ALE file's scenes: %s" % scenes)
    # The overlay's box, black, lies where it was dragged: there the picture is the box's; where the box was made
    # before the drag, the picture is the source's.
    dragged = (OVERLAY_CLICKED[0] + OVERLAY_DRAGGED_BY[0], OVERLAY_CLICKED[1] + OVERLAY_DRAGGED_BY[1])
    # The box's right half, clear of its text; the middle of where it was made.
    inside = (dragged[0] + OVERLAY_SIZE[0] * 0.55, dragged[1] + OVERLAY_SIZE[1] * 0.2,
              OVERLAY_SIZE[0] * 0.4, OVERLAY_SIZE[1] * 0.6)
    before = (OVERLAY_CLICKED[0] + OVERLAY_SIZE[0] * 0.1, OVERLAY_CLICKED[1] + OVERLAY_SIZE[1] * 0.2,
              OVERLAY_SIZE[0] * 0.8, OVERLAY_SIZE[1] * 0.6)
    output = frame_pixels(os.path.join(destination, "R20A001.mov"), 1)
    source = frame_pixels(journey.path("media", "CARD", "CLIPS", "A001.mov"), 1)
    levels = (mean_level(region(output, inside)), mean_level(region(source, inside)))
    moved = mean_difference(region(output, before), region(source, before))
    print("  overlay probe: box %.1f (source %.1f), where it was made %.1f off the source" % (*levels, moved),
          flush=True)
    journey.check(levels[0] < 16 and levels[1] > 40, "no black box where the overlay was dragged: %.1f, source %.1f"
                  % levels)
    journey.check(moved < 12, "the picture differs from the source where the overlay was before the drag: %.1f" %
                  moved)
    journey.click(journey.control("settings tab"))


FATAL_COLOUR = (0xE5, 0x48, 0x4D)  # the style sheet's "fatalColor"


def near(pixel, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def modification_times(folder):
    return {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in outputs(folder)}


@step(10, "Convert All again into the same folder: the overwrite warning, Cancel")
def convert_again_cancelled(journey):
    destination = journey.path("home", "Videos", "Vellorin")
    before = modification_times(destination)
    journey.click(journey.control("progress tab"))
    rows = len(journey.find_all(journey.control("conversions"), pyatspi.ROLE_LIST_ITEM))
    journey.click(journey.control("settings tab"))
    journey.click(journey.control("convert all"))
    answer_sheet(journey, "\u26a0\ufe0fDestination file will be overwritten.", "Cancel")
    journey.wait_for(lambda: journey.find(journey.window, *CONTROLS["convert all"]), 10,
                     "the Settings tab is shown again")
    journey.click(journey.control("progress tab"))
    now = len(journey.find_all(journey.control("conversions"), pyatspi.ROLE_LIST_ITEM))
    journey.check(now == rows, "the progress list had %d rows and has %d" % (rows, now))
    journey.click(journey.control("settings tab"))
    journey.check(modification_times(destination) == before, "the cancelled batch touched the outputs")


def progress_rows(journey):
    """Each row of the progress list: (file name, what its end reads: its state or its error)."""
    rows = journey.find_all(journey.control("conversions"), pyatspi.ROLE_LIST_ITEM)
    return [(row.name, row.description) for row in rows]


def choose_folder(journey, folder):
    """The destination's folder panel: the folder's path typed, then taken."""
    journey.click(journey.control("destination"))
    panel = journey.dialog(20)
    journey.type_text(folder)
    journey.key("Return")
    time.sleep(0.5)
    if journey.showing(panel):
        journey.key("Return")
    journey.wait_for(lambda: not journey.showing(panel), 10, "the folder panel takes the folder")
    field = journey.find(journey.window, pyatspi.ROLE_TEXT, "Destination")
    journey.wait_for(lambda: os.path.basename(folder) in field.queryText().getText(0, -1), 10,
                     "the destination field shows " + folder)


@step(11, "a new destination through the folder panel, Convert All, Cancel mid-way")
def cancel_mid_way(journey):
    destination = journey.path("out", "second")
    os.makedirs(destination)
    choose_folder(journey, destination)
    # Found before the batch starts, so that the pause follows the first write at once.
    pause = journey.menu_item("Pause Conversions")
    journey.click(journey.control("convert all"))
    answer_sheet(journey, "\u26a0\ufe0fSource file could not be loaded and will be ignored.", "Continue")
    journey.wait_for(lambda: working_files(destination), 30, "the conversions write")
    # Held first, so that none ends before the cancel, however fast the machine.
    journey.press(pause)
    journey.press(journey.menu_item("Cancel Conversions"))
    journey.wait_for(lambda: status_line(journey).startswith("Conversion finished"), 60, "the batch ends")
    journey.click(journey.control("progress tab"))
    rows = journey.wait_for(lambda: (lambda found: found[-4:] if len(found) == 8 else None)(progress_rows(journey)),
                            10, "the progress list shows both batches' four rows")
    journey.screenshot("11-cancelled")
    # A short conversion may end before the pause reaches it: it is whole; every other row is cancelled.
    ended = [name for name, state in rows if state == "" and name != "R20C001.mov"]
    journey.check(all(state == "User Cancelled" for name, state in rows if name not in ended) and
                  len(ended) < len(rows) - 1, "the rows are not cancelled: %s" % rows)
    made = outputs(destination)
    print("outputs: %s" % made, flush=True)
    journey.check(made and all(" (partial)" in name or name in ended for name in made if name.endswith(".mov")),
                  "not only partial files after the cancel: %s" % made)
    for name in ended:
        seconds = float(ffprobe(os.path.join(destination, name))["format"]["duration"])
        journey.check(abs(seconds - EXPECTED_SECONDS.get(name, -1)) < 0.25,
                      "%s, ended before the cancel, lasts %.2f s" % (name, seconds))
    journey.click(journey.control("settings tab"))


@step(12, "Convert All again, Ctrl+Q mid-batch, Close Vellorin")
def quit_mid_batch(journey):
    destination = journey.path("out", "second")
    before = set(outputs(destination))
    # Found before the batch starts, so that the pause follows the first write at once.
    pause = journey.menu_item("Pause Conversions")
    journey.click(journey.control("convert all"))
    answer_sheet(journey, "\u26a0\ufe0fSource file could not be loaded and will be ignored.", "Continue")
    journey.wait_for(lambda: working_files(destination), 30, "the conversions write")
    # Held first, so that the quit cuts conversions short however fast the machine (these clips last seconds).
    journey.press(pause)
    # What still converts once the pause holds is what the quit cuts short: a conversion in its last
    # frames may end meanwhile, so the set is read once it stays the same.
    held = None
    for _ in range(50):
        now = working_files(destination)
        if now == held:
            break
        held = now
        time.sleep(0.5)
    cut_short = sorted({name.split(".")[1] for name in held})
    print("  converting at the quit: %s" % cut_short, flush=True)
    begun = time.time()
    journey.focus_main()
    journey.key("ctrl+q")
    alert = journey.dialog(10, containing="Paused Conversions")
    confirming_first(journey, alert, "Close Vellorin")
    journey.click(journey.wait_for(lambda: journey.find(alert, pyatspi.ROLE_PUSH_BUTTON, "Close Vellorin"), 10,
                                   'the alert offers "Close Vellorin"'))
    print("  %.1f s from Ctrl+Q to Close Vellorin" % (time.time() - begun), flush=True)
    begun = time.time()
    try:
        code = journey.process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        raise StepFailed("the program still runs 10 s after \"Close Vellorin\"")
    took = time.time() - begun
    journey.check(code == 0, "the program exited %d" % code)
    journey.check(took <= 5.5, "the program took %.1f s to exit" % took)
    made = [name for name in outputs(destination) if name not in before]
    print("outputs: %s, exit after %.1f s" % (made, took), flush=True)
    journey.check(not working_files(destination), "working files were left behind: %s" % made)
    # What was still converting at the quit is kept as partial; what had ended before it is whole.
    for stem in cut_short:
        journey.check(any(name.startswith(stem + " (partial)") for name in made),
                      "%s, cut short by the quit, left no partial file: %s" % (stem, made))
    whole = [name for name in made if name.endswith(".mov") and " (partial)" not in name]
    journey.check(len(whole) < len(EXPECTED_SECONDS), "every conversion ended before the quit: %s" % made)
    for name in whole:
        seconds = float(ffprobe(os.path.join(destination, name))["format"]["duration"])
        journey.check(abs(seconds - EXPECTED_SECONDS.get(name, -1)) < 0.25,
                      "%s, under its final name, lasts %.2f s" % (name, seconds))


@step(13, "a new start: what was stored comes back; a second start hands over a clip and an address")
def new_start(journey):
    journey.start_program(log_name="program-second-run.log")
    journey.wait_for(lambda: "Drop clips or folders here" in journey.texts(), 30, "the empty list's drop prompt reads")
    journey.check(not journey.clip_names(), "the list is not empty: %s" % journey.clip_names())
    journey.menu_item("Switch To List View")  # the thumbnails are back
    field = journey.find(journey.window, pyatspi.ROLE_TEXT, "Destination")
    shown = field.queryText().getText(0, -1)
    journey.check(shown.rstrip("/").endswith("out/second"), "the destination field shows %s" % shown)
    preset = journey.control("preset")
    journey.wait_for(lambda: journey.chosen(preset) == "Journey", 10,
                     'the Preset pop-up menu shows "Journey" (it shows "%s")' % journey.chosen(preset))
    journey.screenshot("13-new-start")
    journey.key("ctrl+comma")
    window = pane_window(journey, "General")
    bits = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_COMBO_BOX, "Audio Bit Depth"), 10,
                            'the General pane shows "Audio Bit Depth"')
    journey.check(journey.chosen(bits) == "16bit", "Audio Bit Depth shows %s" % journey.chosen(bits))
    ale = journey.find(window, pyatspi.ROLE_CHECK_BOX, "Write ALE files")
    journey.check(ale.getState().contains(pyatspi.STATE_CHECKED), '"Write ALE files" is off')
    pane_window(journey, "Advanced")
    maintain = journey.wait_for(lambda: journey.find(window, pyatspi.ROLE_CHECK_BOX,
                                                     "Maintain source audio track count"), 10,
                                'the Advanced pane shows "Maintain source audio track count"')
    journey.check(maintain.getState().contains(pyatspi.STATE_CHECKED), '"Maintain source audio track count" is off')
    journey.close_window("Settings")
    journey.wait_for(lambda: not journey.showing(window), 10, "the Settings window closes")

    clips = journey.path("media", "CARD", "CLIPS")
    address = "vellorin://add?sourcePath=" + urllib.parse.quote(os.path.join(clips, "A002.mov"))
    second = subprocess.run([journey.program_path, os.path.join(clips, "A001.mov"), address], timeout=60,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(journey.artefacts, "program-handing-over.log"), "w"))
    journey.check(second.returncode == 0, "the second start exited %d" % second.returncode)
    journey.wait_for(lambda: sorted(journey.clip_names()) == ["A001", "A002"], 30,
                     "the running window shows the clip and the address's clip (it shows %s)" % journey.clip_names())
    journey.screenshot("13-handed-over")
    journey.focus_main()
    journey.key("ctrl+q")
    journey.check(journey.process.wait(timeout=30) == 0, "the program did not exit 0 on Ctrl+Q")

    # The command line finds the saved preset by its name.
    destination = journey.path("out", "command-line")
    os.makedirs(destination)
    # The preset names its files by the reel, which the first batch's outputs carry.
    clip = journey.path("home", "Videos", "Vellorin", "R20A001.mov")
    line = subprocess.run([journey.program_path, "-s", clip, "-d", destination, "-p", "Journey"], timeout=120,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    journey.check(line.returncode == 0, "vellorin -p Journey exited %d: %s" % (line.returncode, line.stdout[-2000:]))
    made = [name for name in outputs(destination) if name.endswith(".mov")]
    journey.check(len(made) == 1, "vellorin -p Journey wrote %s" % made)
    pictures = stream_kinds(ffprobe(os.path.join(destination, made[0])), "video")
    journey.check(pictures and pictures[0]["codec_tag_string"] == "apco",
                  "vellorin -p Journey did not write 'apco': %s" % pictures)


# -- a clip trimmed to the picture and the sample -------------------------------------------------------------------
# Every picture of the trimmed clip carries its number as eight bars (bit 0 at the left, light for 1), and its sound
# is a rising tone whose neighbouring samples differ: the output's pictures and samples say which of the source's
# they are. H.264 with B-frames: the pictures after an out point are decoded before the ones before it.
NUMBERED_FRAMES, NUMBERED_RATE = 60, 25


def make_numbered_clip(path):
    bars = "geq=lum='if(mod(floor(N/pow(2\\,floor(X*8/W)))\\,2)\\,235\\,16)':cb=128:cr=128"
    ffmpeg("-f", "lavfi", "-i", "color=black:size=320x180:rate=%d,format=yuv444p,%s,trim=end_frame=%d" %
           (NUMBERED_RATE, bars, NUMBERED_FRAMES), "-f", "lavfi", "-i",
           "aevalsrc=0.5*sin(2*PI*(100*t+400*t*t)):s=48000:d=%s" % (NUMBERED_FRAMES / NUMBERED_RATE),
           "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "24",
           "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", path)


def decode_numbered(paths):
    """For each movie, in one run of ffmpeg: the numbers of its pictures as shown, and its first sound channel."""
    folder = os.path.dirname(paths[0])
    arguments = []
    for path in paths:
        arguments += ["-i", path]
    for index in range(len(paths)):
        arguments += ["-map", "%d:v:0" % index, "-vf", "scale=8:1:flags=area,format=gray", "-fps_mode", "passthrough",
                      "-f", "rawvideo", os.path.join(folder, "pictures%d.raw" % index),
                      "-map", "%d:a:0" % index, "-af", "pan=mono|c0=c0", "-ar", "48000", "-c:a", "pcm_f32le", "-f",
                      "f32le", os.path.join(folder, "sound%d.raw" % index)]
    ffmpeg(*arguments)
    decoded = []
    for index in range(len(paths)):
        with open(os.path.join(folder, "pictures%d.raw" % index), "rb") as pictures:
            bars = pictures.read()
        numbers = [sum(1 << bit for bit in range(8) if bars[at + bit] > 128) for at in range(0, len(bars) - 7, 8)]
        sound = array.array("f")
        with open(os.path.join(folder, "sound%d.raw" % index), "rb") as samples:
            sound.frombytes(samples.read())
        decoded.append((numbers, sound))
    return decoded


def play_range(head):
    """The play range a play head reads out ("In 0.52 s, out 1.72 s"), in seconds."""
    words = (head.description or "").replace(",", "").split()
    if len(words) != 6 or words[0] != "In" or words[3] != "out":
        return None
    return float(words[1]), float(words[4])


@step(14, "a clip with B-frames trimmed in its preview: the marks, the inline player, the output to the picture and "
          "the sample")
def trimmed_to_the_sample(journey):
    folder = journey.path("media", "trim")
    os.makedirs(folder)
    source = os.path.join(folder, "numbered.mov")
    make_numbered_clip(source)
    journey.start_program(source, log_name="program-trim-run.log")
    tile = journey.wait_for(lambda: next(iter(journey.clip_items(1) or []), None), 60, "the clip shows")
    journey.check(tile.name == "numbered", "the clip shows as %s" % tile.name)
    # A built-in preset: the journey's own burns an overlay into the pictures.
    choose(journey, journey.control("preset"), "ProRes 422 (Proxy)")
    destination = journey.path("out", "trim")
    os.makedirs(destination)
    choose_folder(journey, destination)

    # Both handles dragged with the pointer; the play head reads out the range they set.
    journey.click(tile, repeat=2)
    window = journey.dialog(20, containing="Play head")
    head = journey.wait_for(lambda: next((node for node in journey.walk(window) if node.name == "Play head"), None),
                            10, "the preview shows its play head")
    x, y, w, h = head.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    time.sleep(1.0)  # the player opens the movie
    for start, end in ((x + 8, x + w * 22 // 100), (x + w - 8, x + w * 70 // 100)):
        journey.xdotool("mousemove", str(start), str(y + h // 2), "sleep", "0.2", "mousedown", "1")
        for fraction in (0.3, 0.7, 1.0):
            journey.xdotool("mousemove", str(int(start + (end - start) * fraction)), str(y + h // 2), "sleep", "0.1")
        journey.xdotool("mouseup", "1")
    in_seconds, out_seconds = journey.wait_for(lambda: (lambda r: r if r and r[0] > 0 and r[1] < 2.4 else None)(
        play_range(head)), 10, "the play head reads a range inside the clip (it reads %s)" % head.description)
    first, end = round(in_seconds * NUMBERED_RATE), round(out_seconds * NUMBERED_RATE)
    print("  trimmed to pictures %d-%d (%.2f s to %.2f s)" % (first, end - 1, in_seconds, out_seconds), flush=True)
    flag = journey.find(window, pyatspi.ROLE_CHECK_BOX, "Flag")
    journey.click(flag)
    journey.wait_for(lambda: flag.getState().contains(pyatspi.STATE_CHECKED), 10, "the preview's Flag is on")
    journey.screenshot("14-preview-trimmed-and-flagged")
    journey.close_window("numbered", exact=False)
    journey.wait_for(lambda: not journey.showing(window), 10, "the preview closes")

    # The tile marks the trim; its information pane plays the trimmed range.
    journey.wait_for(lambda: journey.find(tile, pyatspi.ROLE_IMAGE, "Trimmed"), 10, "the tile shows the trim's mark")
    journey.click(journey.find(tile, pyatspi.ROLE_PUSH_BUTTON, "Show Info for " + tile.name))
    pane_head = journey.wait_for(lambda: next((node for node in journey.walk(journey.window) if
                                               node.getRole() == pyatspi.ROLE_SLIDER and play_range(node)), None), 20,
                                 "the information pane shows its player")
    journey.wait_for(lambda: play_range(pane_head) == (in_seconds, out_seconds), 10,
                     "the pane's player plays %.2f s to %.2f s (it reads %s)" %
                     (in_seconds, out_seconds, pane_head.description))
    journey.check(journey.find(journey.window, pyatspi.ROLE_PUSH_BUTTON, "Trimmed"),
                  "the information pane shows no trim mark")
    journey.screenshot("14-info-pane-trimmed")

    journey.click(journey.control("convert all"))
    journey.wait_for(lambda: status_line(journey).startswith("Conversion"), 120, "the batch ends")
    journey.check(status_line(journey) == "Conversion complete.", "the status line reads " + status_line(journey))
    output = os.path.join(destination, "numbered.mov")
    journey.check(os.path.exists(output), "no numbered.mov among %s" % outputs(destination))
    (source_pictures, source_sound), (pictures, sound) = decode_numbered([source, output])
    journey.check(source_pictures == list(range(NUMBERED_FRAMES)), "the source's pictures read %s" % source_pictures)
    journey.check(pictures == list(range(first, end)), "the output holds pictures %s, not %d-%d" %
                  (pictures, first, end - 1))
    # The sound of [in, out): as many samples, within one; its first and last eight the source's there.
    at, until = round(in_seconds * 48000), round(out_seconds * 48000)
    journey.check(abs(len(sound) - (until - at)) <= 1, "the output holds %d samples, not %d" %
                  (len(sound), until - at))
    ends = list(zip(sound[:8], source_sound[at:at + 8])) + list(zip(sound[-8:], source_sound[until - 8:until]))
    journey.check(all(abs(a - b) < 1e-3 for a, b in ends), "the output's first and last samples are not the "
                  "source's at %.2f s and %.2f s: %s" % (in_seconds, out_seconds, ends))
    journey.focus_main()
    journey.key("ctrl+q")
    journey.check(journey.process.wait(timeout=30) == 0, "the program did not exit 0 on Ctrl+Q")


@step(15, "a folder of 1,000 clips dropped on a new window: the File menu opens while they load, Ctrl+Q quits")
def thousand_clips(journey):
    folder = journey.path("media", "THOUSAND")
    os.makedirs(folder)
    first = os.path.join(folder, "J0000.mov")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x36:rate=25", "-frames:v", "2", "-c:v", "mjpeg", first)
    for number in range(1, 1000):
        os.link(first, os.path.join(folder, "J%04d.mov" % number))
    journey.start_program(log_name="program-thousand-clips.log")
    journey.wait_for(lambda: "Drop clips or folders here" in journey.texts(), 30, "the empty list's drop prompt reads")
    drag_onto_window(journey, folder)
    journey.wait_for(lambda: journey.clip_items(1), 60, "the first of the 1,000 clips show")
    # The menu's pop-up is no part of the accessible tree: it shows as the pixels under the menu's title change.
    bar = journey.find(journey.window, pyatspi.ROLE_MENU_BAR)
    title = next(node for node in journey.walk(bar) if node.name == "File")
    x, y, w, h = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    under = (x / 1280, (y + h + 4) / 800, 160 / 1280, 100 / 800)
    before = region(journey.screen_pixels(), under)
    clicked = time.time()
    journey.click(title)
    journey.wait_for(lambda: mean_difference(region(journey.screen_pixels(), under), before) > 8, 5,
                     "the File menu opens while the clips load")
    print("  the File menu opened %.1f s after the click" % (time.time() - clicked), flush=True)
    journey.screenshot("15-menu-while-loading")
    journey.key("Escape")
    journey.key("ctrl+q")
    journey.check(journey.process.wait(timeout=30) == 0, "the program did not exit 0 on Ctrl+Q while clips loaded")


def run(arguments):
    journey = Journey(arguments)
    if os.environ.get("VELLORIN_JOURNEY_TRACE"):
        trace_calls(journey)
    # One call first: it starts the accessibility bus, which the program finds as it starts.
    pyatspi.Registry.getDesktop(0)
    notifications = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                                        "fake_notifications.py"),
                                      os.path.join(journey.profile, "notifications.jsonl")],
                                     stdout=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
    failed = None
    started = time.time()
    try:
        if notifications.stdout.readline().strip() != "ready":
            print("FAILED setup: the recording notification daemon did not start", flush=True)
            return 1
        for number, title, function in sorted(STEPS, key=lambda entry: entry[0]):
            if arguments.only and number > int(arguments.only):
                break
            journey.step_name = "%02d" % number
            begun = time.time()
            print("step %d: %s" % (number, title), flush=True)
            try:
                function(journey)
            except Exception as error:  # a failure, or the program's tree gone: either ends the journey here
                picture = journey.screenshot("FAILED-step-%02d" % number)
                journey.dump(os.path.join(journey.artefacts, "FAILED-step-%02d-tree.txt" % number))
                detail = str(error) if isinstance(error, StepFailed) else traceback.format_exc()
                print("FAILED step %d (%s): %s\n  screenshot: %s\n  program log: %s" %
                      (number, title, detail, picture, journey.program_log), flush=True)
                failed = number
                break
            print("  passed in %.1f s" % (time.time() - begun), flush=True)
    finally:
        if journey.process is not None and journey.process.poll() is None:
            journey.process.kill()
            journey.process.wait(timeout=30)
        notifications.kill()
        notifications.wait(timeout=30)
        if arguments.screenshots:
            copy_readme_pictures(journey, arguments.screenshots)
    print("journey: %s in %.1f s" % ("every step passed" if failed is None else "failed at step %d" % failed,
                                      time.time() - started), flush=True)
    return 0 if failed is None else 1
