// File converters for the pipeline tests: converters made by the batch builder, and recorders of what a
// conversion reports (delegate calls, completion events).
#pragma once

#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <mutex>
#include <vector>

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
