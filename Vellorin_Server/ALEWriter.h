// Avid Log Exchange (ALE) logs: a small document model (header, columns, rows of texts) and the writer that
// renders it as tab-delimited text and writes it to a file.
#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Platform/Error.h"

namespace Vellorin_Server {

struct ALEColumnDefinition {
    QString name;
    // Shown in a row that has no value of its own for the column.
    QString defaultValue;

    bool operator==(const ALEColumnDefinition&) const = default;
};

namespace ALEColumns {
inline ALEColumnDefinition column(const QString& name, const QString& defaultValue = {}) {
    return {name, defaultValue};
}
}  // namespace ALEColumns

struct ALEHeader {
    // Kept for the model's sake: the writer always writes tabs and no notes.
    QString fieldDelimiter = QStringLiteral("\t");
    std::optional<QString> videoFormat;
    std::optional<QString> audioFormat;
    std::optional<QString> fps;
    QMap<QString, QString> notes;
};

struct ALERow {
    QMap<QString, QString> data;

    QString value(const ALEColumnDefinition& column) const { return data.value(column.name, column.defaultValue); }
    void setValue(const QString& value, const ALEColumnDefinition& column) { data.insert(column.name, value); }
    QStringList orderedValues(const std::vector<ALEColumnDefinition>& columns) const;
    // A copy with the entries added, replacing those of the same names.
    ALERow withValues(const QMap<QString, QString>& values) const;
    ALERow withValue(const QString& value, const ALEColumnDefinition& column) const;

    bool operator==(const ALERow&) const = default;
};

struct ALEDocument {
    ALEHeader header;
    std::vector<ALERow> rows;

    // Every name used by any row, once, sorted by Unicode scalar values ("Aspect Ratio" before "Camera",
    // "Scene" before "Sensor FPS"), each with an empty default.
    std::vector<ALEColumnDefinition> columns() const;
};

class ALEWriterError : public std::runtime_error {
public:
    enum class Code { emptyRows = 0, invalidDelimiter = 1 };

    explicit ALEWriterError(Code code);
    Code code() const { return code_; }
    // The error object callers of the module see: domain "Vellorin_Server.ALEWriterError", the case's number
    // and the platform's generic description.
    Platform::Error error() const;

private:
    Code code_;
};

class ALEWriter {
public:
    // The whole log text, lines ended by line feeds. Tabs and line breaks inside any field (header values,
    // column names, row values) become single spaces, so no value can shift a column or start a line.
    // Throws ALEWriterError (emptyRows) for a document without rows.
    QString render(const ALEDocument& document) const;
    // Renders, creates the file's folder chain when missing and writes the text in UTF-8, replacing a regular
    // file atomically. Throws ALEWriterError, or Platform::FileOutputError naming the file and the reason.
    void write(const ALEDocument& document, const QUrl& url) const;
};

}  // namespace Vellorin_Server
