// A small program the Platform tests run as a child process, for what only shows in a fresh process: blocks
// sent to the main queue before the application object exists, and user defaults written on the way out.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/Dispatch.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "main-queue-before-application") == 0)
        return mainQueueBeforeApplication(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "defaults-from-worker") == 0) return defaultsFromWorker(argc, argv);
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
