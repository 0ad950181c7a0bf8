// The script languages an application event can run, their file extensions, whether each can run on this
// machine, and running one script file with the data of an event occurrence.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

namespace TLVSystemServicesInjection {
class FileManaging;
class ShellService;
}  // namespace TLVSystemServicesInjection

namespace ZEVEventScripting {

class ScriptTypeError : public std::runtime_error {
public:
    enum class Case { shellError, prepareApplescriptFailed };

    static ScriptTypeError shellError(const QString& text) { return ScriptTypeError(Case::shellError, text); }
    static ScriptTypeError prepareApplescriptFailed() { return ScriptTypeError(Case::prepareApplescriptFailed, {}); }

    Case kind() const { return kind_; }
    const QString& text() const { return text_; }
    QString localizedDescription() const;

private:
    ScriptTypeError(Case kind, QString text);
    Case kind_;
    QString text_;
};

class ScriptType {
public:
    enum Case { applescript, python };

    constexpr ScriptType(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // The first type, in case order, whose extensions hold the text; exact and case-sensitive.
    static std::optional<ScriptType> fromFileExtension(const QString& fileExtension);
    static std::optional<ScriptType> fromURL(const QUrl& url);
    static std::optional<ScriptType> fromRawValue(const QString& rawValue);
    static QList<ScriptType> allCases() { return {applescript, python}; }
    // "AppleScript, Python"
    static QString allAllowedNames();
    // The cases a script can be chosen in on this system, in case order: AppleScript only where its runner
    // ("/usr/bin/osascript") is, which no Linux system has.
    static QList<ScriptType> offeredCases();
    // Their names, joined with the separator ("Python").
    static QString offeredNames(const QString& separator);

    QString rawValue() const;
    // Without the leading dot, lower case.
    QStringList fileExtensions() const;

    // Whether the language can run here. Blocks (it may start a child), so not for the main thread.
    bool isInstalled(TLVSystemServicesInjection::FileManaging& fileManager) const;

    // Runs the script with the event data and returns its trimmed standard output. Blocks until the script
    // has ended; there is no time-out. Throws ScriptTypeError.
    QString execute(const QUrl& url, const QVariantMap& elements,
                    TLVSystemServicesInjection::ShellService& shell) const;

    // The AppleScript source of the file with each placeholder "{key}" of the map replaced, in one pass, by
    // the key's value made safe for a double-quoted string literal. Throws ScriptTypeError.
    static QString prepareAppleScript(const QUrl& script, const QVariantMap& arguments);
    // The text put in the source for one value: the value as text, then escaped for a string literal.
    static QString appleScriptLiteralText(const QVariant& value);

private:
    Case value_;
};

}  // namespace ZEVEventScripting
