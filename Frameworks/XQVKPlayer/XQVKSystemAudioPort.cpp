// The system's default audio output through Qt Multimedia. The sink lives on a thread of its own (its
// timers must not wait for a busy main thread) and pulls the player's frames from a bounded buffer; played
// frames are the frames it pulled less those still in its own buffer.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QEvent>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"

namespace {

constexpr int kPreferredRate = 48000;

Platform::ErrorRef portError(const QString& text) {
    return Platform::makeError(QStringLiteral("XQVKTranscodeErrorDomain"), -41, text);
}

// Frames written by the player and not yet pulled by the sink, converted to the sink's sample format.
class PulledFrames final : public QIODevice {
public:
    PulledFrames(int bytesPerSample, int channels) : bytesPerFrame_(bytesPerSample * channels) {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(mutex_);
        return qint64(bytes_.size()) + QIODevice::bytesAvailable();
    }

    void append(const QByteArray& bytes) {
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void clear() {
        std::lock_guard lock(mutex_);
        bytes_.clear();
        pulledFrames_ = 0;
    }
    int64_t queuedFrames() const {
        std::lock_guard lock(mutex_);
        return int64_t(bytes_.size()) / bytesPerFrame_;
    }
    int64_t pulledFrames() const {
        std::lock_guard lock(mutex_);
        return pulledFrames_;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        std::lock_guard lock(mutex_);
        // Whole frames only; with none waiting the sink idles until more come.
        const qint64 count = std::min<qint64>(maxSize, qint64(bytes_.size())) / bytesPerFrame_ * bytesPerFrame_;
        std::copy_n(bytes_.begin(), count, data);
        bytes_.erase(bytes_.begin(), bytes_.begin() + count);
        pulledFrames_ += count / bytesPerFrame_;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const int bytesPerFrame_;
    mutable std::mutex mutex_;
    std::deque<char> bytes_;
    int64_t pulledFrames_ = 0;
};

// Runs the port's work on its thread, in order. The work goes through a queue of our own under a standard mutex
// and the event only wakes the thread, so that what a caller hands over is seen to be handed over (Qt's event
// queue locks out of the thread sanitizer's sight).
class PortThreadContext final : public QObject {
public:
    void post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    // Waits until the work has run on the port's thread.
    void run(std::function<void()> work) {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        post([&] {
            work();
            done.set_value();
        });
        ran.wait();
    }

protected:
    void customEvent(QEvent*) override {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty()) return;
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

class SystemAudioPort final : public XQVKAudioPort {
public:
    ~SystemAudioPort() override {
        if (!thread_) return;
        context_->run([this] {
            delete timer_;
            delete sink_;
            delete source_;
        });
        thread_->quit();
        thread_->wait();
        delete context_;
    }

    bool open(int channels, Platform::ErrorRef* error) override {
        channels_ = 2;
        (void)channels;  // the player mixes to stereo
        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("XQVKAudioPort"));
        context_ = new PortThreadContext;
        context_->moveToThread(thread_.get());
        thread_->start();
        QString reason;
        context_->run([this, &reason] { reason = setUp(); });
        if (reason.isEmpty()) return true;
        if (error) *error = portError(reason);
        return false;
    }

    int sampleRate() const override { return sampleRate_; }

    int64_t framesFree() override { return std::max<int64_t>(0, capacity_ - framesQueued()); }
    int64_t framesQueued() override { return source_ ? source_->queuedFrames() + inSink_.load() : 0; }

    void write(const float* interleaved, int64_t frames) override {
        if (!source_ || frames <= 0) return;
        const int64_t samples = frames * channels_;
        QByteArray bytes;
        if (sampleFormat_ == QAudioFormat::Float) {
            bytes = QByteArray(reinterpret_cast<const char*>(interleaved), qsizetype(samples * sizeof(float)));
        } else {
            bytes.resize(qsizetype(samples * sizeof(int16_t)));
            auto* out = reinterpret_cast<int16_t*>(bytes.data());
            for (int64_t index = 0; index < samples; ++index)
                out[index] = int16_t(std::lround(std::clamp(interleaved[index], -1.0f, 1.0f) * 32767.0f));
        }
        source_->append(bytes);
    }

    void endOfStream() override {}

    void start() override {
        context_->post([this] {
            if (sink_->state() == QAudio::StoppedState)
                sink_->start(source_);
            else
                sink_->resume();
            timer_->start();
        });
    }
    void pause() override {
        context_->post([this] {
            if (sink_->state() != QAudio::StoppedState) sink_->suspend();
        });
    }
    // Waits for the sink to stop: frames written after the reset must not be dropped with the old ones, nor
    // counted as played by a sink still pulling the old stream.
    void reset() override {
        context_->run([this] {
            sink_->stop();
            timer_->stop();
            source_->clear();
            played_ = 0;
            inSink_ = 0;
        });
    }
    int64_t framesPlayed() override { return played_.load(); }

private:
    // On the port's thread.
    QString setUp() {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return QStringLiteral("No audio output device is available.");
        QAudioFormat format;
        format.setChannelCount(channels_);
        format.setSampleRate(kPreferredRate);
        format.setSampleFormat(QAudioFormat::Float);
        if (!device.isFormatSupported(format)) format.setSampleRate(device.preferredFormat().sampleRate());
        if (!device.isFormatSupported(format)) format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return QStringLiteral("The audio output “%1” takes no stereo sound.").arg(device.description());
        sampleRate_ = format.sampleRate();
        sampleFormat_ = format.sampleFormat();
        capacity_ = sampleRate_ / 4;
        sink_ = new QAudioSink(device, format);
        // A short buffer of its own keeps the pictures close to what is heard.
        sink_->setBufferSize(qsizetype(format.bytesForDuration(100'000)));
        source_ = new PulledFrames(format.bytesPerSample(), channels_);
        bytesPerFrame_ = format.bytesPerFrame();
        timer_ = new QTimer(context_);
        timer_->setInterval(5);
        QObject::connect(timer_, &QTimer::timeout, context_, [this] { measure(); });
        return {};
    }

    void measure() {
        if (!sink_ || sink_->state() == QAudio::StoppedState) return;
        const int64_t buffered = std::max<int64_t>(0, sink_->bufferSize() - sink_->bytesFree()) / bytesPerFrame_;
        inSink_ = buffered;
        played_ = std::max(played_.load(), source_->pulledFrames() - buffered);
    }

    std::unique_ptr<QThread> thread_;
    PortThreadContext* context_ = nullptr;
    QAudioSink* sink_ = nullptr;
    PulledFrames* source_ = nullptr;
    QTimer* timer_ = nullptr;
    int channels_ = 2;
    int sampleRate_ = kPreferredRate;
    QAudioFormat::SampleFormat sampleFormat_ = QAudioFormat::Float;
    int bytesPerFrame_ = 8;
    int64_t capacity_ = kPreferredRate / 4;
    std::atomic<int64_t> played_{0};
    std::atomic<int64_t> inSink_{0};
};

}  // namespace

std::shared_ptr<XQVKAudioPort> XQVKAudioPort::systemOutput() { return std::make_shared<SystemAudioPort>(); }
