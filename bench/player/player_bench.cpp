// Plays one movie through the kit's player to its end, as a preview does, with its sound going to a null audio
// port that plays by the steady clock (so the sound leads, as on a machine with an output), and no view.
// Prints how many pictures were shown on time: no later than half a picture after their time, by the
// position of the player's clock when the display callback ran. Pictures never shown count as late.
// Usage: player_bench <movie>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"
#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: player_bench <movie>\n");
        return 2;
    }
    Platform::ErrorRef error;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(
        XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]))), &error);
    if (!reader) {
        std::fprintf(stderr, "error: %s\n", error ? qPrintable(error->localizedDescription()) : "no reader");
        return 1;
    }
    auto clock = XQVKPlayerClock::steadyClock();
    auto port = std::make_shared<XQVKNullAudioPort>(clock);
    XQVKMoviePlayer player(reader, XQVKMoviePlayer::Options{clock, port});

    std::mutex mutex;
    std::vector<double> lateness;  // seconds after its time each shown picture was shown
    player.setDisplayCallback([&](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
        const double now = CMTimeGetSeconds(player.currentTime());
        const double due = double(sample->pts()) / description->timeScale();
        std::lock_guard lock(mutex);
        lateness.push_back(now - due);
    });
    QObject::connect(&player, &XQVKMoviePlayer::isPlayingChanged, &application, [&](bool playing) {
        if (!playing) application.quit();
    });
    // The first picture on show (and the sound primed) first, as a user sees the preview before pressing play.
    QTimer start;
    start.setInterval(10);
    QObject::connect(&start, &QTimer::timeout, &application, [&] {
        if (!CMTIME_IS_NUMERIC(player.displayedTime()) || (port->framesQueued() == 0 && !player.error())) return;
        start.stop();
        std::lock_guard lock(mutex);
        lateness.clear();
        player.play();
    });
    start.start();
    application.exec();

    const double frame = CMTimeGetSeconds(player.frameDuration());
    const int64_t expected = int64_t(CMTimeGetSeconds(player.duration()) / frame + 0.5);
    std::lock_guard lock(mutex);
    const int64_t onTime =
        std::count_if(lateness.begin(), lateness.end(), [&](double late) { return late <= frame / 2; });
    std::sort(lateness.begin(), lateness.end());
    const double worst = lateness.empty() ? 0 : lateness.back();
    const double median = lateness.empty() ? 0 : lateness[lateness.size() / 2];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One line: pictures of the movie, shown, shown on time, the share on time, median and worst lateness (ms),
    // sound underruns, peak resident memory (MiB).
    std::printf("%lld %zu %lld %.2f %.1f %.1f %d %.0f\n", (long long)expected, lateness.size(), (long long)onTime,
                expected > 0 ? 100.0 * double(onTime) / double(expected) : 0.0, median * 1000, worst * 1000,
                port->underruns(), double(usage.ru_maxrss) / 1024);
    if (player.error()) {
        std::fprintf(stderr, "error: %s\n", qPrintable(player.error()->localizedDescription()));
        return 1;
    }
    return 0;
}
