# Build speed: the linker, the sanitizer builds' optimisation, precompiled headers and unity builds.
# CI runs on two cores without a compiler cache, so every compiler start and every header parsed twice counts.
#
# Every target of ours gets vellorin_target_defaults(<target>) (vellorin_warnings calls it). The choice is made
# at the end of the configuration, once each target's libraries are all known, from what the target links:
#
#   kind      precompiled (cmake/pch/*.h)                          when the target links
#   core      the C++ library, Qt Core                             every target of ours (Qt Core: Qt6::Core)
#   gui       + Qt Gui                                             Qt6::Gui (directly or through its libraries)
#   widgets   + Qt Widgets                                         Qt6::Widgets
#   spdlog    + spdlog                                             spdlog::spdlog (not through a PRIVATE link)
#   ffmpeg    + FFmpeg's libraries                                 PkgConfig::FFMPEG itself (the kit's sources)
#   test      + GoogleTest and GoogleMock                          GTest::gtest
#
# Only outside headers are precompiled: ours change too often, and a change to one would rebuild every target.
# A target with fewer than VELLORIN_PCH_MIN_SOURCES sources compiles the headers faster than it would build
# and load a precompiled copy, so it has none.
#
# Precompiled headers are off by default (-DVELLORIN_PCH=ON turns them on): with unity batches of eight the
# outside headers are parsed once per batch anyway, and g++ spent longer building a precompiled copy for each
# target than the batches saved by loading it -- a whole sanitizer build on one core took 1,135 s with them
# and 961 s without, side by side (bench/RESULTS.md).
#
# Unity builds: a target's sources compile in batches of VELLORIN_UNITY_BATCH_SIZE, each batch one translation
# unit, so the outside headers are parsed once per batch. Sources of one target then share a unit: two files
# with the same name in an unnamed namespace (or the same static function) no longer compile. Rename one or
# take the target out with vellorin_no_unity_build(<target> [SOURCES file...]).

include(CheckLinkerFlag)

option(VELLORIN_PCH "Precompile the heavy outside headers (Qt, FFmpeg, GoogleTest, spdlog) per target" OFF)
option(VELLORIN_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(VELLORIN_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity-build batch")
set(VELLORIN_PCH_MIN_SOURCES 3 CACHE STRING "Sources a target needs before it gets precompiled headers")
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

function(_vellorin_linked_directly target library out)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(${out} OFF PARENT_SCOPE)
    if(links AND library IN_LIST links)
        set(${out} ON PARENT_SCOPE)
    endif()
endfunction()

function(_vellorin_real_name name out)
    set(${out} "${name}" PARENT_SCOPE)
    if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
            set(${out} "${aliased}" PARENT_SCOPE)
        endif()
    endif()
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

    if(NOT VELLORIN_PCH OR source_count LESS VELLORIN_PCH_MIN_SOURCES)
        return()
    endif()
    _vellorin_compile_closure(${target} closure)
    set(headers "${_vellorin_pch_dir}/std.h")
    foreach(kind IN ITEMS Qt6::Core:qtcore Qt6::Gui:gui Qt6::Widgets:widgets spdlog::spdlog:spdlog GTest::gtest:test)
        string(REPLACE ":" ";" kind "${kind}")
        list(GET kind 0 library)
        list(GET kind 1 header)
        _vellorin_real_name(${library} library)
        if(library IN_LIST closure)
            list(APPEND headers "${_vellorin_pch_dir}/${header}.h")
        endif()
    endforeach()
    # FFmpeg's headers only where the target's own sources may include them: the layering keeps them inside
    # the video kit and its tests.
    _vellorin_linked_directly(${target} PkgConfig::FFMPEG ffmpeg)
    if(ffmpeg)
        list(APPEND headers "${_vellorin_pch_dir}/ffmpeg.h")
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
