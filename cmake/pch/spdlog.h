// Precompiled for targets that compile against spdlog (cmake/BuildSpeed.cmake). Outside headers only; a source
// still includes what it uses.
#include <spdlog/spdlog.h>
