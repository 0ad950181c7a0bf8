// The injectable way to start a child process and collect what it printed. Calls block until the child has
// exited, so callers run them on a worker thread, never on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace spdlog {
class logger;
}

namespace TLVSystemServicesInjection {

// What a child printed, each stream decoded as UTF-8 (invalid UTF-8 counts as empty) and trimmed.
struct ShellOutput {
    QString standardOut;
    QString standardError;
};

// Optional logger of the logging facade; null logs nothing.
using ShellLogger = std::shared_ptr<spdlog::logger>;

// A child that could not be started, or that exited with a status other than 0.
class ShellError : public std::runtime_error {
public:
    enum class Case { shellCommandFailed };

    explicit ShellError(QString text);

    Case kind() const { return Case::shellCommandFailed; }
    const QString& text() const { return text_; }
    // The carried text, looked up in the application's translations.
    QString errorDescription() const;
    QString localizedDescription() const { return errorDescription(); }

private:
    QString text_;
};

class ShellService {
public:
    virtual ~ShellService() = default;

    // Runs the command through "/bin/bash -c".
    virtual ShellOutput execute(const QString& command, const ShellLogger& log) = 0;
    // Runs the executable at the launch path (not looked up in PATH) with the arguments. Throws ShellError.
    virtual ShellOutput task(const QString& launchPath, const QStringList& arguments, const ShellLogger& log) = 0;

    ShellOutput execute(const QString& command) { return execute(command, nullptr); }
};

}  // namespace TLVSystemServicesInjection
