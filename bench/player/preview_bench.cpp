// Plays one movie to its end in a preview window (offscreen), as a user previews a clip: the window's controller,
// its player view and its display callback, with or without a LUT. The sound goes to a null audio port that plays
// by the steady clock (so the sound leads, as on a machine with an output). A picture is on time when the window's
// display callback (the LUT included) has run no later than half a picture after its time; pictures never shown
// count as late. Prints one line: pictures of the movie, shown, shown on time, the share on time, median and worst
// lateness (ms), peak resident memory of the process (MiB).
// Usage: preview_bench <movie> [lut-file]
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"
#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/XQVanoPreviewWindow.h"
#include "Vano/MainWindow/XQVanoWindowFilePicker.h"

namespace {

// The window as the controller drives it, with a probe after the window's own display callback.
class ProbedWindow final : public XQVanoPreviewWindowView {
public:
    using Probe = std::function<void(const XQVKSampleDataPtr&, const XQVKVideoDescriptionPtr&)>;
    ProbedWindow(XQVanoPreviewWindow* window, Probe probe) : window_(window), probe_(std::move(probe)) {}

    bool hasPlayerView() const override { return window_->hasPlayerView(); }
    void setPlayer(const XQVKMoviePlayerPtr& player) override { window_->setPlayer(player); }
    void setRotation(float degrees) override { window_->setRotation(degrees); }
    void setError(const Platform::ErrorRef& error) override { window_->setError(error); }
    void setAllowUserTrimming(bool allow) override { window_->setAllowUserTrimming(allow); }
    void setInPointTime(float seconds) override { window_->setInPointTime(seconds); }
    void setOutPointTime(float seconds) override { window_->setOutPointTime(seconds); }
    CMTime trimStart() const override { return window_->trimStart(); }
    CMTime trimEnd() const override { return window_->trimEnd(); }
    void observeTrims(std::function<void()> start, std::function<void()> end) override {
        window_->observeTrims(std::move(start), std::move(end));
    }
    void setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback) override {
        ++installed;
        window_->setDisplayCallback(
            [callback, probe = probe_](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
                if (callback) callback(sample, description);
                probe(sample, description);
            });
    }
    void setWindowTitle(const QString& title) override { window_->setWindowTitle(title); }
    void showWindow() override { window_->showWindow(); }
    void performClose() override { window_->performClose(); }
    void dispose() override { window_->dispose(); }

    // The display callbacks the controller installed: the plain one, or the one through the LUT once its file is
    // parsed (a LUT chosen before the plain one was installed replaces it).
    int installed = 0;

private:
    XQVanoPreviewWindow* window_;
    Probe probe_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_bench <movie> [lut-file]\n");
        return 2;
    }
    const QUrl movie = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const QUrl lut = argc > 2 ? QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])) : QUrl();

    auto clock = XQVKPlayerClock::steadyClock();
    auto port = std::make_shared<XQVKNullAudioPort>(clock);
    XQVKMoviePlayerPtr player;
    std::mutex mutex;
    std::vector<double> lateness;  // seconds after its time each shown picture was shown
    bool measuring = false;
    std::unique_ptr<ProbedWindow> probed;
    const XQVanoWindowPorts ports = XQVanoWindowPorts::standard();
    auto alerts = TLVSharedModels::AlertPresenter::make();
    auto picker = std::make_shared<XQVanoWindowFilePicker>();
    const XQVanoPreviewWindowControllerPtr controller = XQVanoPreviewWindowController::make(
        XQVanoPreviewPorts{alerts, picker, ports.clock, ports.executors, nullptr},
        [&](XQVanoPreviewWindowController& owner) -> XQVanoPreviewWindowView* {
            auto* window = new XQVanoPreviewWindow(owner, alerts, picker);
            probed = std::make_unique<ProbedWindow>(
                window, [&](const XQVKSampleDataPtr& sample, const XQVKVideoDescriptionPtr& description) {
                    std::lock_guard lock(mutex);
                    if (!measuring || !player) return;
                    const double now = CMTimeGetSeconds(player->currentTime());
                    lateness.push_back(now - double(sample->pts()) / description->timeScale());
                });
            return probed.get();
        },
        {},
        [&](const XQVKMovieReaderPtr& reader) {
            std::lock_guard lock(mutex);
            player = std::make_shared<XQVKMoviePlayer>(reader, XQVKMoviePlayer::Options{clock, port});
            return player;
        });
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(movie));
    controller->showWindow();
    controller->previewSourceClip(clip);
    if (!player || !player->movieReader()) {
        std::fprintf(stderr, "error: the movie cannot be read\n");
        return 1;
    }
    if (lut.isValid()) controller->setLUTURL(lut);

    // The first picture on show (and the sound primed) first, as a user sees the preview before pressing play;
    // with a LUT, once the table is in place, so every picture played goes through it.
    QTimer start;
    start.setInterval(20);
    QObject::connect(&start, &QTimer::timeout, &application, [&] {
        const XQVKMoviePlayer::Frame frame = player->displayedFrame();
        if (!frame.sample || (port->framesQueued() == 0 && !player->error())) return;
        if (!probed || probed->installed == 0) return;
        start.stop();
        {
            std::lock_guard lock(mutex);
            measuring = true;
        }
        player->play();
    });
    QObject::connect(player.get(), &XQVKMoviePlayer::isPlayingChanged, &application, [&](bool playing) {
        if (!playing) application.quit();
    });
    start.start();
    application.exec();

    const double frame = CMTimeGetSeconds(player->frameDuration());
    const int64_t expected = int64_t(CMTimeGetSeconds(player->duration()) / frame + 0.5);
    std::vector<double> shown;
    {
        std::lock_guard lock(mutex);
        shown = lateness;
        measuring = false;
    }
    const int64_t onTime = std::count_if(shown.begin(), shown.end(), [&](double late) { return late <= frame / 2; });
    std::sort(shown.begin(), shown.end());
    const double worst = shown.empty() ? 0 : shown.back();
    const double median = shown.empty() ? 0 : shown[shown.size() / 2];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %zu %lld %.2f %.1f %.1f %.0f\n", (long long)expected, shown.size(), (long long)onTime,
                expected > 0 ? 100.0 * double(onTime) / double(expected) : 0.0, median * 1000, worst * 1000,
                double(usage.ru_maxrss) / 1024);
    const Platform::ErrorRef error = player->error();
    controller->closeWindow();
    if (error) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error->localizedDescription()));
        return 1;
    }
    return 0;
}
