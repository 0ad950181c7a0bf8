// Times the LUT call of a preview (XQVKDisplayLUT::runOneFrame) on the pictures a player shows: the first
// `count` pictures of the movie, each through a 33-point cube, one after the other on the calling thread.
// Prints the median, lowest and highest time of a call in milliseconds, and the picture size.
// Usage: display_lut_bench <movie> [count]
#include <time.h>

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKPlayer/XQVKDisplayLUT.h"

namespace {

double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A 33-point cube that is not the identity: red and blue swapped, green lowered, so every lookup interpolates.
XQVKLutPtr benchLut() {
    constexpr int n = 33;
    std::vector<float> rgb;
    rgb.reserve(size_t(n) * n * n * 3);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                rgb.push_back(float(b) / (n - 1));
                rgb.push_back(float(g) / (n - 1) * 0.9f);
                rgb.push_back(float(r) / (n - 1));
            }
    return XQVKLut::make(n, true, std::move(rgb));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: display_lut_bench <movie> [count]\n");
        return 2;
    }
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(
        XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))));
    if (!reader) {
        std::fprintf(stderr, "error: no reader\n");
        return 1;
    }
    XQVKMoviePlayer player(reader);
    const XQVKDisplayLUTPtr lut = XQVKDisplayLUT::make(benchLut());
    std::vector<double> times, cpuTimes;
    QSizeF size;
    for (int picture = 0; picture < count; ++picture) {
        // The player shows the next picture; the call runs here, outside the display thread.
        const CMTime before = player.displayedTime();
        if (picture > 0) player.stepByCount(1);
        while (!player.displayedFrame().sample || CMTimeCompare(player.displayedTime(), before) == 0) {
            if (player.error()) break;
            application.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const XQVKMoviePlayer::Frame frame = player.displayedFrame();
        if (!frame.sample) break;
        size = frame.description->encodedSize();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadMilliseconds();
        const XQVKMoviePlayer::Frame processed = lut->runOneFrame(frame.sample, frame.description);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuTimes.push_back(threadMilliseconds() - cpuStart);
        if (!processed.sample) {
            std::fprintf(stderr, "error: the LUT call failed\n");
            return 1;
        }
    }
    player.finishPlayer();
    if (times.empty()) return 1;
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    // One line: calls, median, lowest, highest (ms), the median of the thread's processor time in the call (ms:
    // what the call costs whatever else the cores run; the whole picture's cost when the process has one core,
    // else the share of the bands this thread ran), width, height.
    std::printf("%zu %.2f %.2f %.2f %.2f %.0f %.0f\n", times.size(), times[times.size() / 2], times.front(),
                times.back(), cpuTimes[cpuTimes.size() / 2], size.width(), size.height());
    return 0;
}
