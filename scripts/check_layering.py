#!/usr/bin/env python3
"""Checks that the source tree keeps the layering the build declares.

Dependencies point one way, top to bottom. LAYERS below is the one place that says the order; the README and
the build's module list (CMakeLists.txt, lowest first) follow it:

    the program -> application UI -> main window -> settings pane -> core (Vano/Pipeline, Vano/Application, ...)
    -> look -> shared UI components -> style -> Vellorin_Server -> PellixKit/Media -> Frameworks/
    -> PellixKit/ and the shared modules -> PellixKit/Core -> Platform/

The UI modules are ordered the way a user opens them: a window's module may use the modules of the panes and
views it shows, never the reverse (the settings pane's core never includes or links the main window's). The
windows drive the core; the look and the shared views below it draw without it.

The check reads the CMake target graph of a build folder (CMake's file API for each target's folder and
sources, its graphviz export for what each target links) and the #include lines of every C/C++ file, and
fails when:

  - a file includes a header of a module that its target does not link, directly or transitively
    (a header belongs to the targets that list it, else to the targets defined in its folder);
  - a library links a library of a higher layer, or two libraries link each other (so a lower UI module that
    links a higher one fails, as the settings pane linking the main window, or the look linking the pipeline);
  - a library outside the UI layers links Qt Widgets (Qt6::Widgets). The command-line program runs on a
    machine without a display, so widgets live only in UI targets. Preference panes and other widgets
    that belong to Vellorin_Server go into a separate UI target (a folder whose name ends in "UI",
    such as Vellorin_Server/UI), never into the Vellorin_Server library itself;
  - a target in a "Core" folder of a UI module (Vano/MainWindow/Core) links Qt Widgets, directly or through
    what it links: a window's rules live there, tested without widgets, and its widgets only show them;
  - a module folder is in no layer (new modules are placed in LAYERS below);
  - an FFmpeg header (libav*/, libsw*/) is included outside Frameworks/ and the frameworks' own tests
    (fuzz targets included);
  - an FFmpeg header reaches a file outside Frameworks/ (and the video kit's tests) through a
    video-kit header. Headers listed in the temporary allow-list (--ffmpeg-allowlist) are tolerated until
    their FFmpeg includes move into the kit's sources; an entry that no longer leaks is pointed out.

Usage: check_layering.py --build-dir BUILD [--ffmpeg-allowlist FILE]
BUILD is a configured build folder; the check regenerates it once (about a second) so that the graph
matches the CMake files as they are now. Exits 0 when the tree is clean, 1 with one line per problem.
"""

import argparse
import json
import os
import re
import subprocess
import sys
from collections import deque
from pathlib import Path

# Layers from the top down: a library may depend on libraries of its own layer and of the layers below. The
# third field marks the UI layers, where widgets may be linked. Folders are matched by their longest listed
# prefix; a folder with a part whose name ends in "UI" and no UI layer of its own is a shared UI component.
LAYERS = [
    ("program", ["Vano/Program"], True),
    ("application UI", ["Vano/ApplicationUI"], True),
    ("main window", ["Vano/MainWindow"], True),
    ("settings pane", ["Vano/Settings"], True),
    ("core", ["Vano/Pipeline", "Vano/Presets", "Vano/Application", "Orbicast Source"], False),
    # The look draws what the style says, for any window and any shared view, without the core.
    ("look", ["Vano/Look"], True),
    ("shared UI components", ["TLVComponents", "TLVDesignSystem", "TLVDesignSystem/UI", "TLVSettingsComponents",
                              "ZEVEventScriptingUI"], True),
    # The style sheet and attributed text, Qt Gui only: the pipeline's naming templates build attributed text.
    ("style", ["Vano/Style"], False),
    ("Vellorin_Server", ["Vellorin_Server"], False),
    ("plug-ins", ["plugins"], False),
    # The media kit's movie reader and writer sit over the video kit's FFmpeg core: one FFmpeg path.
    ("PellixKit/Media", ["PellixKit/Media"], False),
    ("Frameworks", ["Frameworks"], False),
    ("PellixKit and shared modules", ["PellixKit", "TLVSharedModels", "TLVSharedExtensions",
                                      "TLVSystemServicesInjection", "ZEVEventScripting"], False),
    ("PellixKit/Core", ["PellixKit/Core"], False),
    ("Platform", ["Platform"], False),
]
UI_COMPONENTS = next(i for i, (name, _, _) in enumerate(LAYERS) if name == "shared UI components")


def is_ui_layer(layer):
    return layer is not None and layer >= 0 and LAYERS[layer][2]


# Folders whose targets are tests, benchmarks or tools: they sit outside the layers.
UNLAYERED = ["tests", "bench"]

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
FFMPEG_HEADER = re.compile(r"^(libav[a-z]*|libsw[a-z]*|libpostproc)/")
VIDEO_KIT = re.compile(r"^(tests/)?Frameworks/XQVK[^/]*/")
WIDGETS = "Qt6::Widgets"
# Libraries that end up only inside a plug-in and use a library that the program loading the plug-in provides:
# they include its headers but must not link a second copy of it (one writer registry, one FFmpeg log hook).
HOST_PROVIDED = {"MediaProcessor": {"XQVK", "Platform"}}
LIBRARY_TYPES = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "OBJECT_LIBRARY", "INTERFACE_LIBRARY"}


def layer_of(folder):
    """Index into LAYERS of a module folder, None for test and tool folders, -1 for an unknown folder."""
    if any(folder == f or folder.startswith(f + "/") for f in UNLAYERED):
        return None
    best, best_len = -1, -1
    for index, (_, prefixes, _) in enumerate(LAYERS):
        for prefix in prefixes:
            if (folder == prefix or folder.startswith(prefix + "/")) and len(prefix) > best_len:
                best, best_len = index, len(prefix)
    if any(part.endswith("UI") for part in folder.split("/")) and not is_ui_layer(best):
        return UI_COMPONENTS
    return best


class Target:
    def __init__(self, name, kind, folder, sources):
        self.name = name
        self.kind = kind
        self.folder = folder
        self.sources = sources
        self.dependencies = set()  # what it links, directly or transitively: our targets and imported ones

    @property
    def is_library(self):
        return self.kind in LIBRARY_TYPES


def read_targets(build_dir):
    """Source root and targets of a build, from CMake's file API (folders and sources) and its graphviz
    graph (direct links, imported targets included). Regenerates the build folder once for both."""
    api = build_dir / ".cmake" / "api" / "v1"
    (api / "query").mkdir(parents=True, exist_ok=True)
    (api / "query" / "codemodel-v2").touch()
    (build_dir / "CMakeGraphVizOptions.cmake").write_text(
        "set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n")
    graph = build_dir / "layering" / "targets.dot"
    graph.parent.mkdir(exist_ok=True)
    subprocess.run([os.environ.get("CMAKE_COMMAND", "cmake"), f"--graphviz={graph}", str(build_dir)], check=True,
                   stdout=subprocess.DEVNULL)

    reply = api / "reply"
    index = json.loads(max(reply.glob("index-*.json")).read_text())
    codemodel = json.loads((reply / index["reply"]["codemodel-v2"]["jsonFile"]).read_text())
    source_root = Path(codemodel["paths"]["source"])
    targets = {}
    for entry in codemodel["configurations"][0]["targets"]:
        data = json.loads((reply / entry["jsonFile"]).read_text())
        if data["type"] == "UTILITY":
            continue
        sources = [s["path"] for s in data.get("sources", [])
                   if not s.get("isGenerated") and not os.path.isabs(s["path"])]
        targets[data["name"]] = Target(data["name"], data["type"], data["paths"]["source"], sources)

    labels = {}
    edges = []
    for line in graph.read_text().splitlines():
        node = re.match(r'\s*"(node\d+)" \[ label = "([^"]*)"', line)
        if node:
            labels[node.group(1)] = node.group(2)
        edge = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
        if edge:
            edges.append(edge.groups())
    links = {}
    for source, target in edges:
        links.setdefault(labels[source], set()).add(labels[target])
    for name, provided in HOST_PROVIDED.items():
        links.setdefault(name, set()).update(provided)
    for target in targets.values():
        pending = list(links.get(target.name, ()))
        while pending:
            name = pending.pop()
            if name not in target.dependencies:
                target.dependencies.add(name)
                pending.extend(links.get(name, ()))
    return source_root, targets


def source_files(root):
    """The tree's C/C++ files, relative to the root: those git tracks or would track when the root is a work
    tree (new files count before they are added), else every file outside build/ and hidden folders."""
    try:
        listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=root,
                                check=True, capture_output=True).stdout
        files = [f for f in listed.decode().split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = [str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()]
        files = [f for f in files if not f.startswith(("build/", "."))]
    return sorted(f for f in files if Path(f).suffix in SOURCE_SUFFIXES and (root / f).is_file())


def read_includes(root, path, known):
    """(line number, text as written, repository path or None) for each #include of a file."""
    found = []
    folder = os.path.dirname(path)
    with open(root / path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            angle, text = match.group(1) == "<", match.group(2)
            resolved = None
            candidates = [text] if angle else [os.path.normpath(os.path.join(folder, text)), text]
            for candidate in candidates:
                if candidate in known:
                    resolved = candidate
                    break
            found.append((number, text, resolved))
    return found


def owners_of(root, files, targets):
    """Targets each file belongs to: those that list it, else those its nearest CMake folder defines
    (none when that folder defines no target, as a folder left out of this build)."""
    listed = {}
    by_folder = {}
    for target in targets.values():
        for source in target.sources:
            listed.setdefault(source, set()).add(target.name)
        by_folder.setdefault(target.folder, set()).add(target.name)
    owners = {}
    for path in files:
        if path in listed:
            owners[path] = listed[path]
            continue
        folder = os.path.dirname(path)
        while folder not in by_folder and folder and not (root / folder / "CMakeLists.txt").exists():
            folder = os.path.dirname(folder)
        owners[path] = by_folder.get(folder, set())
    return owners


def check(build_dir, allowlist_path):
    root, targets = read_targets(build_dir)
    files = source_files(root)
    known = set(files)
    includes = {path: read_includes(root, path, known) for path in files}
    owners = owners_of(root, files, targets)
    problems = []

    # Dependencies between libraries follow the layers and form no cycle.
    for target in sorted(targets.values(), key=lambda t: t.name):
        layer = layer_of(target.folder)
        # A library of nothing but files the build writes (the precompiled headers' targets) is no module.
        if not target.is_library or layer is None or not known.intersection(target.sources):
            continue
        if layer < 0:
            problems.append(f"{target.folder}: module {target.name} is in no layer; add its folder to LAYERS "
                            f"in {Path(__file__).name}")
            continue
        for name in sorted(target.dependencies & targets.keys()):
            other = targets[name]
            other_layer = layer_of(other.folder)
            if not other.is_library or other_layer is None or other_layer < 0:
                continue
            if other_layer < layer:
                problems.append(f"{target.folder}: {target.name} ({LAYERS[layer][0]}) depends on {name} "
                                f"({LAYERS[other_layer][0]}), a higher layer")
            elif target.name in other.dependencies and target.name < name:
                problems.append(f"{target.folder}: {target.name} and {name} depend on each other")
        if WIDGETS in target.dependencies and not is_ui_layer(layer):
            problems.append(f"{target.folder}: {target.name} ({LAYERS[layer][0]}) links Qt Widgets; "
                            f"widgets belong in a UI target")
        if WIDGETS in target.dependencies and is_ui_layer(layer) and "Core" in target.folder.split("/"):
            problems.append(f"{target.folder}: {target.name} is the core of a UI module and links Qt Widgets; "
                            f"its widgets belong in the module's widget target")

    # Every include of a repository header is covered by a dependency of the including file's target.
    for path in files:
        mine = owners[path]
        for number, text, resolved in includes[path]:
            if resolved is None or not mine:
                continue
            theirs = owners[resolved]
            if not theirs or theirs & mine:
                continue
            for name in sorted(mine):
                if not theirs & targets[name].dependencies:
                    problems.append(f'{path}:{number}: includes "{text}" of {" or ".join(sorted(theirs))}, '
                                    f"which {name} does not depend on")

    # FFmpeg headers stay inside Frameworks/ (and the frameworks' tests).
    frameworks = {p.split("/")[1] for p in files if p.startswith("Frameworks/") and p.count("/") >= 2}
    for path in files:
        parts = path.split("/")
        inside = parts[0] == "Frameworks" or (
            parts[0] == "tests" and len(parts) > 2 and (parts[1] == "fuzz" or (
                parts[1] == "Frameworks" and len(parts) > 3 and parts[2] in frameworks)))
        for number, text, _ in includes[path]:
            if FFMPEG_HEADER.match(text) and not inside:
                problems.append(f"{path}:{number}: includes FFmpeg's <{text}> outside Frameworks/")

    # No FFmpeg header reaches a file outside the video kit through the kit's headers.
    allowed = read_allowlist(allowlist_path)
    direct = {}  # video-kit file -> the first FFmpeg header it includes
    for path in files:
        for _, text, _ in includes[path] if VIDEO_KIT.match(path) else ():
            if FFMPEG_HEADER.match(text):
                direct.setdefault(path, text)
    leaks = {}
    for path in files:
        # The other frameworks may use FFmpeg themselves, and with it the kit's FFmpeg support layer.
        if VIDEO_KIT.match(path) or path.startswith("Frameworks/") or not owners[path]:
            continue
        for header, chain in reached_headers(path, includes).items():
            if header in direct:
                leaks.setdefault(header, []).append(chain)
    for header in sorted(leaks):
        if header in allowed:
            continue
        chain = min(leaks[header], key=len)
        problems.append(f"{header}: a video-kit header includes FFmpeg's <{direct[header]}> and is reached from "
                        f"outside the kit ({' -> '.join(chain)}; {len(leaks[header])} file(s))")
    stale = sorted(allowed - set(leaks))

    modules = sum(1 for t in targets.values() if t.is_library and layer_of(t.folder) is not None)
    return problems, stale, f"{len(files)} files, {modules} modules and {len(targets) - modules} other targets"


def reached_headers(path, includes):
    """Every repository header a file includes, directly or through other headers, with one include chain."""
    chains = {}
    pending = deque([(path, [path])])
    while pending:
        current, chain = pending.popleft()
        for _, _, resolved in includes.get(current, []):
            if resolved and resolved not in chains and resolved != path:
                chains[resolved] = chain + [resolved]
                pending.append((resolved, chain + [resolved]))
    return chains


def read_allowlist(path):
    if not path or not Path(path).exists():
        return set()
    entries = set()
    for line in Path(path).read_text().splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            entries.add(line)
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True, type=Path, help="a configured CMake build folder")
    parser.add_argument("--ffmpeg-allowlist", type=Path,
                        help="video-kit headers whose FFmpeg includes are tolerated for now")
    args = parser.parse_args()

    problems, stale, summary = check(args.build_dir.resolve(), args.ffmpeg_allowlist)
    for header in stale:
        print(f"layering: note: {header} no longer leaks FFmpeg; remove it from {args.ffmpeg_allowlist}")
    if problems:
        for problem in problems:
            print(f"layering: {problem}")
        print(f"layering: {len(problems)} problem(s)")
        return 1
    print(f"layering: {summary} follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
