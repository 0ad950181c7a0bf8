#include <gtest/gtest.h>

#include <QList>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "TLVSharedModels/AsyncStreamPublisher.h"

using TLVSharedModels::AsyncStreamPublisher;

namespace {

template <typename Element>
QList<Element> consumeAll(const AsyncStreamPublisher<Element>& publisher) {
    QList<Element> values;
    for (const Element& value : publisher) values.append(value);
    return values;
}

}  // namespace

TEST(AsyncStreamPublisher, BufferedValuesThenTheEnd) {
    const AsyncStreamPublisher<int> publisher;
    publisher.publish(1);
    publisher.publish(2);
    publisher.publish(3);
    publisher.finish();
    publisher.publish(4);  // after the end: dropped
    EXPECT_EQ(consumeAll(publisher), (QList<int>{1, 2, 3}));

    // A consumer that starts after the end with nothing left ends at once, and keeps ending.
    auto values = publisher.makeAsyncIterator();
    EXPECT_FALSE(values.next().has_value());
    EXPECT_FALSE(values.next().has_value());
    publisher.finish();
}

TEST(AsyncStreamPublisher, CopiesShareTheStream) {
    const AsyncStreamPublisher<QString> publisher;
    const AsyncStreamPublisher<QString> copy = publisher;
    std::thread consumer;
    QList<QString> received;
    consumer = std::thread([&] { received = consumeAll(publisher); });
    copy.publish("through the copy");
    publisher.publish("through the first");
    AsyncStreamPublisher<QString>(copy).finish();
    consumer.join();
    EXPECT_EQ(received, (QStringList{"through the copy", "through the first"}));
}

// Four threads publish at once while the one consumer waits: every value arrives once, each thread's values in
// the order it published them, and the iteration ends after the last.
TEST(AsyncStreamPublisher, FourProducersOneConsumer) {
    constexpr int kProducers = 4;
    constexpr int kEach = 5000;
    const AsyncStreamPublisher<std::pair<int, int>> publisher;
    std::atomic<bool> ended{false};
    QList<std::pair<int, int>> received;
    std::thread consumer([&] {
        received = consumeAll(publisher);
        ended = true;
    });
    std::vector<std::thread> producers;
    for (int producer = 0; producer < kProducers; ++producer) {
        producers.emplace_back([&publisher, producer] {
            for (int i = 0; i < kEach; ++i) {
                publisher.publish({producer, i});
                if (i % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    for (std::thread& producer : producers) producer.join();
    EXPECT_FALSE(ended.load());
    publisher.finish();
    consumer.join();

    ASSERT_EQ(received.size(), kProducers * kEach);
    int next[kProducers] = {};
    for (const auto& [producer, i] : received) {
        ASSERT_EQ(i, next[producer]) << "from producer " << producer;
        ++next[producer];
    }
}

// A consumer that has fallen that far behind loses what comes after, instead of the process its memory.
TEST(AsyncStreamPublisher, BufferHasABound) {
    const AsyncStreamPublisher<int> publisher(3);
    for (int i = 1; i <= 5; ++i) publisher.publish(i);
    auto values = publisher.makeAsyncIterator();
    EXPECT_EQ(values.next(), 1);
    publisher.publish(6);
    publisher.finish();
    EXPECT_EQ(consumeAll(publisher), (QList<int>{2, 3, 6}));
}
