#include "Vano/Application/Roads.h"

#include <cstdio>

namespace Vano {

ExitStatus runClipIndex(const QList<QUrl>&, const QUrl&) {
    std::fputs("The clip index is not available yet.\n", stderr);
    return ExitStatus::success;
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
