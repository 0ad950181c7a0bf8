/*
 * Turns the argument list into a ProgramOptions, decides from it which road the program takes, and
 * converts the given texts into typed inputs for the batch. One table drives the parser, the usage
 * text and the check for empty paths, so a new single-value option or flag needs a row there and
 * an entry in valueSlot or flagSlot. Data runs one way: argv is decoded to text, parsed into
 * options, judged by chooseRoad, and read as URLs and numbers by commandLineInputs.
 */
#include "Vano/Application/ProgramOptions.h"

#include <CLI/CLI.hpp>
#include <QStringDecoder>
#include <cmath>
#include <limits>

#include "Platform/FileURL.h"
#include "Platform/LikeMatcher.h"
#include "Platform/NumberParser.h"

namespace Vano {
namespace {

// The product's web page, named in the help option's description.
constexpr const char* kProductWebPage = "https://vellorin.app";

// A path names a file or folder of the user's: it may not be empty.
enum class Kind { path, value, repeatable, flag, action };

// The long name is also the key that joins a row to its parser option and to its slot in
// ProgramOptions, so it must be spelled the same in valueSlot or flagSlot.
struct OptionRow {
    const char* longName;
    char flag;
    Kind kind;
    // Null means the text is made at run time by helpDescription().
    const char* description;
    // Rows of one group must stand together, because usageText puts a blank line wherever the
    // number changes.
    int group;
};

// The option table in registration order; a new group starts a new block of the usage text.
const OptionRow kOptionTable[] = {
    {"sourceFile", 's', Kind::repeatable, "Path to source file(s)", 0},
    {"destFile", 'd', Kind::path, "Path to output folder", 0},
    {"preset", 'p', Kind::value, "Path to preset file", 0},
    {"metadataDestination", 'm', Kind::path, "Path for metadata output", 0},
    {"aleDestination", 'a', Kind::path, "Path for ALE file output", 0},
    {"normalizeMetadataKeys", 'k', Kind::flag, "Use display names for metadata keys", 0},
    {"clipIndexerDestination", 'i', Kind::path, "Path for clip indexing and span detection json output", 0},
    {"generateThumbs", 't', Kind::flag, "Create thumbnails", 1},
    {"thumbSize", 'x', Kind::value, "Max dimension for thumbnails (default 320)", 1},
    {"thumbInterval", 'v', Kind::value, "Min time between thumbnails (seconds)", 1},
    {"thumbCount", 'c', Kind::value, "Max thumbnail count", 1},
    {"rec709", '7', Kind::flag, "Apply rec709 transform to thumbnail", 1},
    {"logginglevel", 'l', Kind::value, "Logging level {error/warning/info} (default error)", 2},
    {"iconik", 'I', Kind::flag, "Enable iconik-specific multichannel AAC handling for CLI conversions", 2},
    {"help", 'h', Kind::action, nullptr, 2},
};

QString helpDescription() {
    return QStringLiteral("Show this help message. Documentation and downloads are at %1.").arg(kProductWebPage);
}

// The stored value of a single-value option, or null for the other options.
template <typename Options>
auto valueSlot(Options& options, const QString& name) -> decltype(&options.destFile) {
    // The return type follows the constness of the options: the parser gets a pointer it can write
    // through, emptyPathOption a read-only one. Every row of Kind::path needs an entry here, since
    // emptyPathOption dereferences the result without a check.
    if (name == u"destFile") return &options.destFile;
    if (name == u"preset") return &options.preset;
    if (name == u"metadataDestination") return &options.metadataDestination;
    if (name == u"aleDestination") return &options.aleDestination;
    if (name == u"clipIndexerDestination") return &options.clipIndexerDestination;
    if (name == u"thumbSize") return &options.thumbSize;
    if (name == u"thumbInterval") return &options.thumbInterval;
    if (name == u"thumbCount") return &options.thumbCount;
    if (name == u"logginglevel") return &options.loggingLevel;
    return nullptr;
}

bool* flagSlot(ProgramOptions& options, const QString& name) {
    if (name == u"normalizeMetadataKeys") return &options.normalizeMetadataKeys;
    if (name == u"generateThumbs") return &options.generateThumbs;
    if (name == u"rec709") return &options.rec709;
    if (name == u"iconik") return &options.iconik;
    if (name == u"help") return &options.help;
    return nullptr;
}

// An option that was not given becomes an empty QUrl and does not go through path resolution,
// which is meant for a text the user typed.
QUrl optionalURL(const std::optional<QString>& path) { return path ? fileURLFromArgument(*path) : QUrl(); }

}  // namespace

QStringList argumentsFromArgv(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Stateless makes a sequence cut off at the end of an argument an error; otherwise the
        // decoder would hold it back, waiting for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder converts only when its result is turned into a QString, so the type must be
        // spelled out: with auto, hasError() would be asked before anything was decoded.
        QString text = decoder(QByteArrayView(argv[i]));
        // A bad argument keeps its place as an empty text. In "-d" followed by invalid bytes,
        // destFile is then given but empty, and chooseRoad answers badPath instead of taking the
        // next argument as the folder.
        arguments << (decoder.hasError() ? QString() : text);
    }
    return arguments;
}

// Works in three steps: register the table's rows with the parser, parse, then copy each option's
// raw results into its slot. Values stay text here; numbers and paths are interpreted later.
ProgramOptions parseProgramOptions(const QStringList& arguments) {
    ProgramOptions options;
    CLI::App parser;
    parser.set_help_flag();  // the help option is ours, with its own text and exit
    parser.allow_extras();
    parser.allow_windows_style_options(false);

    // The pointers belong to the parser and are valid only while it lives, so everything is copied
    // out before returning.
    std::map<std::string, CLI::Option*> registered;
    for (const OptionRow& row : kOptionTable) {
        const std::string names = std::string("-") + row.flag + ",--" + row.longName;
        CLI::Option* option = nullptr;
        if (row.kind == Kind::flag || row.kind == Kind::action) {
            option = parser.add_flag(names);
        } else if (row.kind == Kind::repeatable) {
            // "-s a.mov b.mov": every value up to the next option is one more source.
            option = parser.add_option(names)->expected(-1);
        } else {
            // Exactly one value: in "-d out extra" the folder is "out", and "extra" falls to the
            // positional arguments, which chooseRoad refuses on the command line.
            option = parser.add_option(names)->expected(1)->allow_extra_args(false);
        }
        registered[row.longName] = option;
    }
    CLI::Option* positional = parser.add_option("positionalArguments")->expected(-1);

    std::vector<std::string> copies;
    for (const QString& argument : arguments) copies.push_back(argument.toStdString());
    // The pointers are taken only after all copies are in place, because a growing vector moves
    // its strings and would leave earlier pointers dangling.
    std::vector<const char*> argv;
    for (const std::string& copy : copies) argv.push_back(copy.c_str());
    try {
        parser.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        // Unknown options and missing values go unreported. The values are read from what the parser met,
        // not from its final step, which a failure skips: an option given correctly keeps its value.
    }

    for (const OptionRow& row : kOptionTable) {
        const QString name = QString::fromLatin1(row.longName);
        const std::vector<std::string>& results = registered[row.longName]->results();
        if (results.empty()) continue;  // absent, or its value was missing
        if (row.kind == Kind::repeatable) {
            for (const std::string& result : results) options.sourceFiles << QString::fromStdString(result);
        } else if (auto* slot = valueSlot(options, name)) {
            *slot = QString::fromStdString(results.back());  // a repeated single value keeps the last
        } else if (auto* slot = flagSlot(options, name)) {
            *slot = true;
        }
    }
    for (const std::string& value : positional->results()) options.positionalArguments << QString::fromStdString(value);
    // What the parser could not place: options of no row, and values after them.
    for (const std::string& extra : parser.remaining()) {
        const QString text = QString::fromStdString(extra);
        // A lone "-" and an empty text are values, not options; "-q" or "--bogus" is an unknown
        // option.
        if (text.size() > 1 && text.startsWith(u'-')) {
            options.unknownOptions << text;
        } else {
            options.positionalArguments << text;
        }
    }
    // The help action wins wherever it stands, even where a malformed option stopped the parser early.
    if (arguments.mid(1).contains(QStringLiteral("-h")) || arguments.mid(1).contains(QStringLiteral("--help"))) {
        // Only whole arguments are compared here, after the program path; "h" inside a cluster
        // such as "-kh" counts through the parser's results.
        options.help = true;
    }
    return options;
}

QString usageText(const QString& programPath) {
    QString text = QStringLiteral("Usage: %1\n").arg(programPath);
    int group = 0;
    for (const OptionRow& row : kOptionTable) {
        if (row.group != group) {
            text += u'\n';
            group = row.group;
        }
        const QString description = row.description ? QString::fromUtf8(row.description) : helpDescription();
        const QString argument = row.kind == Kind::repeatable ? QStringLiteral(" <path>...")
                                 : row.kind == Kind::path     ? QStringLiteral(" <path>")
                                 : row.kind == Kind::value    ? QStringLiteral(" <value>")
                                                              : QString();
        // Padding to 36 columns does not cut a longer text. "  -i, --clipIndexerDestination
        // <path>" is 37 characters long, so the space that starts the description is what keeps
        // the two apart.
        text += QStringLiteral("  -%1, --%2%3")
                    .arg(QChar::fromLatin1(row.flag))
                    .arg(QString::fromLatin1(row.longName), argument)
                    .leftJustified(36, u' ');
        text += QStringLiteral(" %1\n").arg(description);
    }
    // These numbers repeat the values of ExitStatus and must change together with them. The text
    // ends without a line break.
    text += QStringLiteral(
        "\nExit status: 0 when everything asked for succeeded, or for help; 1 when the preset cannot be found; 2 for "
        "invalid arguments (an unknown option or a value of no option among them) or a bad logging level, or when "
        "the program's resources are missing; 3 when a source cannot be read or gives no clip to convert, a clip "
        "cannot be read, fails or is cancelled, the pre-flight checks stop the batch, or an output file (clip "
        "index, metadata, ALE, thumbnail) cannot be written.");
    return text;
}

QString emptyPathOption(const ProgramOptions& options) {
    // Qt compares a null and an empty QString as equal, so this finds both a source typed as ""
    // and one whose bytes could not be decoded.
    if (options.sourceFiles.contains(QString())) return QStringLiteral("sourceFile");
    for (const OptionRow& row : kOptionTable) {
        // Only path rows are checked, so an empty preset or number is not refused here.
        if (row.kind != Kind::path) continue;
        const QString name = QString::fromLatin1(row.longName);
        const std::optional<QString>& value = *valueSlot(options, name);
        if (value && value->isEmpty()) return name;
    }
    return QString();
}

std::optional<unsigned> logLevelForPattern(const QString& pattern) {
    // The order decides when a pattern fits several names: "*" gives 3, and "*n*" gives 5 although
    // "info" matches too.
    static const std::pair<const char*, unsigned> candidates[] = {{"error", 3}, {"warning", 5}, {"info", 7}};
    for (const auto& [name, level] : candidates) {
        if (Platform::matchesLike(QString::fromLatin1(name), pattern)) return level;
    }
    return std::nullopt;
}

// The checks run in order of precedence and the first that applies decides. Help therefore wins
// over a bad logging level, and a bad level over an empty path.
ProgramRoad chooseRoad(const ProgramOptions& options) {
    if (options.help) return ProgramRoad::help;
    if (options.loggingLevel && !logLevelForPattern(*options.loggingLevel)) return ProgramRoad::badLoggingLevel;
    if (!emptyPathOption(options).isEmpty()) return ProgramRoad::badPath;

    // The logging level and rec709 are not in this list: "-l info a.mov" stays graphical, with
    // a.mov left as a file to open. A new option that belongs to the batch must be added here, or
    // giving it alone opens the graphical mode.
    const bool anyCommandLineOption =
        !options.sourceFiles.isEmpty() || options.destFile || options.preset || options.metadataDestination ||
        options.aleDestination || options.clipIndexerDestination || options.thumbSize || options.thumbInterval ||
        options.thumbCount || options.generateThumbs || options.normalizeMetadataKeys || options.iconik;
    if (!anyCommandLineOption) return ProgramRoad::graphical;
    // A mistyped option or a value that belongs to no option would otherwise be dropped without a word.
    if (!options.unknownOptions.isEmpty() || !options.positionalArguments.isEmpty())
        return ProgramRoad::invalidArguments;

    const bool haveSources = !options.sourceFiles.isEmpty();
    // The clip index takes precedence over a batch: with sources and "-i" given, a destination and
    // preset beside them do not start a conversion.
    if (haveSources && options.clipIndexerDestination) return ProgramRoad::clipIndex;

    // Sources need some output to make: metadata, a conversion with folder and preset, or
    // thumbnails with a folder and an interval or count. "-s a.mov -d out -t" is refused; adding
    // "-c 5" makes it valid, while "-x 320" does not.
    const bool valid =
        haveSources && (options.metadataDestination || (options.destFile && options.preset) ||
                        (options.destFile && options.generateThumbs && (options.thumbInterval || options.thumbCount)));
    return valid ? ProgramRoad::commandLine : ProgramRoad::invalidArguments;
}

// The tilde is expanded first, since "~/a.mov" does not start with a slash and would otherwise
// count as a relative path.
QUrl fileURLFromArgument(const QString& path) { return Platform::fileURLWithPath(Platform::expandTilde(path)); }

// Reads one optional sign and the digits after it, and stops at the first other character: "320px"
// gives 320, "-12" gives -12, "+-5" and "abc" give 0.
qint64 leadingInteger(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    qsizetype i = 0;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
    qint64 value = 0;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        const int digit = bytes[i] - '0';
        // Tests before multiplying, so the value cannot overflow; a number too large is held at
        // the limit of its sign. With 922337203685477580 read so far, a digit 7 still fits as the
        // largest qint64, and an 8 ends here.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double leadingDouble(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    // The view borrows the bytes, which must stay alive until the number is read.
    const auto number =
        Platform::readLeadingNumber(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Infinity and not-a-number become 0 too, so callers get a finite value.
    return number && std::isfinite(number->value) ? number->value : 0;
}

CommandLineInputs commandLineInputs(const ProgramOptions& options) {
    CommandLineInputs inputs;
    for (const QString& source : options.sourceFiles) inputs.sourceURLs << fileURLFromArgument(source);
    inputs.destinationURL = optionalURL(options.destFile);
    inputs.preset = options.preset.value_or(QString());
    inputs.outputMetadataURL = optionalURL(options.metadataDestination);
    inputs.aleOutputURL = optionalURL(options.aleDestination);
    inputs.normalizeMetadataKeys = options.normalizeMetadataKeys;
    inputs.generateThumbs = options.generateThumbs;
    // An absent number is read from an empty text and becomes 0, so from here on "not given" and
    // "0" look the same. Whether it was given can only be told from ProgramOptions.
    inputs.thumbSize = leadingInteger(options.thumbSize.value_or(QString()));
    inputs.thumbInterval = leadingDouble(options.thumbInterval.value_or(QString()));
    inputs.thumbCount = leadingInteger(options.thumbCount.value_or(QString()));
    inputs.rec709Thumbs = options.rec709;
    inputs.enableIconikMultichannelAACMode = options.iconik;
    return inputs;
}

}  // namespace Vano
