// File converters for the pipeline tests: converters and settings dictionaries made from a batch settings
// object the way the batch builder makes them, clips loaded as the clip list loads them, and recorders of
// what a conversion reports (delegate calls, completion events).
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/Pipeline/XQVanoBatchSettings.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace PipelineTests {

// A clip as the clip list has it after loading: duration, metadata, sizes and frame rate from the reader.
inline XQVanoSourceClipItemPtr convertibleClip(const QString& path) {
    XQVanoSourceClipItemPtr clip = loadedSourceClip(path);
    if (!clip) return nullptr;
    const auto reader = XQVKMovieReader::movieReaderForSourceClip(clip->clipitem());
    if (const auto track = reader ? reader->findTrackOfType(kXQVKMediaTypeVideo) : nullptr) {
        if (const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription())) {
            clip->setEncodedSize(video->encodedSize());
            clip->setDisplaySize(video->displaySize());
            clip->setFramerate(video->videoFrameRate());
        }
    }
    return clip;
}

// The builder's fit of a size in a box: aspect kept, an odd integer part rounded up, an even one down.
inline QSizeF fitSize(const QSizeF& size, const QSizeF& box) {
    const float a1 = float(size.height()) / float(size.width());
    const float a2 = float(box.height()) / float(box.width());
    const auto rounded = [](float x) { return std::fmod(std::floor(x), 2.0f) != 0 ? std::ceil(x) : std::floor(x); };
    if (a2 > a1) return QSizeF(box.width(), rounded(a1 * float(box.width())));
    return QSizeF(rounded(float(box.height()) / a1), box.height());
}

// One converter for the clip with the settings dictionaries the batch builder makes from the settings
// (frame sizes by scaling mode, LUT and resize filters, H.264 options, audio codec), writing to destination.
inline XQVanoFileConverterPtr converterForClip(const XQVanoSourceClipItemPtr& clip, const XQVanoBatchSettings& settings,
                                               const QUrl& destination) {
    auto converter = std::make_shared<XQVanoFileConverter>();
    converter->setOutputType(settings.outputType());

    QSizeF encoded(0, 0), display(0, 0), frame(0, 0);
    QPointF insets(0, 0);
    switch (settings.scalingMode().value_or(0)) {
        case 0:
            display = fitSize(clip->displaySize(), settings.scaledDisplayFrameSize());
            encoded = frame = fitSize(clip->encodedSize(), display);
            break;
        case 1:
            encoded = settings.scaledEncodedFrameSize();
            display = settings.scaledDisplayFrameSize();
            frame = fitSize(clip->encodedSize(), settings.scaledDisplayFrameSize());
            insets = QPointF((encoded.width() - frame.width()) / 2, (encoded.height() - frame.height()) / 2);
            break;
        case 2:
            encoded = frame = settings.scaledEncodedFrameSize();
            display = settings.scaledDisplayFrameSize();
            break;
        default:
            break;
    }

    QVariantMap video{{kXQVanoOutputVideoCodecKey, settings.videocodec().value_or(0)},
                      {kXQVanoOutputEncodedFrameSizeKey, encoded},
                      {kXQVanoOutputDisplayFrameSizeKey, display},
                      {kXQVanoOutputFramerateKey, settings.framerate().value_or(0)},
                      {kXQVanoOutputScalingQualityKey, settings.scalingQuality().value_or(0)}};
    QVariantList filters;
    if (settings.LUT()) {
        filters << QVariantMap{{kXQVanoFilterTypeKey, kXQVanoFilter3DLut},
                               {QStringLiteral("LUTObject"), QVariant::fromValue(settings.LUT())},
                               {QStringLiteral("inputColorPrimaries"), 1},
                               {QStringLiteral("inputColorTransfer"), 1},
                               {QStringLiteral("inputColorMatrix"), 1}};
        filters << QVariantMap{{kXQVanoFilterTypeKey, kXQVanoFilterOutputColor},
                               {QStringLiteral("colorMatrix"), 1},
                               {QStringLiteral("colorTransfer"), 1},
                               {QStringLiteral("colorPrimaries"), 1},
                               {QStringLiteral("codingRange"), 1}};
    }
    if (!frame.isEmpty()) {
        filters << QVariantMap{{kXQVanoFilterTypeKey, kXQVanoFilterResize},
                               {QStringLiteral("frameSize"), frame},
                               {QStringLiteral("edgeInsets"), QRectF(insets, QSizeF(insets.x(), insets.y()))}};
    }
    if (!filters.isEmpty()) {
        video.insert(kXQVanoFxOptionsKey,
                     QVariantMap{{kXQVanoFxFiltersKey, filters},
                                 {kXQVanoFxOverlayItemsKey, QVariantList()},
                                 {kXQVanoFxTimecodeKey, QVariant::fromValue(clip->startTimecode())}});
    }
    converter->setVideoSettings(video);
    converter->setAudioSettings({{kXQVanoOutputAudioCodecKey, settings.audiocodec().value_or(0)}});
    converter->setMetadata(clip->metadata());
    converter->setSourceClip(clip);
    converter->setDestinationURL(destination);
    return converter;
}

// Records the completion events raised while it lives.
class EventRecorder {
public:
    EventRecorder() {
        previous_ = XQVanoSetFileConversionCompletedSink([state = state_](const QVariantMap& info, auto completion) {
            {
                std::lock_guard lock(state->mutex);
                state->events.push_back(info);
            }
            completion();
        });
    }
    ~EventRecorder() { XQVanoSetFileConversionCompletedSink(previous_); }

    std::vector<QVariantMap> events() const {
        std::lock_guard lock(state_->mutex);
        return state_->events;
    }
    // Waits until that many events came, and a little longer for any that should not come.
    std::vector<QVariantMap> waitForEvents(size_t count, int timeoutMs = 10000) const {
        TestSupport::processEventsUntil([&] { return events().size() >= count; }, timeoutMs);
        TestSupport::processEventsUntil([] { return false; }, 50);
        return events();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<QVariantMap> events;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    XQVanoConversionEventSink previous_;
};

// Counts the delegate's calls and checks they come on the main thread.
class DelegateRecorder : public XQVanoConverterDelegate {
public:
    void fileConverterSetProgressValue(XQVanoFileConverter*, float value) override {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        progressValues.push_back(value);
    }
    void fileConverterFinishedWriting(XQVanoFileConverter*) override {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        ++finished;
    }

    // Runs the main thread until the converter finished (and a little longer, for calls that should not come).
    bool waitForFinish(int timeoutMs = 60000) {
        const bool done = TestSupport::processEventsUntil([this] { return finished > 0; }, timeoutMs);
        TestSupport::processEventsUntil([] { return false; }, 50);
        return done;
    }

    std::atomic<int> finished{0};
    std::vector<float> progressValues;  // main thread only
    bool onMainThread = true;
};

// Folders that live for one test.
class ScratchFolder {
public:
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }
    QUrl fileURL(const QString& name) const { return QUrl::fromLocalFile(filePath(name)); }

private:
    QTemporaryDir folder_;
};

}  // namespace PipelineTests
