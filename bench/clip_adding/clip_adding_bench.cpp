// Drops a folder of clips on the main window (the real window, offscreen: both collections, the settings pane,
// the window's own queues) and prints one line of what it measured:
// - drop: how long the drop's call took (its files are listed in the background); listed: until the collection on
//   screen holds every clip; facts: until
//   every clip has its facts (or its error); thumbnails: until every clip has its picture (or its error);
// - stall: the longest a 10 ms timer on the main thread ran late while the clips loaded, and the main thread's
//   own processor time in that gap; busy: the most processor time the main thread took between two ticks (on a
//   loaded machine a stall is mostly waiting for a processor; busy is the program's own part);
// - memory: the peak resident set and the resident set once loaded, less the empty window's, per clip;
// - processor time per clip (all threads, from the drop until every clip had its picture);
// - scroll: the collection on screen scrolled through from top to bottom a page a tick of the timer, then back to
//   the top at once: how long it took, the longest stall and busy stretch, the peak resident set of the whole run so
//   far less the empty window's per clip, and the item views alive (built and not let go) at the end;
// - then, with every clip loaded: list/tile switches, Select All, Delete and Undo, each with the time of its call
//   and the longest stall of the main thread until the window was quiet again (after Undo: until every clip had
//   its picture again).
//
// Usage: clip_adding_bench FOLDER [list|tiles]
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/MainWindow/XQVanoWindow.h"

namespace {

double milliseconds(const timespec& time) { return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6; }

// Processor time of the calling thread, in milliseconds.
double threadCPUms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return milliseconds(now);
}

// Processor time of the whole process (user and system), in milliseconds.
double processCPUms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long statusKB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Lowers the peak resident set to the present one, so that the peak of what follows can be read.
void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// A timer on the main thread that notes how late each tick runs: the longest gap between two ticks beyond its
// interval is the longest the main thread was busy (or not given a processor). Each tick also asks whether the
// phase being waited for is over.
class Pulse {
public:
    static constexpr int interval = 10;

    explicit Pulse(QElapsedTimer& clock) : clock_(clock) {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    // Runs the event loop until `done` answers true (asked at every tick) or the time-out passes; the longest
    // stall of the phase is kept. Returns the time the phase ended, or -1 on time-out.
    qint64 runUntil(const std::function<bool()>& done, qint64 timeoutMs = 900000) {
        done_ = done;
        longest_ = 0;
        longestOwnWork_ = 0;
        longestBusy_ = 0;
        endedAt_ = -1;
        deadline_ = clock_.elapsed() + timeoutMs;
        lastTick_ = clock_.elapsed();
        lastCPU_ = threadCPUms();
        timer_.start();
        loop_.exec();
        timer_.stop();
        return endedAt_;
    }
    qint64 longestStall() const { return std::max<qint64>(0, longest_ - interval); }
    double longestStallOwnWork() const { return longestOwnWork_; }
    // The most processor time the main thread took between two ticks: its longest busy stretch, whatever the
    // machine's load.
    double longestBusy() const { return longestBusy_; }

private:
    void tick() {
        const qint64 now = clock_.elapsed();
        const double cpu = threadCPUms();
        if (now - lastTick_ > longest_) {
            longest_ = now - lastTick_;
            longestOwnWork_ = cpu - lastCPU_;
        }
        longestBusy_ = std::max(longestBusy_, cpu - lastCPU_);
        lastTick_ = now;
        lastCPU_ = cpu;
        if (done_()) {
            endedAt_ = now;
            loop_.quit();
        } else if (now > deadline_) {
            loop_.quit();
        }
    }

    QElapsedTimer& clock_;
    QTimer timer_;
    QEventLoop loop_;
    std::function<bool()> done_;
    qint64 longest_ = 0;
    double longestOwnWork_ = 0;
    double longestBusy_ = 0;
    qint64 lastTick_ = 0;
    double lastCPU_ = 0;
    qint64 deadline_ = 0;
    qint64 endedAt_ = -1;
};

// Whether every clip passes the test, asked again and again: the clips before the first that failed are not
// asked again.
class EveryClip {
public:
    EveryClip(XQVanoWindowController& controller, std::function<bool(const XQVanoSourceClipItem&)> test)
        : controller_(controller), test_(std::move(test)) {}
    bool operator()() {
        const QList<XQVanoSourceClipItemPtr>& clips = controller_.sourceClips();
        while (next_ < clips.size() && test_(*clips[next_])) ++next_;
        return next_ == clips.size();
    }

private:
    XQVanoWindowController& controller_;
    std::function<bool(const XQVanoSourceClipItem&)> test_;
    qsizetype next_ = 0;
};

bool hasFacts(const XQVanoSourceClipItem& clip) { return clip.clipLoaded(); }
bool hasPicture(const XQVanoSourceClipItem& clip) { return !clip.compressedThumbnail().isNull() || clip.error(); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: clip_adding_bench FOLDER [list|tiles]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool tiles = argc > 2 && qstrcmp(argv[2], "tiles") == 0;
    QTemporaryDir scratch;
    Platform::UserDefaults defaults(scratch.filePath("defaults.ini"));
    auto made = std::make_unique<XQVanoWindowController>(XQVanoWindowPorts::standard());
    made->setUserDefaults(&defaults);
    XQVanoWindow window(std::move(made));
    XQVanoWindowController& controller = window.controller();
    window.resize(1280, 800);
    window.show();
    if (tiles) {
        controller.switchToThumbView();
    } else {
        controller.switchToClipView();
    }
    const auto shownCollection = [&]() -> XQVanoCollectionView& {
        if (tiles) return *window.sourceClipThumbCollection();
        return *window.sourceClipListCollection();
    };
    const auto shownItems = [&] { return shownCollection().model().itemCount(); };

    QElapsedTimer clock;
    clock.start();
    Pulse pulse(clock);
    // Settles the empty window (fonts, style sheet, the pane's first layout).
    pulse.runUntil([&] { return clock.elapsed() > 500; });

    const long before = statusKB("VmRSS");
    resetPeakResident();
    const double cpuBefore = processCPUms();
    // The clips to come: one per movie file of the folder.
    const qint64 count = QDir(folder).entryList({QStringLiteral("*.mov")}, QDir::Files).size();
    qint64 dropped = 0;
    qint64 dropCall = 0;
    QTimer::singleShot(0, [&] {
        dropped = clock.elapsed();
        controller.appendDroppedURLs({QUrl::fromLocalFile(folder)});
        dropCall = clock.elapsed() - dropped;
    });
    const qint64 listedAt = pulse.runUntil([&] { return count > 0 && shownItems() == count; }, 600000);
    qint64 longestStall = 0;
    double longestStallWork = 0;
    double longestBusy = 0;
    // The worst of the phases so far.
    const auto noteWorst = [&] {
        if (pulse.longestStall() > longestStall) {
            longestStall = pulse.longestStall();
            longestStallWork = pulse.longestStallOwnWork();
        }
        longestBusy = std::max(longestBusy, pulse.longestBusy());
    };
    noteWorst();
    if (count <= 0) {
        std::fprintf(stderr, "no clips under %s\n", argv[1]);
        return 1;
    }
    EveryClip everyFact(controller, hasFacts);
    const qint64 factsAt = pulse.runUntil(everyFact);
    noteWorst();
    EveryClip everyPicture(controller, hasPicture);
    const qint64 picturesAt = pulse.runUntil(everyPicture);
    noteWorst();
    const double cpu = processCPUms() - cpuBefore;
    const long peak = statusKB("VmHWM");
    const long loaded = statusKB("VmRSS");
    int failed = 0;
    for (const auto& clip : controller.sourceClips()) failed += clip->error() ? 1 : 0;
    const auto since = [dropped](qint64 at) { return at < 0 ? -1.0 : double(at - dropped) / 1000.0; };
    std::printf(
        "clips %lld  drop %lld ms  listed %.2f s  facts %.2f s  thumbnails %.2f s  stall %lld ms  stall-own %.0f ms  "
        "busy %.0f ms  peak %.1f KB/clip  loaded %.1f KB/clip  cpu %.2f ms/clip  failed %d",
        static_cast<long long>(count), static_cast<long long>(dropCall), since(listedAt), since(factsAt),
        since(picturesAt), static_cast<long long>(longestStall), longestStallWork, longestBusy,
        double(peak - before) / double(count), double(loaded - before) / double(count), cpu / double(count), failed);

    // Quiet: a few ticks after the step's own call.
    const auto quietAfter = [&](qint64 ms) {
        return [&clock, ms, start = qint64(-1)]() mutable {
            if (start < 0) start = clock.elapsed();
            return clock.elapsed() - start >= ms;
        };
    };
    // Scrolled through, a page a tick, then back to the top.
    {
        QScrollBar* bar = shownCollection().enclosingScrollArea()->verticalScrollBar();
        bar->setValue(0);
        const qint64 start = clock.elapsed();
        const qint64 ended = pulse.runUntil([bar] {
            if (bar->value() >= bar->maximum()) {
                bar->setValue(0);
                return true;
            }
            bar->setValue(bar->value() + bar->pageStep());
            return false;
        });
        const qint64 stall = pulse.longestStall();
        const double busy = pulse.longestBusy();
        // Quiet again at the top.
        pulse.runUntil(quietAfter(300));
        XQVanoCollectionViewModel& model = shownCollection().model();
        int views = 0;
        for (qsizetype index = 0; index < model.itemCount(); ++index) {
            const XQVanoCollectionItemViewController* item = model.controllerAtIndex(index);
            views += item && item->viewIfLoaded() ? 1 : 0;
        }
        std::printf("  scroll %.2f s  scroll-stall %lld ms  scroll-busy %.0f ms  scroll-peak %.1f KB/clip  views %d",
                    ended < 0 ? -1.0 : double(ended - start) / 1000.0, static_cast<long long>(stall), busy,
                    double(statusKB("VmHWM") - before) / double(count), views);
    }

    // The window's work with every clip in it: each step's call, then the longest stall until it is quiet.
    const auto step = [&](const char* name, const std::function<void()>& action, const std::function<bool()>& done) {
        qint64 call = 0;
        QTimer::singleShot(0, [&] {
            const qint64 start = clock.elapsed();
            action();
            call = clock.elapsed() - start;
        });
        const qint64 start = clock.elapsed();
        const qint64 ended = pulse.runUntil(done, 600000);
        std::printf("  %s %lld ms  %s-stall %lld ms  %s-busy %.0f ms  %s-done %.2f s", name,
                    static_cast<long long>(call), name, static_cast<long long>(pulse.longestStall()), name,
                    pulse.longestBusy(), name, ended < 0 ? -1.0 : double(ended - start) / 1000.0);
    };
    step(
        tiles ? "to-list" : "to-tiles", [&] { tiles ? controller.switchToClipView() : controller.switchToThumbView(); },
        quietAfter(300));
    step(
        tiles ? "to-tiles" : "to-list", [&] { tiles ? controller.switchToThumbView() : controller.switchToClipView(); },
        quietAfter(300));
    step(
        "select-all", [&] { controller.selectAll(); }, quietAfter(300));
    step(
        "delete", [&] { controller.removeClip(); }, [&] { return shownItems() == 0; });
    step(
        "undo", [&] { controller.undoManager().undo(); },
        [&, pictures = EveryClip(controller, hasPicture)]() mutable { return shownItems() == count && pictures(); });
    std::printf("\n");
    return failed == 0 ? 0 : 1;
}
