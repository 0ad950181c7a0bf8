#!/usr/bin/python3
"""The graphical mode end to end: the built program on a private X server, driven by real input (xdotool) and read
as a screen reader reads it (AT-SPI), in a profile of its own, each step checked by what it leaves behind.

    gui_acceptance.py --program vellorin --drag-source DragSource --artefacts DIR [--screenshots DIR]

It starts an X server (Xvfb -displayfd) and runs itself again inside a session bus of its own (dbus-run-session),
where a recording notification daemon stands in for the desktop's. Each step's screenshot goes to the artefacts
folder; a failed step keeps "FAILED-<step>.png" and the program's log, says which step failed and ends the run.
With --screenshots the pictures the README shows are copied there too. Exit 0 only when every step passed.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = (1280, 800)


def start_xvfb(folder):
    """Xvfb on a display it picks itself; returns (process, ":N")."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(folder, "Xvfb.log"), "w")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
                               "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    deadline = time.time() + 30
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        server.kill()
        raise RuntimeError("Xvfb did not start: " + open(os.path.join(folder, "Xvfb.log")).read()[-2000:])
    return server, ":" + number.strip().decode()


def outer(arguments):
    # The inner run works in the profile's home: every path it is given is made absolute here.
    for name in ("program", "drag_source", "artefacts", "screenshots", "asan_suppressions"):
        if getattr(arguments, name):
            setattr(arguments, name, os.path.abspath(getattr(arguments, name)))
    os.makedirs(arguments.artefacts, exist_ok=True)
    for name in os.listdir(arguments.artefacts):
        if name.endswith((".png", ".log", ".txt")):
            os.remove(os.path.join(arguments.artefacts, name))
    profile = tempfile.mkdtemp(prefix="vellorin-journey-")
    try:
        for folder in ("home", "runtime", "config", "data", "media", "out"):
            os.makedirs(os.path.join(profile, folder))
        os.chmod(os.path.join(profile, "runtime"), 0o700)
        server, display = start_xvfb(profile)
        try:
            environment = {key: value for key, value in os.environ.items()
                           if key not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY",
                                          "AT_SPI_BUS_ADDRESS")}
            environment.update(
                DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=os.path.join(profile, "home"),
                XDG_RUNTIME_DIR=os.path.join(profile, "runtime"),
                VELLORIN_CONFIG_DIR=os.path.join(profile, "config"), VELLORIN_DATA_DIR=os.path.join(profile, "data"),
                XDG_CONFIG_HOME=os.path.join(profile, "home", ".config"),
                XDG_DATA_HOME=os.path.join(profile, "home", ".local", "share"),
                XDG_CACHE_HOME=os.path.join(profile, "home", ".cache"),
                VELLORIN_JOURNEY_PROFILE=profile, NO_AT_BRIDGE="0", LC_ALL="C.UTF-8", LANG="C.UTF-8")
            if arguments.asan_suppressions:
                environment["ASAN_OPTIONS"] = (environment.get("ASAN_OPTIONS", "") +
                                               ":suppressions=" + arguments.asan_suppressions)
            command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inside",
                       "--program", arguments.program, "--drag-source", arguments.drag_source,
                       "--artefacts", arguments.artefacts]
            if arguments.screenshots:
                command += ["--screenshots", arguments.screenshots]
            if arguments.only:
                command += ["--only", arguments.only]
            # A group of its own, so that a run over time ends with everything it started.
            inner = subprocess.Popen(command, env=environment, cwd=os.path.join(profile, "home"),
                                     stdin=subprocess.DEVNULL, start_new_session=True)
            try:
                return inner.wait(timeout=arguments.timeout)
            except subprocess.TimeoutExpired:
                os.killpg(inner.pid, signal.SIGKILL)
                inner.wait()
                print("FAILED: the journey ran over %.0f s; the last step it began is above" % arguments.timeout,
                      flush=True)
                return 1
        finally:
            server.terminate()
            server.wait(timeout=30)
    finally:
        if os.environ.get("VELLORIN_JOURNEY_KEEP_PROFILE"):
            print("profile kept in " + profile, flush=True)
        else:
            shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--drag-source", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("--asan-suppressions")
    parser.add_argument("--only", help="stop after this step number")
    parser.add_argument("--timeout", type=float, default=840)
    parser.add_argument("--inside", action="store_true")
    arguments = parser.parse_args()
    if not arguments.inside:
        return outer(arguments)
    sys.path.insert(0, HERE)
    import journey
    return journey.run(arguments)


if __name__ == "__main__":
    sys.exit(main())
