// A file the kit could not read or write: missing, unreadable, not a regular file, in an encoding we cannot
// tell, or a write that failed. error() is the file-system error object a caller can show unchanged.
#pragma once

#include <stdexcept>

#include "Platform/Error.h"

namespace PellixKit {

class FileError : public std::runtime_error {
public:
    explicit FileError(Platform::Error error)
        : std::runtime_error(error.localizedDescription().toStdString()), error_(std::move(error)) {}

    const Platform::Error& error() const { return error_; }

    // Codes of the platform's file errors, so callers can tell the cases apart.
    static constexpr qint64 noSuchFile = 4;
    static constexpr qint64 readUnknown = 256;
    static constexpr qint64 readNoPermission = 257;
    static constexpr qint64 readNoSuchFile = 260;
    static constexpr qint64 readUnsupportedScheme = 262;
    static constexpr qint64 readUnknownStringEncoding = 264;
    static constexpr qint64 writeUnknown = 512;
    static constexpr qint64 writeNoPermission = 513;
    static constexpr qint64 writeUnsupportedScheme = 518;

private:
    Platform::Error error_;
};

}  // namespace PellixKit
