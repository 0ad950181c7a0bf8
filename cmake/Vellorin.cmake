# Helpers shared by every module folder: warnings, sanitizers, modules and tests.

include(GoogleTest)
include("${CMAKE_CURRENT_LIST_DIR}/BuildSpeed.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/TestProcesses.cmake")

if(VELLORIN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    # The test programs link without PIE: an instrumented position-independent program carries hundreds of
    # thousands of relative relocations (the sanitizer's descriptions of every global), which the loader
    # applies at every start (a trivial test case starts in 0.30 s instead of 0.36 s). The code itself stays
    # position-independent, as Qt asks; only the shipped build keeps PIE.
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
elseif(VELLORIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VELLORIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown VELLORIN_SANITIZE value '${VELLORIN_SANITIZE}'")
endif()

# The test programs' own sources compile at -O0 in the sanitizer builds: the modules they test keep -Og, and
# the tests' own code (assertions, fixtures, loops over a few pictures) runs about as fast. A whole
# sanitizer build on one core took 604 s instead of 675 s; the suite, side by side, 334 s instead of 330 s.
set(VELLORIN_TEST_SOURCE_OPTIMIZATION "-O0" CACHE STRING
    "Optimisation flags for the test programs' own sources in the sanitizer builds (empty: as the modules)")

# They also leave out UndefinedBehaviorSanitizer's checks of every access (null, alignment, vptr), whose
# instrumentation of the assertion macros made up most of their compile time (about 30 % of a test batch's,
# measured in pairs). The modules keep every check, whoever calls them; the tests' own arithmetic is still
# checked, and AddressSanitizer still checks their memory accesses.
set(VELLORIN_TEST_SOURCE_CHECKS "-fno-sanitize=null,alignment,vptr" CACHE STRING
    "Sanitizer checks left out of the test programs' own sources in the AddressSanitizer build")

# vellorin_test_source_options(<target>): the options above, for a test program's own sources.
function(vellorin_test_source_options target)
    if(VELLORIN_SANITIZE AND VELLORIN_TEST_SOURCE_OPTIMIZATION)
        target_compile_options(${target} PRIVATE ${VELLORIN_TEST_SOURCE_OPTIMIZATION})
    endif()
    if(VELLORIN_SANITIZE STREQUAL "address" AND VELLORIN_TEST_SOURCE_CHECKS)
        target_compile_options(${target} PRIVATE ${VELLORIN_TEST_SOURCE_CHECKS})
    endif()
endfunction()

# Where we develop (scripts/test.sh, CI, the sanitizer builds) every warning of our own code is an error;
# third-party headers are included as system headers. A plain build (a packager's, perhaps with another
# compiler version that knows new warnings) keeps the warnings but does not fail on them.
if(VELLORIN_SANITIZE STREQUAL "")
    set(vellorin_werror_default OFF)
else()
    set(vellorin_werror_default ON)
endif()
option(VELLORIN_WERROR "Treat warnings in our own code as errors" ${vellorin_werror_default})

function(vellorin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VELLORIN_WERROR}>:-Werror>)
    # Every target of ours comes here: precompiled headers and unity build (cmake/BuildSpeed.cmake).
    vellorin_target_defaults(${target})
endfunction()

# vellorin_add_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A module is a static library named like its folder. Headers are included by their path from the
# repository root ("Platform/Dispatch.h"), so every module shares that one include root.
function(vellorin_add_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    vellorin_warnings(${name})
endfunction()

# Shared test media, made once per run (scripts/test.sh empties it) and reused by every test process.
set(VELLORIN_TEST_MEDIA_DIR "${CMAKE_BINARY_DIR}/test-media")
# What tests keep for a person to look at (screenshots of widgets), one folder per test executable; kept
# between runs.
set(VELLORIN_TEST_ARTEFACTS_DIR "${CMAKE_BINARY_DIR}/test-artefacts")

# vellorin_add_test(<name> SOURCES ... [LIBS ...] [GUI | WIDGETS | XVFB] [TIMEOUT seconds])
# One GoogleTest executable per module. CTest lists each of its suites as "<name>.<Suite>" (or, with
# -DVELLORIN_TEST_PROCESS=case, each case as "<name>.<Suite>.<Test>"), run as a process of its own (so ctest -j
# spreads them), labelled <name>. GUI tests get a
# QGuiApplication on the offscreen platform; the others a QCoreApplication. WIDGETS tests get a
# QApplication on the offscreen platform, XVFB tests one on a private X server (Xvfb) that each test process
# starts for itself: keep those few, a test process on a display costs seconds. Both link
# tests/support/Screenshot.h.
function(vellorin_add_test name)
    cmake_parse_arguments(ARG "GUI;WIDGETS;XVFB" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_XVFB)
        target_link_libraries(${name} PRIVATE vellorin_test_main_xvfb)
    elseif(ARG_WIDGETS)
        target_link_libraries(${name} PRIVATE vellorin_test_main_widgets)
    elseif(ARG_GUI)
        target_link_libraries(${name} PRIVATE vellorin_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE vellorin_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    # Every test case starts the executable afresh, so the loader's work counts hundreds of times: shared
    # libraries nothing calls (FFmpeg's filter library and what it pulls in) stay out. A test that needs
    # a library loaded only for what its loading does (a plug-in registering itself) lists it between
    # -Wl,--no-as-needed and -Wl,--as-needed in its libraries.
    target_link_options(${name} PRIVATE LINKER:--as-needed)
    set_property(TARGET ${name} PROPERTY VELLORIN_TEST_PROGRAM ON)
    vellorin_warnings(${name})
    vellorin_test_source_options(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    # One CTest test per suite or per case (cmake/TestProcesses.cmake), listed when CTest starts.
    vellorin_add_ctest_entries(${name} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        "VELLORIN_RESOURCES_DIR=${PROJECT_SOURCE_DIR}/resources"
        "VELLORIN_TEST_MEDIA_DIR=${VELLORIN_TEST_MEDIA_DIR}"
        "VELLORIN_TEST_ARTEFACTS_DIR=${VELLORIN_TEST_ARTEFACTS_DIR}")
endfunction()
