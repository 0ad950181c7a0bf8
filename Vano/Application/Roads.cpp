#include "Vano/Application/Roads.h"

#include <cstdio>

#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace Vano {

ExitStatus runClipIndex(const QList<QUrl>& sources, const QUrl& jsonURL) {
    Platform::ErrorRef error;
    if (JSONClipPreparseCoderWrapper::writeJSONCliplistForURLJsonURL(sources, jsonURL, &error)) {
        return ExitStatus::success;
    }
    const QString line = QStringLiteral("ERROR: could not write the clip index to %1: %2\n")
                             .arg(jsonURL.toLocalFile(), error ? error->localizedDescription() : QString());
    std::fputs(line.toUtf8().constData(), stderr);
    return ExitStatus::clipListNotWritten;
}

int runCommandLineMode(int, char**, const CommandLineInputs&) {
    std::fputs("The command-line batch mode is not available yet.\n", stderr);
    return 0;
}

int runGraphicalMode(int, char**) {
    std::fputs("The graphical mode is not available yet.\n", stderr);
    return 0;
}

}  // namespace Vano
