// Sets the log sink's threshold for the length of a scope and puts the previous one back.
#pragma once

#include "Platform/LogSink.h"

namespace TestSupport {

class ScopedLogThreshold {
public:
    explicit ScopedLogThreshold(Platform::LogSeverity threshold) : saved_(Platform::logThreshold()) {
        Platform::setLogThreshold(threshold);
    }
    ~ScopedLogThreshold() { Platform::setLogThreshold(saved_); }
    ScopedLogThreshold(const ScopedLogThreshold&) = delete;
    ScopedLogThreshold& operator=(const ScopedLogThreshold&) = delete;

private:
    Platform::LogSeverity saved_;
};

}  // namespace TestSupport
