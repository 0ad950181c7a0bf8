// A small program the Platform tests run as a child process, for what only shows in a fresh process: blocks
// sent to the main queue before the application object exists, user defaults written on the way out, and
// working files of writers that end.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/Dispatch.h"
#include "Platform/FileOutput.h"
#include "Platform/UserDefaults.h"

using namespace Platform;

namespace {

// Prints "ran <blocks in the order they ran> refused <whether sync threw>".
int mainQueueBeforeApplication(int argc, char** argv) {
    std::string ran;
    DispatchQueue::main()->async([&] { ran += " first"; });
    std::thread([&] { DispatchQueue::main()->async([&] { ran += " second"; }); }).join();
    bool refused = false;
    try {
        DispatchQueue::main()->sync([&] { ran += " never"; });
    } catch (const DispatchError&) {
        refused = true;
    }

    QCoreApplication app(argc, argv);
    DispatchQueue::main()->async([&] {
        ran += " third";
        QCoreApplication::quit();
    });
    QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(1); });
    const int status = app.exec();
    std::printf("ran%s refused %d\n", ran.c_str(), refused ? 1 : 0);
    return status;
}

// Sets "maxThreadCount" from a worker before anything else asks for the standard defaults, and ends
// without an event loop or an explicit write. Prints the thread the defaults live on.
int defaultsFromWorker(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool onApplicationThread = false;
    DispatchGroup group;
    group.async(DispatchQueue::global(), [&] {
        UserDefaults& defaults = UserDefaults::standard();
        onApplicationThread = defaults.thread() == app.thread();
        defaults.setInteger(7, QStringLiteral("maxThreadCount"));
    });
    group.wait();
    std::printf("%s\n", onApplicationThread ? "application-thread" : "other-thread");
    return 0;
}

// Writes a working file for the output <path> as a run does (its writer's lock held) and prints its path. Then,
// as <how> says: "exit" ends at once; "wait" waits until the file "<path>.release" exists; "hand-over" starts a
// process that keeps the file open (and so the lock held) until "<path>.release" exists, and ends.
int writeWorkingFile(const char* output, const char* how) {
    const QString path = QFile::decodeName(output);
    const QString working = Platform::workingPathFor(path);
    const int descriptor =
        ::open(QFile::encodeName(working).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 || !Platform::holdWriterLock(descriptor) || ::write(descriptor, "partial", 7) != 7) return 1;
    std::printf("%s\n", QFile::encodeName(working).constData());
    std::fflush(stdout);
    const auto waitForRelease = [&] {
        const QByteArray release = QFile::encodeName(path + QStringLiteral(".release"));
        for (int slice = 0; slice < 3000 && ::access(release.constData(), F_OK) != 0; ++slice) ::usleep(20000);
    };
    if (std::strcmp(how, "wait") == 0) waitForRelease();
    if (std::strcmp(how, "hand-over") == 0 && ::fork() == 0) {
        // Nothing of the test's pipes is kept open, so that the test sees this child's parent end.
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        waitForRelease();
        ::_exit(0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 3 && std::strcmp(argv[1], "write-working-file") == 0) return writeWorkingFile(argv[2], argv[3]);
    if (argc > 1 && std::strcmp(argv[1], "main-queue-before-application") == 0)
        return mainQueueBeforeApplication(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "defaults-from-worker") == 0) return defaultsFromWorker(argc, argv);
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
