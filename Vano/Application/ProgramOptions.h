// The program's option table, its usage text and the choice between the graphical mode, the clip index,
// the command-line batch and an exit with the usage text.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace Vano {

// Exit statuses of the program; the usage text lists them.
enum class ExitStatus : int {
    success = 0,
    presetNotFound = 1,
    invalidArguments = 2,
    // Something asked for was not done: the clip index not written; in the batch mode a source that gave no
    // clip, a failed or cancelled clip, a batch the pre-flight stopped, an output file not written.
    clipListNotWritten = 3,
    workFailed = 3,
};

// What the command line gave. A value counts as given whatever its text (an empty or "0" value included).
struct ProgramOptions {
    QStringList sourceFiles;
    std::optional<QString> destFile;
    std::optional<QString> preset;
    std::optional<QString> metadataDestination;
    std::optional<QString> aleDestination;
    bool normalizeMetadataKeys = false;
    std::optional<QString> clipIndexerDestination;
    bool generateThumbs = false;
    std::optional<QString> thumbSize;
    std::optional<QString> thumbInterval;
    std::optional<QString> thumbCount;
    bool rec709 = false;
    std::optional<QString> loggingLevel;
    bool iconik = false;
    bool help = false;
    // Values given outside any option, in order: the files and addresses the graphical mode opens. The
    // command-line roads take none.
    QStringList positionalArguments;
    // Options the table does not name, as given ("--bogus", "-q", "--name=value").
    QStringList unknownOptions;
};

enum class ProgramRoad {
    help,             // print the usage text, exit
    badLoggingLevel,  // print the error and the usage text, exit
    graphical,
    clipIndex,
    invalidArguments,  // print the warning and the usage text, exit (also for an unknown option or a stray value
                       // beside the command line's options)
    badPath,           // a source or destination path is empty (or was not valid UTF-8): print the error, exit
    commandLine,
};

// Parses the arguments (the program path first). "-s" takes every value up to the next option. Unknown options
// and values outside any option are kept apart for the road to judge; an option whose value is missing counts
// as not given, and the decisions use every value given before it.
ProgramOptions parseProgramOptions(const QStringList& arguments);

// The arguments as text: each is read as UTF-8, and one that is not valid UTF-8 becomes empty.
QStringList argumentsFromArgv(int argc, const char* const* argv);

// Banner "Usage: <program path>", the options in table order with the group separators, and the exit statuses.
QString usageText(const QString& programPath);

// The level for a "logginglevel" pattern: the first of error (3), warning (5), info (7) it matches, case-folded,
// "*" any run and "?" one character. Nothing when none matches.
std::optional<unsigned> logLevelForPattern(const QString& pattern);

// The long name of the first source or destination option given with an empty path, or empty when none.
// An argument that was not valid UTF-8 reaches the options as an empty text.
QString emptyPathOption(const ProgramOptions& options);

// The road the options choose. The logging level is checked first (a bad one ends the run), then the paths.
ProgramRoad chooseRoad(const ProgramOptions& options);

// The command-line batch mode's inputs, as the program hands them over.
struct CommandLineInputs {
    QList<QUrl> sourceURLs;
    QUrl destinationURL;
    QString preset;  // as given: a name, a UUID or a path, not "~"-expanded
    QUrl outputMetadataURL;
    QUrl aleOutputURL;
    bool normalizeMetadataKeys = false;
    bool generateThumbs = false;
    qint64 thumbSize = 0;
    double thumbInterval = 0;
    qint64 thumbCount = 0;
    bool rec709Thumbs = false;
    bool enableIconikMultichannelAACMode = false;
};

CommandLineInputs commandLineInputs(const ProgramOptions& options);

// A user-typed path: "~" expanded, made an absolute file URL (a folder URL for an existing folder).
QUrl fileURLFromArgument(const QString& path);

// The leading decimal number of a text, as the platform's integerValue and doubleValue read it; 0 when none.
qint64 leadingInteger(const QString& text);
double leadingDouble(const QString& text);

}  // namespace Vano
