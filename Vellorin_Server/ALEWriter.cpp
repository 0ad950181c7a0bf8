/*
 * Builds an ALE log as one string in memory and then puts it in a file. Writing renders first,
 * makes the folder next and writes the bytes last, so a document without rows throws before the
 * disk is touched. The column list is worked out once from the names the rows use, and that one
 * list orders both the line of names and the data lines, which keeps them aligned. Header values,
 * names and row values have tabs and line breaks taken out on the way, since those characters are
 * the layout.
 */
#include "Vellorin_Server/ALEWriter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "Platform/FileOutput.h"

namespace Vellorin_Server {
namespace {

// Works on its own copy, and neither trims nor merges spaces: "a\r\n\r\nb" becomes "a", two spaces
// and "b".
QString clean(QString field) {
    if (field.isEmpty()) return field;
    // "\r\n" first, so the pair becomes one space.
    field.replace(u'\t', u' ');
    field.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    field.replace(u'\n', u' ');
    field.replace(u'\r', u' ');
    return field;
}

// A missing or empty value leaves out the whole line, label included; "25" for FPS gives "FPS", a
// tab, "25" and a line feed.
void appendHeaderLine(QString& text, const char* label, const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return;
    text += QLatin1String(label) + u'\t' + clean(*value) + u'\n';
}

// Tabs stand only between fields, so an empty value still holds its place: "a", "" and "c" give
// "a", two tabs and "c".
void appendFields(QString& text, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) text += u'\t';
        text += clean(fields[i]);
    }
    text += u'\n';
}

// The folder chain of the file. A folder that cannot be made fails the write with the folder's own reason.
void createFolderFor(const QUrl& url) {
    if (!url.isLocalFile()) return;  // the writer reports the URL itself
    const QString path = url.toLocalFile();
    const QString folder = QFileInfo(path).absolutePath();
    std::error_code failure;
    // Folders that already exist are no failure. The overload with an error code is needed because
    // a thrown filesystem_error would pass the two catch clauses in ALEFileWriter.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), failure);
    if (!failure) return;
    const QString reason = QStringLiteral("its folder “%1” couldn’t be created (%2)")
                               .arg(folder, QString::fromLocal8Bit(failure.message()));
    // Only a denied permission has its own code; other causes share writeUnknown and are told
    // apart by the reason text.
    const qint64 code = failure == std::errc::permission_denied ? Platform::FileOutputErrorCode::writeNoPermission
                                                                : Platform::FileOutputErrorCode::writeUnknown;
    throw Platform::FileOutputError(
        Platform::Error(QStringLiteral("NSCocoaErrorDomain"), code,
                        QStringLiteral("The file “%1” couldn’t be written: %2.").arg(path, reason),
                        {{Platform::NSFilePathErrorKey, path}, {Platform::NSLocalizedFailureReasonErrorKey, reason}}));
}

}  // namespace

// The result has exactly one text per column, in the order given, because a name the row lacks
// yields the column's default.
QStringList ALERow::orderedValues(const std::vector<ALEColumnDefinition>& columns) const {
    QStringList values;
    values.reserve(qsizetype(columns.size()));
    for (const ALEColumnDefinition& column : columns) values << value(column);
    return values;
}

ALERow ALERow::withValues(const QMap<QString, QString>& values) const {
    ALERow row = *this;
    for (auto it = values.begin(); it != values.end(); ++it) row.data.insert(it.key(), it.value());
    return row;
}

ALERow ALERow::withValue(const QString& value, const ALEColumnDefinition& column) const {
    ALERow row = *this;
    row.setValue(value, column);
    return row;
}

std::vector<ALEColumnDefinition> ALEDocument::columns() const {
    // UTF-8 bytes order like the code points they encode; UTF-16 units would not above U+FFFF.
    const auto byScalarValues = [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); };
    // The set drops repeats and sorts in one go: rows with {Take, Name} and {Name, Reel} give
    // Name, Reel, Take.
    std::set<QString, decltype(byScalarValues)> names(byScalarValues);
    for (const ALERow& row : rows) {
        for (auto it = row.data.keyBegin(); it != row.data.keyEnd(); ++it) names.insert(*it);
    }
    std::vector<ALEColumnDefinition> columns;
    columns.reserve(names.size());
    for (const QString& name : names) columns.push_back(ALEColumns::column(name));
    return columns;
}

// This text reaches what() alone; error() passes on just the domain and the number of the code.
ALEWriterError::ALEWriterError(Code code)
    : std::runtime_error(code == Code::emptyRows ? "The ALE document has no rows."
                                                 : "The ALE document's field delimiter is not supported."),
      code_(code) {}

Platform::Error ALEWriterError::error() const {
    return Platform::Error(QStringLiteral("Vellorin_Server.ALEWriterError"), static_cast<qint64>(code_));
}

QString ALEWriter::render(const ALEDocument& document) const {
    if (document.rows.empty()) throw ALEWriterError(ALEWriterError::Code::emptyRows);
    QString text;
    text.reserve(4096);
    text += QStringLiteral("Heading\n");
    text += QStringLiteral("FIELD_DELIM\tTABS\n");
    appendHeaderLine(text, "VIDEO_FORMAT", document.header.videoFormat);
    appendHeaderLine(text, "AUDIO_FORMAT", document.header.audioFormat);
    appendHeaderLine(text, "FPS", document.header.fps);
    text += u'\n';

    // Rows that all have empty data give no columns; the line of names and each data line are then
    // bare line feeds.
    const std::vector<ALEColumnDefinition> columns = document.columns();
    QStringList names;
    names.reserve(qsizetype(columns.size()));
    for (const ALEColumnDefinition& column : columns) names << column.name;
    text += QStringLiteral("Column\n");
    appendFields(text, names);
    text += u'\n';

    text += QStringLiteral("Data\n");
    for (const ALERow& row : document.rows) appendFields(text, row.orderedValues(columns));
    return text;
}

void ALEWriter::write(const ALEDocument& document, const QUrl& url) const {
    const QByteArray bytes = render(document).toUtf8();
    createFolderFor(url);
    Platform::writeFileOutput(url, bytes);
}

}  // namespace Vellorin_Server
