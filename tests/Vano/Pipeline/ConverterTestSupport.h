// File converters for the pipeline tests: converters made by the batch builder, and recorders of what a
// conversion reports (delegate calls, completion events).
#pragma once

#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKFFmpegMovieWriter.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoConversionEvents.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace PipelineTests {

// The converter the batch builder makes for the clip with the settings, writing <folder>/<name>.<extension>.
inline XQVanoFileConverterPtr converterForClip(const XQVanoSourceClipItemPtr& clip,
                                               const XQVanoBatchSettingsPtr& settings, const QString& folder,
                                               const QString& name) {
    settings->setDestinationFolderURL(QUrl::fromLocalFile(folder));
    settings->setFileNameTemplate(name);
    XQVanoBatchBuilder builder;
    builder.setSourceClips({clip});
    builder.setBatchSettings(settings);
    const XQVanoBatchBuilder::FileConverters converters = builder.arrayOfFileConverters();
    return converters.empty() ? nullptr : converters.front();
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

// The kit's QuickTime writer, with a hook that its video track calls before each sample with the sample's number
// (from 1), and optionally one its sound tracks call, each with its own count: a hook may wait, and answers whether
// the sample is written (false fails the write, as a full disk does). Registered under an output type of its own
// (registerHookedWriter), so a converter writes through it.
using WriteHook = std::function<bool(int number)>;

class HookedTrack : public XQVKMovieWriterTrack {
public:
    HookedTrack(const std::shared_ptr<XQVKMovieWriter>& parent, XQVKMovieWriterTrackPtr inner, FourCharCode type,
                WriteHook hook)
        : XQVKMovieWriterTrack(parent), inner_(std::move(inner)), hook_(std::move(hook)) {
        setTrackType(type);
    }
    bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description) override {
        return hook_(++written_) && inner_->writeSampleDescription(sample, description);
    }
    bool isReadyForMoreSamples() const override { return inner_->isReadyForMoreSamples(); }
    void finishWriting() override {
        inner_->finishWriting();
        XQVKMovieWriterTrack::finishWriting();
    }
    uint64_t trackDurationInBase(int32_t timeScale) const override { return inner_->trackDurationInBase(timeScale); }

private:
    XQVKMovieWriterTrackPtr inner_;
    const WriteHook hook_;
    std::atomic<int> written_{0};
};

class HookedWriter : public XQVKMovieWriter {
public:
    HookedWriter(WriteHook videoHook, WriteHook soundHook)
        : videoHook_(std::move(videoHook)), soundHook_(std::move(soundHook)) {}
    bool initMovieWithPath(const QString& path) override {
        inner_->setExistingFile(existingFile());
        return XQVKMovieWriter::initMovieWithPath(path) && inner_->initMovieWithPath(path);
    }
    void setMetadata(const XQMetadataContainerPtr& metadata) override { inner_->setMetadata(metadata); }
    XQVKMovieWriterTrackPtr newMovieTrackOfType(FourCharCode type) override {
        XQVKMovieWriterTrackPtr track = inner_->newMovieTrackOfType(type);
        const WriteHook& hook = type == kXQVKMediaTypeVideo   ? videoHook_
                                : type == kXQVKMediaTypeSound ? soundHook_
                                                              : WriteHook();
        if (!track || !hook) return track;
        auto hooked = std::make_shared<HookedTrack>(shared_from_this(), track, type, hook);
        addMovieTrack(hooked);
        return hooked;
    }
    bool finishMovie() override { return inner_->finishMovie(); }

private:
    const WriteHook videoHook_;
    const WriteHook soundHook_;
    std::shared_ptr<XQVKFFmpegMovieWriter> inner_ = std::make_shared<XQVKFFmpegMovieWriter>(0);
};

inline void registerHookedWriter(int32_t outputType, WriteHook videoHook, WriteHook soundHook = {}) {
    XQVKMovieWriter::appendRegisteredMovieWriterClass(
        outputType, [videoHook = std::move(videoHook), soundHook = std::move(soundHook)] {
            return std::make_shared<HookedWriter>(videoHook, soundHook);
        });
}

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
