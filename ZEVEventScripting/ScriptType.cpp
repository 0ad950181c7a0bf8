#include "ZEVEventScripting/ScriptType.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

#include "PellixKit/Core/KitExtensions.h"
#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/Services/Shell.h"

namespace ZEVEventScripting {
namespace {

using TLVSystemServicesInjection::Shell;
using TLVSystemServicesInjection::ShellError;
using TLVSystemServicesInjection::ShellOutput;

const QString kOsascript = QStringLiteral("/usr/bin/osascript");

QString compactJSON(const QJsonDocument& document) {
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

// The value as the text a script sees.
QString textOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return compactJSON(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())));
        case QMetaType::QVariantHash:
            return compactJSON(QJsonDocument(QJsonObject::fromVariantHash(value.toHash())));
        case QMetaType::QStringList:
            return value.toStringList().join(QLatin1Char(':'));
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            const bool allTexts = std::all_of(list.begin(), list.end(),
                                              [](const QVariant& v) { return v.typeId() == QMetaType::QString; });
            if (allTexts) return QVariant(list).toStringList().join(QLatin1Char(':'));
            return compactJSON(QJsonDocument(QJsonArray::fromVariantList(list)));
        }
        default:
            return value.toString();
    }
}

// Scripts are run on the user's word: only a regular file, whose reading never waits (a FIFO would hold the
// event, and the batch behind it, for as long as nobody writes to it).
constexpr qint64 kLargestScriptFile = qint64(16) << 20;

// An AppleScript source as text; compiled scripts (binary, without their source) have none.
std::optional<QString> appleScriptSource(const QUrl& script) {
    if (!script.isLocalFile()) return std::nullopt;
    QByteArray bytes;
    try {
        bytes = PellixKit::readRegularFile(script.toLocalFile(), kLargestScriptFile);
    } catch (const PellixKit::FileSystemError&) {
        return std::nullopt;
    }
    if (bytes.contains('\0')) return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString source = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return source;
}

QString runAndCheck(TLVSystemServicesInjection::ShellService& shell, const QString& launchPath,
                    const QStringList& arguments) {
    ShellOutput output;
    try {
        output = shell.task(launchPath, arguments, nullptr);
    } catch (const ShellError& error) {
        throw ScriptTypeError::shellError(error.localizedDescription());
    }
    if (!output.standardError.isEmpty()) throw ScriptTypeError::shellError(output.standardError);
    return output.standardOut;
}

}  // namespace

ScriptTypeError::ScriptTypeError(Case kind, QString text)
    : std::runtime_error(text.toStdString()), kind_(kind), text_(std::move(text)) {}

QString ScriptTypeError::localizedDescription() const {
    if (kind_ == Case::prepareApplescriptFailed) {
        return QCoreApplication::translate("Localizable", "Failed to parse apple script",
                                           "Error message. Could not parse the script");
    }
    const QString message = QStringLiteral("Script returned error: ") + text_;
    return QCoreApplication::translate("Localizable", message.toUtf8().constData(),
                                       "Error message. Shell command failed with a specific message.");
}

std::optional<ScriptType> ScriptType::fromFileExtension(const QString& fileExtension) {
    for (ScriptType type : allCases()) {
        if (type.fileExtensions().contains(fileExtension)) return type;
    }
    return std::nullopt;
}

std::optional<ScriptType> ScriptType::fromURL(const QUrl& url) {
    const QString name = QFileInfo(url.path()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return std::nullopt;  // no extension (a leading dot names a hidden file)
    return fromFileExtension(name.mid(dot + 1));
}

std::optional<ScriptType> ScriptType::fromRawValue(const QString& rawValue) {
    for (ScriptType type : allCases()) {
        if (type.rawValue() == rawValue) return type;
    }
    return std::nullopt;
}

QString ScriptType::allAllowedNames() {
    QStringList names;
    for (ScriptType type : allCases()) names.append(type.rawValue());
    return names.join(QStringLiteral(", "));
}

QList<ScriptType> ScriptType::offeredCases() {
    QList<ScriptType> offered;
    for (ScriptType type : allCases())
        if (type != applescript || QFileInfo::exists(kOsascript)) offered.append(type);
    return offered;
}

QString ScriptType::offeredNames(const QString& separator) {
    QStringList names;
    for (ScriptType type : offeredCases()) names.append(type.rawValue());
    return names.join(separator);
}

QString ScriptType::rawValue() const {
    return value_ == applescript ? QStringLiteral("AppleScript") : QStringLiteral("Python");
}

QStringList ScriptType::fileExtensions() const {
    if (value_ == applescript) {
        return {QStringLiteral("scpt"), QStringLiteral("applescript"), QStringLiteral("scptd"),
                QStringLiteral("osascript")};
    }
    return {QStringLiteral("py"), QStringLiteral("pyw")};
}

bool ScriptType::isInstalled(TLVSystemServicesInjection::FileManaging& fileManager) const {
    if (value_ == applescript) return fileManager.fileExists(QUrl::fromLocalFile(kOsascript));
    try {
        const QString path = Shell().execute(QStringLiteral("which python3")).standardOut;
        return fileManager.fileExists(QUrl::fromLocalFile(path));
    } catch (const ShellError&) {
        return false;
    }
}

QString ScriptType::execute(const QUrl& url, const QVariantMap& elements,
                            TLVSystemServicesInjection::ShellService& shell) const {
    if (value_ == applescript) {
        return runAndCheck(shell, kOsascript, {QStringLiteral("-e"), prepareAppleScript(url, elements)});
    }
    // A missing script is the interpreter's to report.
    struct stat info {};
    if (::stat(QFile::encodeName(url.toLocalFile()).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        throw ScriptTypeError::shellError(
            QStringLiteral("The script “%1” is not a regular file and is not run.").arg(url.toLocalFile()));
    const QString json = compactJSON(QJsonDocument(QJsonObject::fromVariantMap(elements)));
    QString interpreter;
    try {
        interpreter = Shell().execute(QStringLiteral("which python3")).standardOut;
    } catch (const ShellError& error) {
        throw ScriptTypeError::shellError(error.localizedDescription());
    }
    return runAndCheck(shell, interpreter, {url.toLocalFile(), json});
}

QString ScriptType::appleScriptLiteralText(const QVariant& value) {
    QString text = textOf(value);
    text.replace(QStringLiteral("\\/"), QStringLiteral("/"));  // the JSON writer's escaped slashes
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return text;
}

QString ScriptType::prepareAppleScript(const QUrl& script, const QVariantMap& arguments) {
    const std::optional<QString> source = appleScriptSource(script);
    if (!source) throw ScriptTypeError::prepareApplescriptFailed();
    if (arguments.isEmpty()) return *source;

    // One pass over the source: text put in for one placeholder is never searched for another.
    QStringList keys = arguments.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList alternatives;
    for (const QString& key : keys) alternatives.append(QRegularExpression::escape(key));
    const QRegularExpression placeholder(QStringLiteral("\\{(") + alternatives.join(QLatin1Char('|')) +
                                         QStringLiteral(")\\}"));

    QString result;
    qsizetype copied = 0;
    for (auto it = placeholder.globalMatch(*source); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(*source).mid(copied, match.capturedStart() - copied);
        result += appleScriptLiteralText(arguments.value(match.captured(1)));
        copied = match.capturedEnd();
    }
    result += QStringView(*source).mid(copied);
    return result;
}

}  // namespace ZEVEventScripting
