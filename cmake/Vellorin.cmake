# Helpers shared by every module folder: warnings, sanitizers, modules and tests.

if(VELLORIN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VELLORIN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VELLORIN_SANITIZE STREQUAL "")
    message(FATAL_ERROR "Unknown VELLORIN_SANITIZE value '${VELLORIN_SANITIZE}'")
endif()

# Our own code builds with every warning as an error; third-party headers are included as system headers.
function(vellorin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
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

# vellorin_add_test(<name> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest executable per module, registered with CTest. GUI tests get a QGuiApplication
# on the offscreen platform; the others a QCoreApplication.
function(vellorin_add_test name)
    cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE vellorin_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE vellorin_test_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    vellorin_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELLORIN_RESOURCES_DIR=${PROJECT_SOURCE_DIR}/resources;VELLORIN_TEST_MEDIA_DIR=${CMAKE_BINARY_DIR}/test-media")
endfunction()
