// Small shared helpers of the media kit: four-character codes as text and back, file-address utilities,
// and the error raised when the file system refuses an operation.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "Platform/Error.h"

namespace PellixKit {

inline constexpr std::uint32_t kInvalidFourCharCode = 0x3F3F3F3F;  // "????"

// The code of a text of exactly four one-byte characters, first character most significant; anything else
// gives "????". Usable on literals at compile time: fourCharCode("avc1") == 0x61766331.
constexpr std::uint32_t fourCharCode(std::string_view utf8) {
    if (utf8.size() != 4) return kInvalidFourCharCode;
    std::uint32_t code = 0;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) return kInvalidFourCharCode;
        code = code * 256 + byte;
    }
    // A carriage return followed by a line feed is one character, so such a text has only three.
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        if (utf8[i] == '\r' && utf8[i + 1] == '\n') return kInvalidFourCharCode;
    }
    return code;
}
std::uint32_t fourCharCode(const QString& text);
template <std::size_t N>
constexpr std::uint32_t fourCharCode(const char (&literal)[N]) {
    return fourCharCode(std::string_view(literal, N - 1));
}

// The bytes of the code up to the first zero byte, decoded as UTF-8 (invalid sequences replaced).
QString fourCharCodeString(std::uint32_t code);

// The file-system path of a file URL (without a trailing separator); empty for other URLs.
QString fileSystemPathString(const QUrl& url);

// The file system refused an operation; carries the platform error object that describes it.
class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(Platform::Error error)
        : std::runtime_error(error.localizedDescription().toStdString()), error_(std::move(error)) {}
    const Platform::Error& error() const { return error_; }

private:
    Platform::Error error_;
};

// Codes of the read errors below, as the platform's file errors number them.
namespace FileReadErrorCode {
inline constexpr qint64 unknown = 256;
inline constexpr qint64 noPermission = 257;
inline constexpr qint64 noSuchFile = 260;
inline constexpr qint64 tooLarge = 263;
}  // namespace FileReadErrorCode

// The whole content of a regular file of at most maximumSize bytes, for the few files the kit reads whole
// (playlists, clip metadata, LUTs). Only a regular file is opened (after links) and the open never blocks: a
// FIFO, socket or device is refused unopened, and a larger file before any of it is read. Throws
// FileSystemError naming the file and the reason, with a FileReadErrorCode.
QByteArray readRegularFile(const QString& path, qint64 maximumSize);

// Creates the folder the URL names (a URL ending in "/"), or for a file URL its containing folder, with
// every missing folder above it. An existing folder is no error. Throws FileSystemError.
void makeMissingDirectories(const QUrl& url);

}  // namespace PellixKit
