// The command line's roads (the clip index and the batch mode), which the program's entry takes when the options
// choose one; the graphical road is Vano/ApplicationUI/GraphicalMode.h.
#pragma once

#include <QList>
#include <QUrl>

#include "Vano/Application/ProgramOptions.h"

namespace Vano {

// Writes the clip-list JSON of every clip under the sources. Success, or clipListNotWritten with a line on
// standard error naming the file: when the list could not be written (it is never written over a source),
// and also when a source could not be read (the list of the others is written then).
ExitStatus runClipIndex(const QList<QUrl>& sources, const QUrl& jsonURL);

// The command-line batch mode: runs the application loop until the batch is done and returns the run's exit
// status. The application object must exist.
int runCommandLineMode(const CommandLineInputs& inputs);

}  // namespace Vano
