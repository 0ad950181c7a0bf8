#!/usr/bin/env python3
"""Tests of scripts/check_layering.py on a small module tree made for each run: a clean tree passes, and
each kind of layering fault (an include of a module not depended on, a dependency upwards, Qt Widgets
below the UI or in a UI module's core, FFmpeg outside the frameworks or leaking through a video-kit header)
makes it fail; and the UI modules' order: a lower UI module that includes or links a higher one fails."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

CHECK = Path(__file__).resolve().parents[2] / "scripts" / "check_layering.py"
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")

TREE = {
    "CMakeLists.txt": """
        cmake_minimum_required(VERSION 3.25)
        project(LayeringFixture LANGUAGES CXX)
        # Named like Qt's target; the check looks at what links it, not at the library itself.
        add_library(Qt6::Widgets SHARED IMPORTED)
        set_target_properties(Qt6::Widgets PROPERTIES IMPORTED_LOCATION /usr/lib/libQt6Widgets.so)
        function(module name)
            cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
            add_library(${name} STATIC ${ARG_SOURCES})
            target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
            target_link_libraries(${name} PUBLIC ${ARG_LIBS})
        endfunction()
        foreach(dir Platform PellixKit/Core PellixKit/Metadata PellixKit/ClipDiscovery Frameworks/XQVK
                    Vellorin_Server Vellorin_Server/UI Vano/MainWindow tests/Server)
            add_subdirectory(${dir})
        endforeach()
        """,
    "Platform/CMakeLists.txt": "module(Platform SOURCES Clock.cpp Clock.h)",
    "Platform/Clock.h": "#pragma once\n",
    "Platform/Clock.cpp": '#include "Platform/Clock.h"\n',
    "PellixKit/Core/CMakeLists.txt": "module(PellixKit_Core SOURCES Time.cpp Time.h LIBS Platform)",
    "PellixKit/Core/Time.h": '#pragma once\n#include "Platform/Clock.h"\n',
    "PellixKit/Core/Time.cpp": '#include "PellixKit/Core/Time.h"\n',
    "PellixKit/Metadata/CMakeLists.txt": "module(PellixKit_Metadata SOURCES Table.cpp Table.h LIBS PellixKit_Core)",
    "PellixKit/Metadata/Table.h": '#pragma once\n#include "PellixKit/Core/Time.h"\n',
    "PellixKit/Metadata/Table.cpp": '#include "Table.h"\n#include <vector>\n',
    "PellixKit/ClipDiscovery/CMakeLists.txt":
        "module(PellixKit_ClipDiscovery SOURCES Parser.cpp Parser.h LIBS PellixKit_Core)",
    "PellixKit/ClipDiscovery/Parser.h": '#pragma once\n#include "PellixKit/Core/Time.h"\n',
    "PellixKit/ClipDiscovery/Parser.cpp": '#include "PellixKit/ClipDiscovery/Parser.h"\n',
    "Frameworks/XQVK/CMakeLists.txt":
        "module(XQVK SOURCES Reader.cpp Reader.h FFmpegBridge.h LIBS PellixKit_Metadata)",
    "Frameworks/XQVK/Reader.h": '#pragma once\n#include "PellixKit/Metadata/Table.h"\n',
    "Frameworks/XQVK/FFmpegBridge.h": '#pragma once\nextern "C" {\n#include <libavcodec/avcodec.h>\n}\n',
    "Frameworks/XQVK/Reader.cpp":
        '#include "Frameworks/XQVK/Reader.h"\n#include "Frameworks/XQVK/FFmpegBridge.h"\n'
        "#include <libavformat/avformat.h>\n",
    "Vellorin_Server/CMakeLists.txt":
        "module(Vellorin_Server SOURCES Bridge.cpp Bridge.h LIBS XQVK PellixKit_ClipDiscovery)",
    "Vellorin_Server/Bridge.h": '#pragma once\n#include "Frameworks/XQVK/Reader.h"\n',
    "Vellorin_Server/Bridge.cpp":
        '#include "Vellorin_Server/Bridge.h"\n#include "PellixKit/ClipDiscovery/Parser.h"\n',
    # Preference panes of the server module: widgets, so a UI target of their own.
    "Vellorin_Server/UI/CMakeLists.txt":
        "module(Vellorin_ServerUI SOURCES Panes.cpp LIBS Vellorin_Server Qt6::Widgets)",
    "Vellorin_Server/UI/Panes.cpp": '#include "Vellorin_Server/Bridge.h"\n#include <QWidget>\n',
    "Vano/MainWindow/CMakeLists.txt":
        "module(VanoMainWindow SOURCES Window.cpp Window.h LIBS Vellorin_ServerUI Qt6::Widgets)",
    "Vano/MainWindow/Window.h": '#pragma once\n#include "Vellorin_Server/Bridge.h"\n',
    "Vano/MainWindow/Window.cpp": '#include "Vano/MainWindow/Window.h"\n',
    "tests/Server/CMakeLists.txt": """
        add_library(ServerFixtures INTERFACE Fixtures.h)
        target_link_libraries(ServerFixtures INTERFACE Vellorin_Server)
        add_executable(ServerTests BridgeTests.cpp)
        target_link_libraries(ServerTests PRIVATE ServerFixtures)
        """,
    "tests/Server/Fixtures.h": '#pragma once\n#include "Vellorin_Server/Bridge.h"\n',
    "tests/Server/BridgeTests.cpp": '#include "Fixtures.h"\n#include "Vellorin_Server/Bridge.h"\n',
}


def make_tree(root):
    for path, text in TREE.items():
        target = root / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(textwrap.dedent(text).lstrip("\n"))


def configure(source, build):
    query = build / ".cmake" / "api" / "v1" / "query" / "codemodel-v2"
    query.parent.mkdir(parents=True, exist_ok=True)
    query.touch()
    subprocess.run([CMAKE, "-S", str(source), "-B", str(build)], check=True, stdout=subprocess.DEVNULL)


def run_check(build, allowlist=None):
    command = [sys.executable, str(CHECK), "--build-dir", str(build)]
    if allowlist:
        command += ["--ffmpeg-allowlist", str(allowlist)]
    run = subprocess.run(command, capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


class LayeringCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="layering-"))
        cls.source = cls.folder / "src"
        cls.build = cls.folder / "build"
        make_tree(cls.source)
        configure(cls.source, cls.build)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def with_lines(self, path, *lines):
        """Appends lines to a file of the tree for this test only."""
        self.with_file(path, (self.source / path).read_text() + "".join(line + "\n" for line in lines))

    def with_file(self, path, text):
        """Writes a file of the tree for this test only (the check regenerates the build: CMake files count)."""
        file = self.source / path
        if file.exists():
            self.addCleanup(file.write_text, file.read_text())
        else:
            # New folders go after their files, the innermost first.
            made = []
            folder = file.parent
            while not folder.exists():
                made.append(folder)
                folder = folder.parent
            for folder in reversed(made):
                self.addCleanup(folder.rmdir)
            self.addCleanup(file.unlink)
        file.parent.mkdir(parents=True, exist_ok=True)
        file.write_text(textwrap.dedent(text).lstrip("\n"))

    def assertFails(self, result, *expected):
        code, output = result
        self.assertEqual(code, 1, output)
        for text in expected:
            self.assertIn(text, output)

    def test_clean_tree_passes(self):
        code, output = run_check(self.build)
        self.assertEqual(code, 0, output)
        self.assertIn("follow the layers", output)

    def test_include_of_a_higher_module_fails(self):
        self.with_lines("PellixKit/Metadata/Table.cpp", '#include "Frameworks/XQVK/Reader.h"')
        self.assertFails(run_check(self.build),
                         'PellixKit/Metadata/Table.cpp:3: includes "Frameworks/XQVK/Reader.h" of XQVK, '
                         "which PellixKit_Metadata does not depend on")

    def test_include_of_a_sibling_not_depended_on_fails(self):
        self.with_lines("PellixKit/ClipDiscovery/Parser.h", '#  include "PellixKit/Metadata/Table.h"')
        self.assertFails(run_check(self.build), "PellixKit/ClipDiscovery/Parser.h:3:",
                         "which PellixKit_ClipDiscovery does not depend on")

    def test_test_including_a_module_it_does_not_link_fails(self):
        self.with_lines("tests/Server/BridgeTests.cpp", '#include "Vano/MainWindow/Window.h"')
        self.assertFails(run_check(self.build), "of VanoMainWindow, which ServerTests does not depend on")

    def test_header_only_target_including_what_it_does_not_link_fails(self):
        self.with_lines("tests/Server/Fixtures.h", '#include "Vano/MainWindow/Window.h"')
        self.assertFails(run_check(self.build),
                         'tests/Server/Fixtures.h:3: includes "Vano/MainWindow/Window.h" of VanoMainWindow, '
                         "which ServerFixtures does not depend on")

    def test_dependency_on_a_higher_layer_fails(self):
        self.with_file("PellixKit/ClipDiscovery/CMakeLists.txt",
                       "module(PellixKit_ClipDiscovery SOURCES Parser.cpp Parser.h LIBS XQVK)")
        self.assertFails(run_check(self.build),
                         "PellixKit/ClipDiscovery: PellixKit_ClipDiscovery (PellixKit and shared modules) depends on "
                         "XQVK (Frameworks), a higher layer")

    def test_modules_depending_on_each_other_fail(self):
        self.with_file("PellixKit/ClipDiscovery/CMakeLists.txt",
                       "module(PellixKit_ClipDiscovery SOURCES Parser.cpp Parser.h "
                       "LIBS PellixKit_Core PellixKit_Metadata)")
        self.with_file("PellixKit/Metadata/CMakeLists.txt",
                       "module(PellixKit_Metadata SOURCES Table.cpp Table.h "
                       "LIBS PellixKit_Core PellixKit_ClipDiscovery)")
        self.assertFails(run_check(self.build), "PellixKit_ClipDiscovery and PellixKit_Metadata depend on each other")

    def test_widgets_below_the_ui_fail(self):
        self.with_file("Vellorin_Server/CMakeLists.txt",
                       "module(Vellorin_Server SOURCES Bridge.cpp Bridge.h "
                       "LIBS XQVK PellixKit_ClipDiscovery Qt6::Widgets)")
        self.assertFails(run_check(self.build), "Vellorin_Server: Vellorin_Server (Vellorin_Server) links Qt Widgets")

    def test_widgets_in_the_core_of_a_ui_module_fail(self):
        self.with_file("Vano/MainWindow/Core/CMakeLists.txt",
                       "module(VanoMainWindowCore SOURCES Rules.cpp LIBS Vellorin_Server)")
        self.with_file("Vano/MainWindow/Core/Rules.cpp", '#include "Vellorin_Server/Bridge.h"\n')
        self.with_lines("CMakeLists.txt", "add_subdirectory(Vano/MainWindow/Core)")
        code, output = run_check(self.build)
        self.assertEqual(code, 0, output)
        # Linking widgets itself, or through a widget target.
        for libs in ("Vellorin_Server Qt6::Widgets", "Vellorin_ServerUI"):
            with self.subTest(libs=libs):
                self.with_file("Vano/MainWindow/Core/CMakeLists.txt",
                               f"module(VanoMainWindowCore SOURCES Rules.cpp LIBS {libs})")
                self.assertFails(run_check(self.build),
                                 "Vano/MainWindow/Core: VanoMainWindowCore is the core of a UI module and links Qt "
                                 "Widgets")

    def with_ui_modules(self):
        """The windows' modules in their order: the main window's core over the settings pane's core over the core,
        and the look's core beside them, linking only what they may."""
        self.with_file("Vano/Pipeline/CMakeLists.txt",
                       "module(VanoPipeline SOURCES Batch.cpp Batch.h LIBS Vellorin_Server)")
        self.with_file("Vano/Pipeline/Batch.h", '#pragma once\n#include "Vellorin_Server/Bridge.h"\n')
        self.with_file("Vano/Pipeline/Batch.cpp", '#include "Vano/Pipeline/Batch.h"\n')
        self.with_file("Vano/Style/CMakeLists.txt", "module(VanoStyle SOURCES Sheet.cpp Sheet.h LIBS Platform)")
        self.with_file("Vano/Style/Sheet.h", '#pragma once\n#include "Platform/Clock.h"\n')
        self.with_file("Vano/Style/Sheet.cpp", '#include "Vano/Style/Sheet.h"\n')
        self.with_file("Vano/Look/Core/CMakeLists.txt",
                       "module(VanoLookCore SOURCES Drawing.cpp Drawing.h LIBS VanoStyle)")
        self.with_file("Vano/Look/Core/Drawing.h", '#pragma once\n#include "Vano/Style/Sheet.h"\n')
        self.with_file("Vano/Look/Core/Drawing.cpp", '#include "Vano/Look/Core/Drawing.h"\n')
        self.with_file("Vano/Settings/Core/CMakeLists.txt",
                       "module(VanoSettingsCore SOURCES Pane.cpp Pane.h LIBS VanoPipeline)")
        self.with_file("Vano/Settings/Core/Pane.h", '#pragma once\n#include "Vano/Pipeline/Batch.h"\n')
        self.with_file("Vano/Settings/Core/Pane.cpp", '#include "Vano/Settings/Core/Pane.h"\n')
        self.with_file("Vano/MainWindow/Core/CMakeLists.txt",
                       "module(VanoMainWindowCore SOURCES Rules.cpp Rules.h LIBS VanoSettingsCore VanoLookCore)")
        self.with_file("Vano/MainWindow/Core/Rules.h", '#pragma once\n#include "Vano/Settings/Core/Pane.h"\n')
        self.with_file("Vano/MainWindow/Core/Rules.cpp",
                       '#include "Vano/MainWindow/Core/Rules.h"\n#include "Vano/Look/Core/Drawing.h"\n')
        self.with_lines("CMakeLists.txt", *(f"add_subdirectory({folder})" for folder in (
            "Vano/Style", "Vano/Pipeline", "Vano/Look/Core", "Vano/Settings/Core", "Vano/MainWindow/Core")))

    def test_ui_modules_keep_their_order(self):
        self.with_ui_modules()
        code, output = run_check(self.build)
        self.assertEqual(code, 0, output)
        cases = [
            ("the settings pane's core includes a main-window header",
             {"Vano/Settings/Core/Pane.cpp":
                  '#include "Vano/Settings/Core/Pane.h"\n#include "Vano/MainWindow/Core/Rules.h"\n'},
             ['Vano/Settings/Core/Pane.cpp:2: includes "Vano/MainWindow/Core/Rules.h" of VanoMainWindowCore, '
              "which VanoSettingsCore does not depend on"]),
            ("the settings pane's core links the main window's",
             {"Vano/Settings/Core/CMakeLists.txt":
                  "module(VanoSettingsCore SOURCES Pane.cpp Pane.h LIBS VanoPipeline VanoMainWindowCore)"},
             ["VanoSettingsCore (settings pane) depends on VanoMainWindowCore (main window), a higher layer"]),
            ("the look's core links the pipeline",
             {"Vano/Look/Core/CMakeLists.txt":
                  "module(VanoLookCore SOURCES Drawing.cpp Drawing.h LIBS VanoStyle VanoPipeline)"},
             ["Vano/Look/Core: VanoLookCore (look) depends on VanoPipeline (core), a higher layer"]),
            ("the style links the look",
             {"Vano/Style/CMakeLists.txt": "module(VanoStyle SOURCES Sheet.cpp Sheet.h LIBS Platform VanoLookCore)"},
             ["VanoStyle (style) depends on VanoLookCore (look), a higher layer"]),
            ("a shared view links the settings pane",
             {"Vellorin_Server/UI/CMakeLists.txt":
                  "module(Vellorin_ServerUI SOURCES Panes.cpp LIBS Vellorin_Server VanoSettingsCore Qt6::Widgets)"},
             ["Vellorin_ServerUI (shared UI components) depends on VanoSettingsCore (settings pane), a higher layer"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                originals = {path: (self.source / path).read_text() for path in files}
                try:
                    for path, text in files.items():
                        (self.source / path).write_text(text)
                    self.assertFails(run_check(self.build), *expected)
                finally:
                    for path, text in originals.items():
                        (self.source / path).write_text(text)

    def test_module_folder_without_a_layer_fails(self):
        self.with_file("Gadgets/CMakeLists.txt", "module(Gadgets SOURCES Gadget.cpp)")
        self.with_file("Gadgets/Gadget.cpp", "\n")
        self.with_lines("CMakeLists.txt", "add_subdirectory(Gadgets)")
        self.assertFails(run_check(self.build), "Gadgets: module Gadgets is in no layer")

    def test_ffmpeg_outside_the_frameworks_fails(self):
        self.with_lines("Vellorin_Server/Bridge.cpp", "#include <libavutil/avutil.h>")
        self.assertFails(run_check(self.build),
                         "Vellorin_Server/Bridge.cpp:3: includes FFmpeg's <libavutil/avutil.h> outside Frameworks/")

    def test_ffmpeg_leaking_through_a_video_kit_header_fails_unless_allowed(self):
        self.with_lines("Frameworks/XQVK/Reader.h", '#include "Frameworks/XQVK/FFmpegBridge.h"')
        self.assertFails(run_check(self.build),
                         "Frameworks/XQVK/FFmpegBridge.h: a video-kit header includes FFmpeg's "
                         "<libavcodec/avcodec.h> and is reached from outside the kit",
                         "(Vellorin_Server/Bridge.h -> Frameworks/XQVK/Reader.h -> Frameworks/XQVK/FFmpegBridge.h")
        allowlist = self.folder / "allowed.txt"
        allowlist.write_text("# fixed elsewhere soon\nFrameworks/XQVK/FFmpegBridge.h\n")
        code, output = run_check(self.build, allowlist)
        self.assertEqual(code, 0, output)

    def test_allowed_header_that_no_longer_leaks_is_noted(self):
        allowlist = self.folder / "stale.txt"
        allowlist.write_text("Frameworks/XQVK/FFmpegBridge.h\n")
        code, output = run_check(self.build, allowlist)
        self.assertEqual(code, 0, output)
        self.assertIn("note: Frameworks/XQVK/FFmpegBridge.h no longer leaks FFmpeg", output)


if __name__ == "__main__":
    unittest.main()
