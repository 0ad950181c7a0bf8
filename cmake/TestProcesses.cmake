# How CTest runs a test executable's cases: one process per GoogleTest suite (the default) or per case.
#
# A sanitized test process spends 0.15 to 0.4 s of processor time starting and ending (loading Qt's and FFmpeg's
# libraries, LeakSanitizer's scan at exit) before and after any test of its own, and an X server test starts
# its own server. With one process per case that start was a fifth of the whole test run on two cores; with one
# per suite it is paid about a third as often, while CTest still spreads the suites over its jobs. A suite's
# cases share the process (and its private profile folder), as they do when the executable runs by hand.
#
#   -DVELLORIN_TEST_PROCESS=suite   CTest lists "<Executable>.<Suite>", run with --gtest_filter=<Suite>.*
#   -DVELLORIN_TEST_PROCESS=case    CTest lists "<Executable>.<Suite>.<Test>", each case a process of its own
#
# With one process per suite, the executables named in cmake/OneProcessTests.cmake run their quick suites in one
# process, listed as "<Executable>", and each of their long suites named there in one of its own.
#
# With one process per suite, the executable lists its suites as soon as it is linked, so the listing runs beside
# the build's other steps instead of one executable after another when CTest starts (a sanitized executable
# takes a quarter of a second to list); CTest lists again only an executable newer than its list. With one
# process per case, the executable is listed when CTest starts, under CTest's environment.
#
# CTest reads this file too (with VELLORIN_LISTING_TEST_SUITES set), to write the list of an executable's suites.

include("${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake")
if(NOT VELLORIN_LISTING_TEST_SUITES)
    include("${CMAKE_CURRENT_LIST_DIR}/OneProcessTests.cmake")
    set(VELLORIN_TEST_PROCESS "suite" CACHE STRING "One CTest test per GoogleTest suite (suite) or per test case (case)")
    set_property(CACHE VELLORIN_TEST_PROCESS PROPERTY STRINGS suite case)
endif()

# The exit status a suite's process ends with when each of its cases was skipped and none failed (the test main
# returns it when VELLORIN_TEST_SKIPPED_EXIT_STATUS says so), so CTest reports the suite as not run. A
# skip message in the output cannot say that once several cases share it: CTest would report a suite whose other
# case failed as skipped.
set(_vellorin_skipped_exit_status 77)

# vellorin_add_ctest_entries(<target> TIMEOUT seconds ENVIRONMENT var=value...)
function(vellorin_add_ctest_entries name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
    if(VELLORIN_TEST_PROCESS STREQUAL "case")
        # Parameter values stay out of the names: they may print addresses, which change from run to run.
        gtest_discover_tests(${name} TEST_PREFIX "${name}." TEST_LIST ${name}_TESTS NO_PRETTY_TYPES
            NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
        # gtest_discover_tests would split a list-valued ENVIRONMENT into separate arguments, so the
        # properties go on the listed tests from a file CTest reads after the list.
        set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
        file(WRITE "${properties_file}"
            "if(${name}_TESTS)\n"
            "  set_tests_properties(\${${name}_TESTS} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${name}\n"
            "    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
        return()
    elseif(NOT VELLORIN_TEST_PROCESS STREQUAL "suite")
        message(FATAL_ERROR "Unknown VELLORIN_TEST_PROCESS value '${VELLORIN_TEST_PROCESS}'")
    endif()

    list(APPEND ARG_ENVIRONMENT "VELLORIN_TEST_SKIPPED_EXIT_STATUS=${_vellorin_skipped_exit_status}")
    if(name IN_LIST VELLORIN_ONE_PROCESS_TESTS)
        # The quick suites in one process, each long one in a process of its own: nothing to list. Each gets
        # the time-out of a suite of four cases or more.
        math(EXPR timeout "${ARG_TIMEOUT} * 4")
        set(tests ${name})
        set(filter "")
        foreach(suite IN LISTS VELLORIN_SEPARATE_SUITES_${name})
            string(APPEND filter "${suite}.*:")
            list(APPEND tests ${name}.${suite})
            add_test(NAME ${name}.${suite} COMMAND ${name} --gtest_filter=${suite}.*)
        endforeach()
        if(filter)
            add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${filter})
        else()
            add_test(NAME ${name} COMMAND ${name})
        endif()
        set_tests_properties(${tests} PROPERTIES TIMEOUT ${timeout} LABELS ${name}
            SKIP_RETURN_CODE ${_vellorin_skipped_exit_status} ENVIRONMENT "${ARG_ENVIRONMENT}")
        vellorin_set_test_costs(${tests})
        return()
    endif()
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    # The list is written again whenever the executable is newer than it.
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(executable [==[$<TARGET_FILE:${name}>]==])
set(suites_file [==[${suites_file}]==])
if(NOT EXISTS \"\${executable}\")
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
elseif(NOT EXISTS \"\${suites_file}\" OR \"\${executable}\" IS_NEWER_THAN \"\${suites_file}\")
  set(VELLORIN_LISTING_TEST_SUITES ON)
  include([==[${CMAKE_CURRENT_FUNCTION_LIST_FILE}]==])
  vellorin_write_test_suites(NAME [==[${name}]==] EXECUTABLE \"\${executable}\" OUTPUT \"\${suites_file}\"
    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
endif()
if(EXISTS \"\${suites_file}\")
  include(\"\${suites_file}\")
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")

    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_listing.cmake")
    file(GENERATE OUTPUT "${list_file}" CONTENT
"set(VELLORIN_LISTING_TEST_SUITES ON)
include([==[${CMAKE_CURRENT_FUNCTION_LIST_FILE}]==])
vellorin_write_test_suites(NAME [==[${name}]==] EXECUTABLE [==[$<TARGET_FILE:${name}>]==] OUTPUT [==[${suites_file}]==]
  WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
")
    add_custom_command(TARGET ${name} POST_BUILD COMMAND "${CMAKE_COMMAND}" -P "${list_file}" VERBATIM)
endfunction()

# Runs the executable with --gtest_list_tests and writes a CTest file with one test per suite. Each suite gets
# the executable's TIMEOUT for each of its first four cases: a hang still ends, and a long suite has room.
function(vellorin_write_test_suites)
    cmake_parse_arguments(ARG "" "NAME;EXECUTABLE;OUTPUT;WORKING_DIRECTORY;TIMEOUT" "ENVIRONMENT" ${ARGN})
    # Listing runs no test, so LeakSanitizer's scan at exit (a third of a listing's time) is left out. CTest reads
    # this file in its own process, so the variable is put back as it was.
    if(DEFINED ENV{ASAN_OPTIONS})
        set(asan_options "$ENV{ASAN_OPTIONS}")
    endif()
    set(ENV{ASAN_OPTIONS} "$ENV{ASAN_OPTIONS}:detect_leaks=0")
    execute_process(COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        TIMEOUT 120 RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
    if(DEFINED asan_options)
        set(ENV{ASAN_OPTIONS} "${asan_options}")
    else()
        unset(ENV{ASAN_OPTIONS})
    endif()
    if(NOT result EQUAL 0)
        string(REPLACE "\n" "\n    " listing "${listing}${errors}")
        message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n    ${listing}")
    endif()
    # Parameter values (after "#") may hold anything, brackets and semicolons included; names do not.
    string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
            set(suite "${CMAKE_MATCH_1}")
            list(APPEND suites "${suite}")
            set(count_${suite} 0)
        elseif(suite AND line MATCHES "^  [^ ]")
            math(EXPR count_${suite} "${count_${suite}} + 1")
        endif()
    endforeach()
    set(content "")
    set(names "")
    foreach(suite IN LISTS suites)
        if(count_${suite} EQUAL 0)
            continue()
        endif()
        set(cases ${count_${suite}})
        if(cases GREATER 4)
            set(cases 4)
        endif()
        math(EXPR timeout "${ARG_TIMEOUT} * ${cases}")
        set(test "${ARG_NAME}.${suite}")
        list(APPEND names "${test}")
        vellorin_test_cost("${test}" cost)
        string(APPEND content
            "add_test([==[${test}]==] [==[${ARG_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==]\n"
            "  TIMEOUT ${timeout} LABELS [==[${ARG_NAME}]==] SKIP_RETURN_CODE ${_vellorin_skipped_exit_status}\n"
            "  ENVIRONMENT [==[${ARG_ENVIRONMENT}]==] COST ${cost})\n")
    endforeach()
    file(WRITE "${ARG_OUTPUT}" "${content}")
endfunction()
