// Times clip discovery (reading the tree and running every parser with every option) over a folder of
// 20,000 files and reports files per second. Two layouts: one flat folder of movies, and a card-like tree of
// mixed formats. Usage: discovery_bench [file count]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "PellixKit/ClipDiscovery/DirectoryParser.h"

using namespace PellixKit;

namespace {

void touch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
}

void makeFlat(const QString& root, int count) {
    for (int i = 0; i < count; ++i) touch(QStringLiteral("%1/CLIP%2.MOV").arg(root).arg(i, 5, 10, QChar('0')));
}

// 100 files a folder: movies, RED segments, MXF with audio, AVCHD streams, HDV parts, ARRI frames with sound.
void makeMixed(const QString& root, int count) {
    static const char* kinds[] = {"mov", "r3d", "mxf", "mts", "m2t", "ari"};
    int made = 0;
    for (int folder = 0; made < count; ++folder) {
        const char* kind = kinds[folder % 6];
        const QString dir = QStringLiteral("%1/%2_%3").arg(root).arg(kind).arg(folder, 4, 10, QChar('0'));
        QDir().mkpath(dir);
        for (int i = 0; i < 100 && made < count; ++i, ++made) {
            QString name;
            if (QLatin1String(kind) == "r3d") {
                name =
                    QStringLiteral("A%1_C%2_0101XY_%3.R3D").arg(folder).arg(i / 10).arg(i % 10 + 1, 3, 10, QChar('0'));
            } else if (QLatin1String(kind) == "mxf") {
                name = i % 2 ? QStringLiteral("C%1_A01.MXF").arg(i - 1, 4, 10, QChar('0'))
                             : QStringLiteral("C%1.MXF").arg(i, 4, 10, QChar('0'));
            } else if (QLatin1String(kind) == "m2t") {
                name = QStringLiteral("hdv%1_%2.m2t").arg(i / 10, 2, 10, QChar('0')).arg(i % 10, 4, 10, QChar('0'));
            } else if (QLatin1String(kind) == "ari") {
                name = i == 99 ? QStringLiteral("SEQ.wav") : QStringLiteral("SEQ.%1.ari").arg(i, 7, 10, QChar('0'));
            } else {
                name = QStringLiteral("%1.%2").arg(i, 5, 10, QChar('0')).arg(QString::fromLatin1(kind).toUpper());
            }
            touch(dir + QLatin1Char('/') + name);
        }
    }
}

void run(const char* label, void (*make)(const QString&, int), int count) {
    QTemporaryDir dir;
    make(dir.path(), count);
    const QUrl url = QUrl::fromLocalFile(dir.path() + QLatin1Char('/'));
    double best = 0;
    size_t clips = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        std::vector<ClipItem> found;
        DirectoryParsersFactory::parseRepresentations({FileRepresentation::wrapFileURL(url)},
                                                      DirectoryParserOptions::all,
                                                      [&](const ClipItem& clip) { found.push_back(clip); });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double rate = count / seconds;
        if (rate > best) best = rate;
        clips = found.size();
        std::printf("%s round %d: %d files, %zu clips, %.3f s\n", label, round + 1, count, clips, seconds);
    }
    std::printf("%s: %.0f files/second (best of 3)\n", label, best);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    run("flat folder of movies", makeFlat, count);
    run("mixed card tree", makeMixed, count);
    return 0;
}
