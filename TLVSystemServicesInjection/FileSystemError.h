// A file-system operation that failed, carrying the platform's error object unchanged so that callers can
// show it or tell cases apart by domain and code.
#pragma once

#include <stdexcept>

#include "Platform/Error.h"

namespace TLVSystemServicesInjection {

class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(Platform::Error error)
        : std::runtime_error(error.localizedDescription().toStdString()), error_(std::move(error)) {}

    const Platform::Error& error() const { return error_; }

private:
    Platform::Error error_;
};

}  // namespace TLVSystemServicesInjection
