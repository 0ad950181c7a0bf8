#include "Vano/Application/CommandLineRoads.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include "Platform/Dispatch.h"
#include "Platform/FileOutput.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace Vano {
namespace {

// The write end of the pipe that carries an interrupt from the signal handler to the main thread.
int stopSignalPipe = -1;

void onStopSignal(int number) {
    const int saved = errno;
    // A thread waiting for the reader of a FIFO it writes an output to stops waiting: the batch can end.
    Platform::interruptFileWaits();
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(stopSignalPipe, &byte, 1);
    errno = saved;
}

// Until it is destroyed, SIGINT and SIGTERM cancel the batch instead of killing the process, so the file being
// written is finished and kept under its partial name. The handler is reset by its first signal: a second
// interrupt ends the process at once.
class StopSignalHandler {
public:
    explicit StopSignalHandler(const std::shared_ptr<XQVanoCommandLine>& commandLine) {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        stopSignalPipe = fds_[1];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, commandLine] {
            char bytes[16];
            while (::read(fds_[0], bytes, sizeof bytes) > 0) {
            }
            commandLine->cancelBatch();
        });
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (int number : {SIGINT, SIGTERM}) ::sigaction(number, &action, &previous_[number == SIGINT ? 0 : 1]);
    }
    ~StopSignalHandler() {
        if (!notifier_) return;
        ::sigaction(SIGINT, &previous_[0], nullptr);
        ::sigaction(SIGTERM, &previous_[1], nullptr);
        stopSignalPipe = -1;
        notifier_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    StopSignalHandler(const StopSignalHandler&) = delete;
    StopSignalHandler& operator=(const StopSignalHandler&) = delete;

private:
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[2]{};
};

}  // namespace

ExitStatus runClipIndex(const QList<QUrl>& sources, const QUrl& jsonURL) {
    Platform::ErrorRef error;
    std::vector<Platform::Error> sourceErrors;
    const bool written =
        JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(sources, jsonURL, &error, &sourceErrors);
    for (const Platform::Error& sourceError : sourceErrors) {
        std::fputs(QStringLiteral("ERROR: %1\n").arg(sourceError.localizedDescription()).toUtf8().constData(), stderr);
    }
    if (!written) {
        const QString line = QStringLiteral("ERROR: could not write the clip index to %1: %2\n")
                                 .arg(jsonURL.toLocalFile(), error ? error->localizedDescription() : QString());
        std::fputs(line.toUtf8().constData(), stderr);
        return ExitStatus::clipListNotWritten;
    }
    // The list of the other sources is written, but it is not the list that was asked for.
    return sourceErrors.empty() ? ExitStatus::success : ExitStatus::clipListNotWritten;
}

int runCommandLineMode(const CommandLineInputs& inputs) {
    const auto commandLine = std::make_shared<XQVanoCommandLine>();
    commandLine->setInputs(inputs);
    const StopSignalHandler stopSignals(commandLine);
    Platform::DispatchQueue::main()->async([commandLine] { commandLine->applicationDidFinishLaunching(); });
    const int status = QCoreApplication::exec();
    commandLine->applicationWillTerminate();
    return status;
}

}  // namespace Vano
