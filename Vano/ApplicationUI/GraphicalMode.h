// The graphical road of the program's entry.
#pragma once

#include <QStringList>

namespace Vano {

// Hands the positional arguments (files, folders, URLs of the application's scheme) over to a running graphical
// instance of the same user and returns 0 once it took them; else becomes that instance: runs the application
// with its delegate, treats its own arguments as handed over, and returns the application loop's result.
int runGraphicalMode(int& argc, char** argv, const QStringList& positionalArguments);

}  // namespace Vano
