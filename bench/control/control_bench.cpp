// Times how soon a file conversion stops once it is cancelled or paused, the way the graphical mode drives one:
// the batch builder makes the converter from a preset file, and the main thread calls cancel() or pause().
// Each run converts the source until the progress reaches the given fraction, then:
//   cancel: cancel(), and the milliseconds until the converter reports its finish;
//   pause:  pause(), and the milliseconds until the process comes to rest (a 100 ms window in which it uses
//           less than 20 ms of processor time), then cancel() and the milliseconds to the finish.
// Prints one line per run: "cancel <ms>" or "pause <ms> cancel <ms>".
#include <sys/resource.h>

#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Delegate : public XQVanoConverterDelegate {
public:
    void fileConverterSetProgressValue(XQVanoFileConverter*, float value) override { progress = value; }
    void fileConverterFinishedWriting(XQVanoFileConverter*) override { finished = true; }
    float progress = 0;
    bool finished = false;
};

// Runs the main thread's events until the condition holds; false after the time-out. It sleeps between turns,
// so that it takes no processor from the conversion (nor counts as the conversion's own).
template <typename Condition>
bool runUntil(Condition condition, double timeoutMs) {
    const Clock::time_point start = Clock::now();
    while (!condition()) {
        if (millisecondsSince(start) > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

XQVanoSourceClipItemPtr loadedClip(const QString& path) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    const auto reader = XQVKMovieReader::movieReaderForSourceClip(clip->clipitem());
    if (!reader) return nullptr;
    clip->setMovieDuration(reader->movieDuration());
    clip->setMetadata(reader->metadata() ? reader->metadata() : XQMetadataContainer::container());
    if (const auto track = reader->findTrackOfType(kXQVKMediaTypeVideo)) {
        if (const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription())) {
            clip->setEncodedSize(video->encodedSize());
            clip->setDisplaySize(video->displaySize());
            clip->setFramerate(video->videoFrameRate());
        }
    }
    clip->setClipLoaded(true);
    return clip;
}

// The milliseconds from `start` to the beginning of the first 100 ms window with less than 20 ms of processor
// time (this loop's own turns and the kernel's tick-based accounting show up to about 10 ms); negative when none
// came within three seconds.
double millisecondsToRest(Clock::time_point start) {
    std::deque<std::pair<double, double>> samples;  // (ms since start, processor seconds)
    while (true) {
        const double now = millisecondsSince(start);
        samples.emplace_back(now, processorSeconds());
        while (samples.size() > 1 && now - samples[1].first >= 100) samples.pop_front();
        if (now - samples.front().first >= 100 && samples.back().second - samples.front().second < 0.020)
            return samples.front().first;
        if (now > 3000) return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 7 || (arguments[4] != "cancel" && arguments[4] != "pause")) {
        std::fprintf(
            stderr, "usage: control_bench <preset.vlpreset> <source> <output folder> cancel|pause <runs> <fraction>\n");
        return 2;
    }
    // One conversion at a time, as the command line runs them.
    Platform::UserDefaults::standard().registerDefaults({{QStringLiteral("maxThreadCount"), 1}});
    const XQVanoBatchPresetPtr preset = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(arguments[1]));
    const XQVanoSourceClipItemPtr clip = loadedClip(arguments[2]);
    if (!preset || !clip) {
        std::fprintf(stderr, "control_bench: the preset or the source cannot be read\n");
        return 1;
    }
    const bool pausing = arguments[4] == "pause";
    const int runs = arguments[5].toInt();
    const float fraction = arguments[6].toFloat();
    for (int run = 0; run < runs; ++run) {
        const QString folder = QDir(arguments[3]).filePath(QStringLiteral("run%1").arg(run));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const XQVanoBatchSettingsPtr settings = preset->getBatchSettings();
        settings->setDestinationFolderURL(QUrl::fromLocalFile(folder));
        XQVanoBatchBuilder builder;
        builder.setBatchSettings(settings);
        builder.setSourceClips({clip});
        const auto converters = builder.arrayOfFileConverters();
        if (converters.empty()) {
            std::fprintf(stderr, "control_bench: no converter was made\n");
            return 1;
        }
        const XQVanoFileConverterPtr converter = converters.front();
        Delegate delegate;
        converter->setDelegate(&delegate);
        converter->start();
        if (!runUntil([&] { return delegate.progress >= fraction || delegate.finished; }, 600000) ||
            delegate.finished) {
            std::fprintf(stderr, "control_bench: the conversion ended before %.0f %%\n", fraction * 100);
            return 1;
        }
        Clock::time_point start = Clock::now();
        if (pausing) {
            converter->pause();
            const double rest = millisecondsToRest(start);
            std::printf("pause %.1f ", rest);
            start = Clock::now();
        }
        converter->cancel();
        if (!runUntil([&] { return delegate.finished; }, 60000)) {
            std::fprintf(stderr, "control_bench: no finish within a minute of the cancel\n");
            return 1;
        }
        std::printf("cancel %.1f\n", millisecondsSince(start));
        std::fflush(stdout);
        converter->setDelegate(nullptr);
        QDir(folder).removeRecursively();
    }
    return 0;
}
