// Power assertions are handed out and released one by one from any thread, whether or not the system lets
// them hold anything.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "Platform/PowerAssertion.h"

using namespace Platform;

TEST(PowerAssertion, HandsOutDistinctIdentifiersUntilEachIsReleased) {
    const int before = PowerAssertion::heldCount();
    std::vector<PowerAssertionID> identifiers(8);
    std::vector<std::thread> threads;
    for (auto& identifier : identifiers) {
        threads.emplace_back([&identifier] {
            identifier = PowerAssertion::createWithName(kPowerAssertionTypePreventUserIdleSystemSleep,
                                                        kPowerAssertionLevelOn, QStringLiteral("Converting Files"));
        });
    }
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(std::set<PowerAssertionID>(identifiers.begin(), identifiers.end()).size(), identifiers.size());
    EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), 0u), 0);
    EXPECT_EQ(PowerAssertion::heldCount(), before + 8);
    for (const PowerAssertionID identifier : identifiers) PowerAssertion::release(identifier);
    // Releasing twice, or what was never handed out, changes nothing.
    PowerAssertion::release(identifiers.front());
    PowerAssertion::release(0);
    EXPECT_EQ(PowerAssertion::heldCount(), before);
}
