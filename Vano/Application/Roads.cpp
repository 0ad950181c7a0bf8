/*
 * Carries out a chosen road and returns its exit status. The clip index is written directly, while
 * the batch runs inside the Qt event loop, whose exit code becomes the status.
 */
#include "Vano/Application/Roads.h"

#include <QCoreApplication>
#include <cstdio>

#include "Platform/Dispatch.h"
#include "Vano/Application/XQVanoCommandLine.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace Vano {

ExitStatus runClipIndex(const QList<QUrl>& sources, const QUrl& jsonURL) {
    Platform::ErrorRef error;
    std::vector<Platform::Error> sourceErrors;
    const bool written =
        JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(sources, jsonURL, &error, &sourceErrors);
    // Printed before the write result is looked at, so source errors show even when the list could
    // not be written.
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
    // Queued instead of called, so the batch starts inside the event loop: Qt ignores an exit()
    // made before exec(), and a batch that ended at once would leave the loop running.
    Platform::DispatchQueue::main()->async([commandLine] { commandLine->applicationDidFinishLaunching(); });
    const int status = QCoreApplication::exec();
    commandLine->applicationWillTerminate();
    return status;
}

int runGraphicalMode(int, char**) {
    std::fputs("The graphical mode is not available yet.\n", stderr);
    return 0;
}

}  // namespace Vano
