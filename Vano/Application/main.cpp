// The program's entry: parse the command line once and take one road.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/LogSink.h"
#include "Vano/Application/ProgramOptions.h"
#include "Vano/Application/Roads.h"

using namespace Vano;

namespace {

// std::exit does not unwind the stack, so the local objects of main are not destroyed on this way
// out.
[[noreturn]] void exitWith(ExitStatus status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(static_cast<int>(status));
}

// Adds no line feed and does not flush; the callers below go on to exitWith, which does.
void printToStandardOutput(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard output must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Qt's messages join the program's other log lines on standard error, under the same level.
    Platform::routeQtMessagesToLog();

    const QStringList arguments = argumentsFromArgv(argc, argv);
    // value(0) gives an empty string for an empty list, where indexing would be out of range.
    const QString programPath = arguments.value(0);
    const ProgramOptions options = parseProgramOptions(arguments);

    const ProgramRoad road = chooseRoad(options);
    if (road == ProgramRoad::help) {
        printToStandardOutput(usageText(programPath));
        exitWith(ExitStatus::success);
    }
    if (road == ProgramRoad::badLoggingLevel) {
        printToStandardOutput(QStringLiteral("ERROR: bad value for loggingLevel.\n") + usageText(programPath) + u'\n');
        exitWith(ExitStatus::invalidArguments);
    }
    // The level is dereferenced unchecked, which relies on chooseRoad having sent a value without
    // a level to badLoggingLevel, where the process has ended. Setting it before the switch makes
    // it apply to whatever the chosen road logs.
    if (options.loggingLevel) PLXLogging::setLogLevel(*logLevelForPattern(*options.loggingLevel));

    switch (road) {
        case ProgramRoad::graphical:
            return runGraphicalMode(argc, argv);
        // The braces limit the scope of sources; without them the later case labels would jump
        // past its initialization, which does not compile.
        case ProgramRoad::clipIndex: {
            QList<QUrl> sources;
            for (const QString& source : options.sourceFiles) sources << fileURLFromArgument(source);
            // The destination is dereferenced unchecked, so chooseRoad must pick this road only
            // when one was given.
            exitWith(runClipIndex(sources, fileURLFromArgument(*options.clipIndexerDestination)));
        }
        case ProgramRoad::invalidArguments:
            printToStandardOutput(QStringLiteral("Warning: invalid args.\n\n") + usageText(programPath) + u'\n');
            exitWith(ExitStatus::invalidArguments);
        case ProgramRoad::commandLine:
            return runCommandLineMode(argc, argv, commandLineInputs(options));
        // Both roads have already ended in exitWith. Naming them here avoids a default label,
        // which would keep the compiler from warning about a road added later without a case.
        case ProgramRoad::help:
        case ProgramRoad::badLoggingLevel:
            break;
    }
    return 0;
}
