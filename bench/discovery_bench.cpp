// Times clip discovery (reading the tree and running every parser with every option) over camera-card shapes
// that used to grow with the square of the file count, at several sizes, and prints files per second and how
// the processor time grows from one size to the next. Linear growth means four times the files take about four
// times as long. Usage: discovery_bench [file count ...]   (default 5000 20000 50000)
//                   discovery_bench --once <shape number> <file count>
//                   discovery_bench --list <folder> <list file>   (the clip-index road's work, without the
//                   program's start-up: read the folder, discover with every option, write the clip list)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "PellixKit/ClipDiscovery/ClipListJSON.h"
#include "PellixKit/ClipDiscovery/DirectoryParser.h"

using namespace PellixKit;

namespace {

void write(const QString& path, const QByteArray& content = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
}

QString folder(const QString& root, const QString& relative) {
    const QString path = root + QLatin1Char('/') + relative;
    QDir().mkpath(path);
    return path + QLatin1Char('/');
}

// Sound files side by side in one folder: each is asked whether an ARRI sequence claims it.
void wavFlat(const QString& root, int count) {
    const QString dir = folder(root, QStringLiteral("SOUND"));
    for (int i = 0; i < count; ++i) write(dir + QStringLiteral("T%1.wav").arg(i, 6, 10, QChar('0')));
}

// The same in folders of 200 below one parent.
void wavFolders(const QString& root, int count) {
    QString dir;
    for (int i = 0; i < count; ++i) {
        if (i % 200 == 0) dir = folder(root, QStringLiteral("DAYS/D%1").arg(i / 200, 4, 10, QChar('0')));
        write(dir + QStringLiteral("T%1.wav").arg(i, 6, 10, QChar('0')));
    }
}

// Clips with their "_P" proxies, which are withheld as proxies.
void mxfProxies(const QString& root, int count) {
    const QString dir = folder(root, QStringLiteral("PROXY"));
    for (int i = 0; i < count; ++i) {
        write(dir + QStringLiteral("C%1%2.mxf").arg(i / 2, 6, 10, QChar('0')).arg(QLatin1String(i % 2 ? "_P" : "")));
    }
}

// Video files with separate "_A01" audio files in one folder.
void mxfAudioPairs(const QString& root, int count) {
    const QString dir = folder(root, QStringLiteral("MXF"));
    for (int i = 0; i < count; ++i) {
        write(dir + QStringLiteral("V%1%2.mxf").arg(i / 2, 6, 10, QChar('0')).arg(QLatin1String(i % 2 ? "_A01" : "")));
    }
}

// P2 clips, each its own recording: clip metadata, video and two audio files per clip.
void p2Clips(const QString& root, int count) {
    const QString clip = folder(root, QStringLiteral("CONTENTS/CLIP"));
    const QString video = folder(root, QStringLiteral("CONTENTS/VIDEO"));
    const QString audio = folder(root, QStringLiteral("CONTENTS/AUDIO"));
    for (int i = 0; i < count / 4; ++i) {
        const QString name = QStringLiteral("%1").arg(i, 6, 36, QChar('0')).toUpper();
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P2Main><ClipContent><ClipName>" +
                               name.toLatin1() + "</ClipName><Relation><Connection><Top><ClipName>" + name.toLatin1() +
                               "</ClipName></Top></Connection></Relation></ClipContent></P2Main>\n";
        write(clip + name + QStringLiteral(".XML"), xml);
        write(video + name + QStringLiteral(".MXF"));
        write(audio + name + QStringLiteral("00.MXF"));
        write(audio + name + QStringLiteral("01.MXF"));
    }
}

// AVCHD stream files and one playlist naming every one of them (at most 65,535 play items), ten to a span.
void avchdPlaylist(const QString& root, int count) {
    const QString stream = folder(root, QStringLiteral("PRIVATE/AVCHD/BDMV/STREAM"));
    const QString playlist = folder(root, QStringLiteral("PRIVATE/AVCHD/BDMV/PLAYLIST"));
    const int items = std::min(count - 1, 65535);
    QByteArray mpl = "MPLS0200";
    mpl.append(QByteArray(64 - mpl.size(), '\0'));
    mpl.append(static_cast<char>(items >> 8)).append(static_cast<char>(items & 0xFF)).append(2, '\0');
    for (int i = 0; i < count - 1; ++i) {
        const QByteArray name = QByteArray::number(i).rightJustified(5, '0');
        write(stream + QString::fromLatin1(name) + QStringLiteral(".MTS"));
        if (i >= items) continue;
        QByteArray item = name + "M2TS" + '\0' + static_cast<char>(i % 10 ? 6 : 1);
        item.append(QByteArray(82 - item.size(), '\0'));
        mpl.append('\0').append(static_cast<char>(82)).append(item);
    }
    write(playlist + QStringLiteral("00000.MPL"), mpl);
}

struct Shape {
    const char* label;
    void (*make)(const QString&, int);
};

const Shape kShapes[] = {
    {".wav in one folder", wavFlat}, {".wav in folders of 200", wavFolders},
    {"_P.mxf proxies", mxfProxies},  {"MXF with _A01 audio", mxfAudioPairs},
    {"P2 clips", p2Clips},           {"AVCHD playlist", avchdPlaylist},
};

struct Timing {
    double seconds = 0;     // wall clock
    double cpuSeconds = 0;  // this process's processor time: what a busy, shared machine disturbs least
    size_t clips = 0;
};

// One discovery of the tree, on its own so that an instruction counter can be pointed at it
// (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*discoverTree*').
__attribute__((noinline)) size_t discoverTree(const QUrl& url) {
    std::vector<ClipItem> found;
    DirectoryParsersFactory::parseRepresentations({FileRepresentation::wrapFileURL(url)}, DirectoryParserOptions::all,
                                                  [&](const ClipItem& clip) { found.push_back(clip); });
    return found.size();
}

double processorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The best of at least five rounds, and of as many more as fit in two seconds: the tree is read from a warm
// cache, as on a second look at a card, and the least disturbed round stands for the machine's speed.
Timing timeDiscovery(const Shape& shape, int count) {
    QTemporaryDir dir;
    shape.make(dir.path(), count);
    const QUrl url = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
    Timing best;
    QElapsedTimer total;
    total.start();
    for (int round = 0; round < 5 || (total.elapsed() < 2000 && round < 50); ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = processorSeconds();
        best.clips = discoverTree(url);
        const double cpuSeconds = processorSeconds() - cpuStart;
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (round == 0 || seconds < best.seconds) best.seconds = seconds;
        if (round == 0 || cpuSeconds < best.cpuSeconds) best.cpuSeconds = cpuSeconds;
        if (seconds > 20) break;  // one round says enough about a slow run
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "--once <shape number> <file count>": one discovery of one tree, for an instruction counter.
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
        const Shape& shape = kShapes[std::clamp(std::atoi(argv[2]), 0, int(std::size(kShapes)) - 1)];
        const int count = std::atoi(argv[3]);
        QTemporaryDir dir;
        shape.make(dir.path(), count);
        std::printf("%s: %d files, %zu clips\n", shape.label, count,
                    discoverTree(QUrl::fromLocalFile(dir.path() + QLatin1Char('/'))));
        return 0;
    }
    // "--list <folder> <list file>": what the clip-index road does after start-up, for an instruction counter
    // (the program itself loads libraries that the counter cannot run).
    if (argc == 4 && std::strcmp(argv[1], "--list") == 0) {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        const std::vector<FileRepresentation> reps{
            FileRepresentation::wrapFileURL(QUrl::fromLocalFile(folder + QLatin1Char('/')))};
        std::vector<ClipItem> clips;
        DirectoryParsersFactory::parseRepresentations(reps, DirectoryParserOptions::all,
                                                      [&](ClipItem&& clip) { clips.push_back(std::move(clip)); });
        JSONClipPreparseCoder::writeJSONforClips(clips, QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3])),
                                                 {folder + QLatin1Char('/')});
        std::printf("%zu clips\n", clips.size());
        return 0;
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {5000, 20000, 50000};

    std::printf("| shape | files | clips | seconds | files/s | processor seconds | growth | files growth |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Shape& shape : kShapes) {
        Timing previous;
        int previousCount = 0;
        for (int count : counts) {
            const Timing timing = timeDiscovery(shape, count);
            std::printf("| %s | %d | %zu | %.3f | %.0f | %.3f |", shape.label, count, timing.clips, timing.seconds,
                        count / timing.seconds, timing.cpuSeconds);
            // Growth of the processor time from the size before.
            if (previousCount > 0) {
                std::printf(" %.2fx | %.2fx |\n", timing.cpuSeconds / previous.cpuSeconds,
                            static_cast<double>(count) / previousCount);
            } else {
                std::printf(" | |\n");
            }
            std::fflush(stdout);
            previous = timing;
            previousCount = count;
        }
    }
    return 0;
}
