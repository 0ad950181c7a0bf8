// Adds a folder of clips to a main window's controller whose thumbnail collection shows them, as a drop does,
// and prints: how long until the rows stand in the collection, until the first and the last thumbnail, the
// longest the main thread went without serving its event loop while the clips were opened, and the memory the
// clips took (resident set after all were opened, less before the drop, per clip).
//
// Usage: clip_adding_bench FOLDER
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "Platform/FileURL.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoWindowCollectionDelegate.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

// Processor time of the calling thread, in milliseconds.
double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Resident set in kilobytes, from /proc.
long residentKB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: clip_adding_bench FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir scratch;
    Platform::UserDefaults defaults(scratch.filePath("defaults.ini"));
    XQVanoWindowController controller(XQVanoWindowPorts::standard());
    controller.setUserDefaults(&defaults);
    controller.windowDidLoad();
    QScrollArea area;
    auto* view = new XQVanoClipThumbCollectionView;
    area.setWidget(view);
    area.setWidgetResizable(true);
    view->awakeFromNib();
    view->thumbModel().bind("itemsArray", &controller.sourceArrayController(), "arrangedObjects");
    view->thumbModel().bind("selectionIndexes", &controller.sourceArrayController(), "selectionIndexes");
    XQVanoWindowCollectionDelegate delegate(controller);
    delegate.attach(*view);
    area.resize(1024, 768);
    area.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Discovery alone, for comparison (it also warms the file system's caches for the drop).
    QElapsedTimer discoveryClock;
    discoveryClock.start();
    const size_t discovered =
        JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans({Platform::fileURLWithPath(folder)}, true).size();
    const qint64 discovery = discoveryClock.elapsed();

    const long before = residentKB();
    QElapsedTimer clock;
    clock.start();
    delegate.appendNewSourceClipsWithURLArray({QUrl::fromLocalFile(folder)});
    const qint64 rows = clock.elapsed();
    const qsizetype count = controller.sourceClips().size();
    if (count == 0) {
        std::fprintf(stderr, "no clips under %s\n", argv[1]);
        return 1;
    }

    // The collection lays the new rows out in the first turn after the drop; then the clips are opened. The
    // event loop's pulse while they are: the longest gap between two turns.
    QCoreApplication::processEvents();
    const qint64 laidOut = clock.elapsed();
    qint64 longestGap = 0;
    double longestGapWork = 0;  // the main thread's own processor time in that gap
    qint64 lastTurn = clock.elapsed();
    double lastTurnCPU = threadCPUms();
    QTimer pulse;
    pulse.setInterval(5);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const double cpu = threadCPUms();
        if (now - lastTurn > longestGap) {
            longestGap = now - lastTurn;
            longestGapWork = cpu - lastTurnCPU;
        }
        lastTurn = now;
        lastTurnCPU = cpu;
    });
    pulse.start();
    qint64 firstThumbnail = -1;
    qint64 allLoaded = -1;
    const auto clips = controller.sourceClips();
    while (clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (firstThumbnail < 0 && !clips.first()->thumbnailImage().isNull()) firstThumbnail = clock.elapsed();
        if (std::all_of(clips.begin(), clips.end(), [](const auto& clip) {
                return clip->clipLoaded() && (!clip->thumbnailImage().isNull() || clip->error());
            })) {
            allLoaded = clock.elapsed();
            break;
        }
    }
    const long after = residentKB();
    int failed = 0;
    for (const auto& clip : clips) failed += clip->error() ? 1 : 0;
    std::printf("discovery %lld ms (%zu clips)  ", static_cast<long long>(discovery), discovered);
    std::printf(
        "clips %lld  rows %lld ms  laid out %lld ms  first thumbnail %lld ms  all %lld ms  longest main-thread gap "
        "%lld ms (%.0f ms of its own work)  "
        "memory %.3f MB per clip  failed %d\n",
        static_cast<long long>(count), static_cast<long long>(rows), static_cast<long long>(laidOut),
        static_cast<long long>(firstThumbnail), static_cast<long long>(allLoaded), static_cast<long long>(longestGap),
        longestGapWork, double(after - before) / 1024.0 / double(count), failed);
    return allLoaded < 0 ? 1 : 0;
}
