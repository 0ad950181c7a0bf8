// Hands values that appear at arbitrary moments (callbacks, notifications, other threads) to one consumer that
// reads them in order, waiting while none is there. Producers only publish and finish; the consumer iterates.
// Copies share the one stream: a value published through any copy reaches the consumer of all of them.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace TLVSharedModels {
namespace detail {
// Says, once per stream, that its buffer was full and values were dropped.
void warnAboutDroppedValues(qsizetype bufferLimit);
}  // namespace detail

template <typename Element>
class AsyncStreamPublisher {
    struct Stream {
        explicit Stream(qsizetype limit) : bufferLimit(limit) {}

        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Element> buffer;
        bool finished = false;
        bool dropped = false;
        const qsizetype bufferLimit;
    };

public:
    // As many values as a consumer that has fallen behind may leave waiting.
    static constexpr qsizetype defaultBufferLimit = qsizetype(1) << 20;

    // Values wait until the consumer takes them, up to bufferLimit of them: a producer that far ahead of its
    // consumer has lost it, and further values are dropped (logged once) rather than taking all memory.
    explicit AsyncStreamPublisher(qsizetype bufferLimit = defaultBufferLimit)
        : stream_(std::make_shared<Stream>(std::max<qsizetype>(bufferLimit, 1))) {}

    // Never blocks on the consumer and never fails; from any thread. Dropped once the stream is finished.
    void publish(Element value) const {
        {
            std::lock_guard lock(stream_->mutex);
            if (stream_->finished) return;
            if (qsizetype(stream_->buffer.size()) >= stream_->bufferLimit) {
                if (!std::exchange(stream_->dropped, true)) detail::warnAboutDroppedValues(stream_->bufferLimit);
                return;
            }
            stream_->buffer.push_back(std::move(value));
        }
        stream_->arrived.notify_one();
    }

    // Ends the stream: the consumer still receives what was published before, then its iteration ends.
    void finish() const {
        {
            std::lock_guard lock(stream_->mutex);
            stream_->finished = true;
        }
        stream_->arrived.notify_all();
    }

    // The consumer's side: next() waits for the next value, and gives none once the stream is finished and
    // its buffer taken. One consumer at a time; each value goes to one next().
    class AsyncIterator {
    public:
        std::optional<Element> next() {
            std::unique_lock lock(stream_->mutex);
            stream_->arrived.wait(lock, [this] { return !stream_->buffer.empty() || stream_->finished; });
            if (stream_->buffer.empty()) return std::nullopt;
            Element value = std::move(stream_->buffer.front());
            stream_->buffer.pop_front();
            return value;
        }

    private:
        friend class AsyncStreamPublisher;
        explicit AsyncIterator(std::shared_ptr<Stream> stream) : stream_(std::move(stream)) {}
        std::shared_ptr<Stream> stream_;
    };

    AsyncIterator makeAsyncIterator() const { return AsyncIterator(stream_); }

    // For a range-for over the publisher, which waits at each step: for (int value : publisher) ...
    class iterator {
    public:
        using value_type = Element;
        using difference_type = std::ptrdiff_t;

        Element& operator*() { return *current_; }
        iterator& operator++() {
            current_ = values_.next();
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(std::default_sentinel_t) const { return !current_; }

    private:
        friend class AsyncStreamPublisher;
        explicit iterator(AsyncIterator values) : values_(std::move(values)), current_(values_.next()) {}
        AsyncIterator values_;
        std::optional<Element> current_;
    };

    iterator begin() const { return iterator(makeAsyncIterator()); }
    std::default_sentinel_t end() const { return {}; }

private:
    std::shared_ptr<Stream> stream_;
};

}  // namespace TLVSharedModels
