#include "Platform/ThreadBudget.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "Platform/UserDefaults.h"

namespace Platform {

int coreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int concurrentConversionCount() {
    const qint64 configured = UserDefaults::standard().integerForKey(QStringLiteral("maxThreadCount"));
    return configured > 0 ? static_cast<int>(std::min<qint64>(configured, 64)) : 2;
}

int codecThreadCount() { return std::clamp(coreCount() / concurrentConversionCount(), 1, 16); }

int workerPoolLimit() {
    // Blocks may wait on one another (semaphores, groups, sync), so the pool needs head room above the
    // cores; it is still a bound, not the unbounded growth a waiting block could otherwise cause.
    return std::max(64, coreCount() * 8);
}

}  // namespace Platform
