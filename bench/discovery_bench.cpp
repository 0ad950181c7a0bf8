// Times clip discovery (reading the tree and running every parser with every option) over camera-card shapes
// that used to grow with the square of the file count, at several sizes, and prints files per second and how
// the time grows from one size to the next. Linear growth means four times the files take about four times as
// long. Usage: discovery_bench [file count ...]   (default 5000 20000 50000)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Best of three rounds, so the tree is read from a warm cache as on a second look at a card.
double secondsToDiscover(const Shape& shape, int count, size_t& clips) {
    QTemporaryDir dir;
    shape.make(dir.path(), count);
    const QUrl url = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::vector<ClipItem> found;
        DirectoryParsersFactory::parseRepresentations({FileRepresentation::wrapFileURL(url)},
                                                      DirectoryParserOptions::all,
                                                      [&](const ClipItem& clip) { found.push_back(clip); });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (round == 0 || seconds < best) best = seconds;
        clips = found.size();
        if (seconds > 20) break;  // one round says enough about a slow run
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {5000, 20000, 50000};

    std::printf("| shape | files | clips | seconds | files/s | time growth | files growth |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Shape& shape : kShapes) {
        double previousSeconds = 0;
        int previousCount = 0;
        for (int count : counts) {
            size_t clips = 0;
            const double seconds = secondsToDiscover(shape, count, clips);
            std::printf("| %s | %d | %zu | %.3f | %.0f |", shape.label, count, clips, seconds, count / seconds);
            if (previousCount > 0) {
                std::printf(" %.2fx | %.2fx |\n", seconds / previousSeconds,
                            static_cast<double>(count) / previousCount);
            } else {
                std::printf(" | |\n");
            }
            std::fflush(stdout);
            previousSeconds = seconds;
            previousCount = count;
        }
    }
    return 0;
}
