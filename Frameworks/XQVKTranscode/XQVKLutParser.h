// Reads LUT files into XQVKLut objects. One parser per file format, found by the file's extension; the
// Cube format is read with the media kit's Cube parser.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Platform/Error.h"

class XQVKLutParser {
public:
    virtual ~XQVKLutParser() = default;

    // The file extensions a parser exists for, as an open panel takes them ("cube").
    static QStringList supportedFormats();
    // The parser for a file extension as written (without the dot); null when none reads that format.
    static std::shared_ptr<XQVKLutParser> lutParserOfType(const QString& type);

    // Null when the file cannot be read or is not a usable table; `error`, when given, says why.
    virtual XQVKLutPtr parseLutAtURL(const QUrl& url, Platform::ErrorRef* error = nullptr) const = 0;
    virtual XQVKLutPtr parseLutInString(const QString& text, Platform::ErrorRef* error = nullptr) const = 0;
};

// The error domain of LUT parsing errors.
inline const QString kXQVKLutErrorDomain = QStringLiteral("XQVKLutErrorDomain");
