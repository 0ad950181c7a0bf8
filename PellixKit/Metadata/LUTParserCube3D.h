// Reads Cube LUT text (".cube" files) into a LUT. Only the grammar is checked here; whether the entry
// count fits the size is LUT::validate()'s job. Stateless and safe to call from any thread.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include "PellixKit/Metadata/FileError.h"
#include "PellixKit/Metadata/LUT.h"

namespace PellixKit {

struct LUTParserCube3D {
    // Largest file the file entry point reads: room for a 256³ table at about 64 bytes a row. Bigger
    // files cannot be a table anyone could load and are refused before they are read.
    static constexpr qint64 maximumFileSize = qint64(1) << 30;

    // Reads the file and parses its text. Throws LUTParsingErrors(unsupportedType) unless the path
    // extension is exactly "cube" (the file is then not touched), LUTParsingErrors(badSize) for a file
    // larger than maximumFileSize, FileError when it cannot be read as text (a FIFO, socket or device is
    // refused without being waited on), and otherwise whatever parse(text) throws. Without a title line the
    // title is the file name, extension included.
    static LUT parse(const QUrl& fileURL);

    // Parses Cube text. Throws LUTParsingErrors(parserError) when the text breaks the grammar and
    // LUTParsingErrors(badSize) when it follows it but has no size line. Each skipped header line is
    // logged at info level; blank lines after it are skipped with it. Numbers are read the C-locale way whatever the
    // process locale is.
    static LUT parse(const QString& text);

    // The same on UTF-8 bytes, without a detour through QString. Bytes that are not valid UTF-8 are
    // taken as they are and simply match nothing the grammar names.
    static LUT parseUTF8(QByteArrayView utf8);
};

}  // namespace PellixKit
