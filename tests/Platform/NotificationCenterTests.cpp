/*
 * Checks who receives a posted notification and on which thread. An observer registered with a
 * null object hears the name from any sender, one with an object only from that sender. Without a
 * queue the handler has run by the time post returns; with one it runs on that queue, so the test
 * has to wait for it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Platform/NotificationCenter.h"

using namespace Platform;

TEST(NotificationCenter, DeliversByNameAndObjectOnThePostersThread) {
    auto& center = NotificationCenter::defaultCenter();
    int sender = 0, other = 0;
    std::vector<QString> received;
    std::thread::id deliveredOn;
    ScopedObservation any(center.addObserver("statusChanged", nullptr, [&](const Notification& n) {
        received.push_back("any:" + n.userInfo.value("status").toString());
        deliveredOn = std::this_thread::get_id();
    }));
    ScopedObservation fromSender(center.addObserver("statusChanged", &sender, [&](const Notification& n) {
        received.push_back(n.object == &sender ? "sender" : "?");
    }));

    center.post("statusChanged", &other, {{"status", 2}});
    center.post("statusChanged", &sender, {{"status", 3}});
    center.post("unrelated", &sender);

    // The post from other reaches only the first observer, the one from sender reaches both in the
    // order they were added, and the unrelated name reaches neither.
    EXPECT_EQ(received, (std::vector<QString>{"any:2", "any:3", "sender"}));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    any.reset();
    center.post("statusChanged", &other);
    EXPECT_EQ(received.size(), 3u) << "a removed observer is not called";
}

TEST(NotificationCenter, DeliversOnTheObserversQueue) {
    auto queue = DispatchQueue::serial("test.notifications");
    DispatchSemaphore delivered(0);
    bool onQueue = false;
    ScopedObservation observation(NotificationCenter::defaultCenter().addObserver(
        "ping", nullptr,
        [&](const Notification&) {
            onQueue = queue->isCurrent();
            delivered.signal();
        },
        queue));
    NotificationCenter::defaultCenter().post("ping");
    // The wait must come before onQueue is read, since the handler sets it on another thread.
    ASSERT_TRUE(delivered.wait(std::chrono::seconds(2)));
    EXPECT_TRUE(onQueue);
}
