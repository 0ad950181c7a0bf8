// The program's entry: parse the command line once and take one road.
#include <malloc.h>

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <functional>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "Platform/LogSink.h"
#include "TLVSharedModels/AppInfo.h"
#include "Vano/Application/CommandLineRoads.h"
#include "Vano/Application/ProgramOptions.h"
#include "Vano/ApplicationUI/GraphicalMode.h"

using namespace Vano;

namespace {

[[noreturn]] void exitWith(ExitStatus status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(static_cast<int>(status));
}

void printToStandardOutput(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

void printToStandardError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// The command-line road draws text (overlays need fonts, which need a GUI application) but never shows a
// window, so it runs on the offscreen platform unless the environment names another one.
int runWithoutDisplay(int& argc, char** argv, const std::function<int()>& road) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int status = road();
    std::fflush(stdout);
    return status;
}

// The clip-index road reads folders and writes one file: no fonts, no platform plug-in, no event loop, so a
// core application does (a GUI application costs a tenth of the road's start-up).
int runWithoutGui(int& argc, char** argv, const std::function<int()>& road) {
    QCoreApplication app(argc, argv);
    const int status = road();
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks of a megabyte and more (a second of many channels of sound, a large coded picture) are mapped for
    // themselves and given back when freed. Left to the allocator's per-thread pools, each block freed leaves
    // the pool of the worker that happened to make it a little fuller, and the program's memory creeps up with
    // the length of the clip as more workers take their turn.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Four pools at most, not eight a core: a conversion's threads (the codecs' own, the decoder's, the effects',
    // the encoder's, the writer's, the sound's) allocate seldom, their pictures and coded samples coming from pools,
    // and gain nothing from a pool each, while each pool keeps blocks freed in it for itself: 6 to 8 MB of a ProRes
    // 422 HQ conversion's peak at 1080 (bench/RESULTS.md).
    mallopt(M_ARENA_MAX, 4);
    // A closed standard output must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The name of the application's folders (data, event log) and of the program in output files.
    const TLVSharedModels::AppInfo program = TLVSharedModels::AppInfo::main();
    QCoreApplication::setApplicationName(program.name());
    QCoreApplication::setApplicationVersion(program.version().description());
    // Qt's messages join the program's other log lines on standard error, under the same level.
    Platform::routeQtMessagesToLog();

    const QStringList arguments = argumentsFromArgv(argc, argv);
    const QString programPath = arguments.value(0);
    const ProgramOptions options = parseProgramOptions(arguments);

    const ProgramRoad road = chooseRoad(options);
    if (road == ProgramRoad::help) {
        printToStandardOutput(usageText(programPath) + u'\n');
        exitWith(ExitStatus::success);
    }
    if (road == ProgramRoad::badLoggingLevel) {
        printToStandardOutput(QStringLiteral("ERROR: bad value for loggingLevel.\n") + usageText(programPath) + u'\n');
        exitWith(ExitStatus::invalidArguments);
    }
    if (options.loggingLevel) PLXLogging::setLogLevel(*logLevelForPattern(*options.loggingLevel));

    switch (road) {
        case ProgramRoad::graphical:
            return runGraphicalMode(argc, argv, options.positionalArguments);
        case ProgramRoad::badPath:
            printToStandardError(QStringLiteral("ERROR: the path given for %1 is empty or not valid UTF-8.\n")
                                     .arg(emptyPathOption(options)));
            exitWith(ExitStatus::invalidArguments);
        case ProgramRoad::clipIndex:
            return runWithoutGui(argc, argv, [&] {
                QList<QUrl> sources;
                for (const QString& source : options.sourceFiles) sources << fileURLFromArgument(source);
                return static_cast<int>(runClipIndex(sources, fileURLFromArgument(*options.clipIndexerDestination)));
            });
        case ProgramRoad::invalidArguments:
            printToStandardOutput(QStringLiteral("Warning: invalid args.\n\n") + usageText(programPath) + u'\n');
            exitWith(ExitStatus::invalidArguments);
        case ProgramRoad::commandLine:
            // Presets and metadata keys come from the resources: a broken installation is told before any work.
            PellixKit::Bundle::module();
            return runWithoutDisplay(argc, argv, [&] { return runCommandLineMode(commandLineInputs(options)); });
        case ProgramRoad::help:
        case ProgramRoad::badLoggingLevel:
            break;
    }
    return 0;
}
