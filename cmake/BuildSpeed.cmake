# Build speed: the linker, the sanitizer builds' optimisation, precompiled headers and unity builds.
# CI runs on two cores without a compiler cache, so every compiler start and every header parsed twice counts.
#
# Every target of ours gets vellorin_target_defaults(<target>) (vellorin_warnings calls it). The choice is made
# at the end of the configuration, once each target's sources and options are all known.
#
# Precompiled headers: two precompiled copies of the outside headers most of our sources include, each built
# once and loaded by every target of its kind (CMake's REUSE_FROM):
#
#   vellorin_pch_modules   cmake/pch/std.h, qtcore.h, gui.h    every target of ours but the test programs
#   vellorin_pch_tests     + cmake/pch/test.h (GoogleTest)      the test programs (vellorin_add_test)
#
# g++ loads a precompiled copy only when the compilation's options match the ones it was built with
# (-Winvalid-pch, an error with -Werror, says so otherwise), so the test programs' sources, which compile with
# options of their own (VELLORIN_TEST_SOURCE_OPTIMIZATION, VELLORIN_TEST_SOURCE_CHECKS), have a copy of their own,
# and a source with options of its own (COMPILE_OPTIONS) or a target with options of its own (listed in
# VELLORIN_PCH_EXCLUDED) compiles without one.
#
# Only outside headers are precompiled: ours change too often, and a change to one would rebuild every target.
# A source still includes what it uses: a build with a compiler cache has no precompiled headers (below), and fails
# on a missing include.
#
# Measured (bench/RESULTS.md): a whole clean sanitizer build takes 14 % less processor time with them; a small
# test batch compiles 25 % faster, the largest no faster (their time is their own code). A copy for each target,
# as before, cost more than it saved (each took 10 to 20 s to build).
#
# Unity builds: a target's sources compile in batches of VELLORIN_UNITY_BATCH_SIZE, each batch one translation
# unit, so the outside headers are parsed once per batch. Sources of one target then share a unit: two files
# with the same name in an unnamed namespace (or the same static function) no longer compile. Rename one or
# take the target out with vellorin_no_unity_build(<target> [SOURCES file...]).

include(CheckLinkerFlag)

# Precompiled headers are off with a compiler cache in use (ccache found and CCACHE_DISABLE not set): ccache does not cache a
# compilation that loads a precompiled copy unless told to be sloppy, and the copy differs from one build folder to
# the next, so one worktree could no longer reuse what another compiled. Without a cache (CI: .ci/run, and
# bench/ci_time.sh) they are on. Decided when the build folder is first configured.
if(CCACHE_PROGRAM AND NOT DEFINED ENV{CCACHE_DISABLE})
    set(_vellorin_pch_default OFF)
else()
    set(_vellorin_pch_default ON)
endif()
option(VELLORIN_PCH "Precompile the heavy outside headers (C++ library, Qt, GoogleTest) once for all targets"
    ${_vellorin_pch_default})
option(VELLORIN_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(VELLORIN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity-build batch")
set(VELLORIN_LINKER "auto" CACHE STRING "Linker: auto (mold, else lld, else the compiler's default), mold, lld, bfd or gold")
set(VELLORIN_SANITIZE_OPTIMIZATION "-Og -g1" CACHE STRING
    "Optimisation and debug-information flags of the sanitizer builds (with the RelWithDebInfo build type)")

# The linker. mold and lld link the sanitizer builds' test programs many times faster than the default bfd.
if(VELLORIN_LINKER STREQUAL "auto")
    set(_vellorin_linkers mold lld)
else()
    set(_vellorin_linkers ${VELLORIN_LINKER})
endif()
foreach(_linker IN LISTS _vellorin_linkers)
    check_linker_flag(CXX "-fuse-ld=${_linker}" VELLORIN_LINKER_${_linker}_WORKS)
    if(VELLORIN_LINKER_${_linker}_WORKS)
        add_link_options("-fuse-ld=${_linker}")
        message(STATUS "Linker: ${_linker}")
        break()
    elseif(NOT VELLORIN_LINKER STREQUAL "auto")
        message(FATAL_ERROR "The linker '${VELLORIN_LINKER}' is not usable here")
    endif()
endforeach()

# The sanitizer builds compile at -Og with line tables (-g1): most of their time is the compiler's front end
# and its optimiser, and the sanitizers need neither -O2 nor full debug information. -Og keeps every access the
# sanitizers check (no more is optimised away than at -O1), and -g1 still gives file and line in their reports.
# NDEBUG stays as RelWithDebInfo sets it, so the tests run the code as it ships.
if(VELLORIN_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "${VELLORIN_SANITIZE_OPTIMIZATION} -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "${VELLORIN_SANITIZE_OPTIMIZATION} -DNDEBUG")
endif()

set(_vellorin_pch_dir "${CMAKE_CURRENT_LIST_DIR}/pch")

include("${CMAKE_CURRENT_LIST_DIR}/UnityExcluded.cmake")

# vellorin_no_unity_build(<target> [SOURCES file...]): the target, or only the named sources of it, compile
# one file per unit.
function(vellorin_no_unity_build target)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    if(ARG_SOURCES)
        set_source_files_properties(${ARG_SOURCES} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    else()
        set_property(TARGET ${target} PROPERTY VELLORIN_NO_UNITY ON)
    endif()
endfunction()

# Targets of ours compiled with options of their own, which therefore load no precompiled copy.
#   PellixKit_Media: -ffp-contract=off (its arithmetic must round as ffmpeg's does)
set(VELLORIN_PCH_EXCLUDED PellixKit_Media)

# _vellorin_pch_donor(<name> [TEST]): the target that builds one precompiled copy, made once. It compiles an
# empty source with the options its users compile with; it is never linked.
function(_vellorin_pch_donor name)
    if(TARGET ${name})
        return()
    endif()
    cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
    set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the precompiled headers other targets load (cmake/BuildSpeed.cmake).\n")
    add_library(${name} OBJECT "${source}")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    # g++ loads the copy only into a compilation that defines every macro its build defined: so the copy is built
    # with Qt Core's definitions, which every target of ours has, and only the header folders of Qt Gui, whose
    # QT_GUI_LIB a target without Qt Gui lacks (no header reads it).
    target_link_libraries(${name} PRIVATE Qt6::Core)
    target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>)
    set(headers std.h qtcore.h gui.h)
    if(ARG_TEST)
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
        list(APPEND headers test.h)
        vellorin_test_source_options(${name})
    endif()
    list(TRANSFORM headers PREPEND "${_vellorin_pch_dir}/")
    target_compile_options(${name} PRIVATE -Wall -Wextra $<$<BOOL:${VELLORIN_WERROR}>:-Werror>)
    target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# vellorin_target_defaults(<target>): precompiled headers and unity build, chosen when the configuration ends.
function(vellorin_target_defaults target)
    get_property(done TARGET ${target} PROPERTY VELLORIN_DEFAULTS_PENDING)
    if(done)
        return()
    endif()
    set_property(TARGET ${target} PROPERTY VELLORIN_DEFAULTS_PENDING ON)
    # A deferred call reads its arguments when it runs, so the target's name goes in as text now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _vellorin_apply_target_defaults [[${target}]])")
endfunction()

# What a target's compilation sees of its libraries: its own links and, through them, their public links
# (a PRIVATE link of a static library reaches its users only as $<LINK_ONLY:...>, without its headers).
function(_vellorin_compile_closure target out)
    set(seen "")
    get_target_property(queue ${target} LINK_LIBRARIES)
    if(NOT queue)
        set(queue "")
    endif()
    while(queue)
        list(POP_FRONT queue item)
        if(item MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${item}")
            continue()
        endif()
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            set(item ${aliased})
        endif()
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
        if(more)
            list(APPEND queue ${more})
        endif()
    endwhile()
    set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# The moc output of a unity-built target compiles in one of its batches instead of a unit of its own: each
# moc unit parsed Qt's headers and the target's once more just for a few tables (a tenth of the whole build's
# compile time, for under a hundredth of its code). A source of the build folder includes the target's
# mocs_compilation.cpp, which AUTOMOC still writes and updates, and which no longer compiles by itself.
function(_vellorin_moc_in_unity target)
    get_target_property(automoc ${target} AUTOMOC)
    get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
    get_target_property(autogen_dir ${target} AUTOGEN_BUILD_DIR)
    if(NOT automoc OR multi_config OR autogen_dir)
        return()
    endif()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(mocs "${binary_dir}/${target}_autogen/mocs_compilation.cpp")
    set(unit "${binary_dir}/CMakeFiles/${target}.dir/mocs_in_unity.cpp")
    file(CONFIGURE OUTPUT "${unit}" CONTENT "#include \"${mocs}\"\n")
    set_source_files_properties("${mocs}" TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
    set_source_files_properties("${unit}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOMOC ON)
    target_sources(${target} PRIVATE "${unit}")
endfunction()

function(_vellorin_apply_target_defaults target)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources source_count)

    get_property(no_unity TARGET ${target} PROPERTY VELLORIN_NO_UNITY)
    if(VELLORIN_UNITY_BUILD AND NOT no_unity AND source_count GREATER 1)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${VELLORIN_UNITY_BATCH_SIZE})
        # In a unity unit every source but the unit itself counts as a header to g++, so a type that holds a
        # type of its own file's unnamed namespace (a pimpl's state, a test fixture) would be reported as one
        # shared between files. Each source still compiles as its own file in a build without unity.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
            cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
            if(relative IN_LIST VELLORIN_UNITY_EXCLUDED)
                set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target} PROPERTIES
                    SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        _vellorin_moc_in_unity(${target})
    endif()

    if(NOT VELLORIN_PCH OR target IN_LIST VELLORIN_PCH_EXCLUDED OR source_count EQUAL 0)
        return()
    endif()
    # The copies are built with Qt Core's definitions and options (-fPIC among them), which a target without Qt
    # lacks.
    _vellorin_compile_closure(${target} closure)
    if(NOT Qt6::Core IN_LIST closure)
        return()
    endif()
    get_target_property(test_program ${target} VELLORIN_TEST_PROGRAM)
    if(test_program)
        _vellorin_pch_donor(vellorin_pch_tests TEST)
        target_precompile_headers(${target} REUSE_FROM vellorin_pch_tests)
    else()
        _vellorin_pch_donor(vellorin_pch_modules)
        target_precompile_headers(${target} REUSE_FROM vellorin_pch_modules)
    endif()
    # A target of one source compiles AUTOMOC's output as a unit of its own, mostly empty: loading the copy
    # would cost it more than its few Qt headers.
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(unity ${target} UNITY_BUILD)
    if(automoc AND NOT unity)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # A source with options of its own would not match the precompiled copy.
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE absolute)
        get_source_file_property(options "${absolute}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(options)
            set_source_files_properties("${absolute}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()
