// Precompiled for the test programs (cmake/BuildSpeed.cmake). Outside headers only; a source still includes
// what it uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
