// The registry's first use from many threads at once: one table, built once, seen whole by every caller. Runs
// in a process of its own, so that nothing has built the registry before.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "PellixKit/Media/PLXFourCCItems.h"

using namespace PellixKit;

TEST(FourCCItemsFirstUse, ConcurrentCallersShareOneFinishedTable) {
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<const PLXFourCCItems*> seen(kThreads, nullptr);
    std::vector<std::size_t> rows(kThreads, 0);
    std::vector<char> ycbcr(kThreads, 0);  // not vector<bool>: its bits share words
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the first calls overlap.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            ycbcr[t] = PLXFourCCItems::isYCbCr(PLXCodecFourCC::uncompressedYCbCr10bit422);
            seen[t] = &PLXFourCCItems::shared();
            rows[t] = seen[t]->items().size();
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(rows[t], 473u);
        EXPECT_TRUE(ycbcr[t]);
    }
}
