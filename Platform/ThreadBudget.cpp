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

int workerPoolLimit() { return std::clamp(coreCount() * 2, 4, 64); }

}  // namespace Platform
