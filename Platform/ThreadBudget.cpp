/*
 * Derives thread limits from the cores this process may run on and from the number of simultaneous
 * conversions. That number is decided under a mutex and cached in an atomic, from the user default
 * or else the processor's brand. codecThreadCount divides the cores by it; workerPoolLimit uses
 * the cores alone.
 */
#include "Platform/ThreadBudget.h"

#include <sched.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "Platform/UserDefaults.h"

namespace Platform {

namespace {

// 0 until decided.
std::atomic<int> decidedConversionCount{0};
std::mutex decidingConversionCount;

// The brand text is read into a buffer of this many bytes, its terminating zero included.
constexpr int kBrandBufferSize = 100;

}  // namespace

int coreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the cores this process may use. The fallback can report 0 when
    // the count is unknown, hence the minimum of 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int conversionCountFor(qint64 configured, const QString& processorBrand) {
    // Limited before the cast, so a huge 64-bit setting cannot wrap in an int.
    if (configured > 0) return static_cast<int>(std::min<qint64>(configured, 64));
    return processorBrand.contains(QLatin1String("Ultra")) ? 4 : 2;
}

QString processorBrandFromCpuinfo(const QByteArray& cpuinfo) {
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name") continue;
        return QString::fromUtf8(line.mid(colon + 1).trimmed().left(kBrandBufferSize - 1));
    }
    return {};
}

QString processorBrandText() {
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The first processor's lines come first; its model name is well inside the first few kilobytes.
    return processorBrandFromCpuinfo(file.read(16384));
}

int concurrentConversionCount() {
    if (const int decided = decidedConversionCount.load(std::memory_order_acquire); decided > 0) return decided;
    std::lock_guard lock(decidingConversionCount);
    // Read again under the lock, since another thread may have decided while this one waited.
    int decided = decidedConversionCount.load(std::memory_order_relaxed);
    if (decided == 0) {
        const qint64 configured = UserDefaults::standard().integerForKey(QStringLiteral("maxThreadCount"));
        decided = conversionCountFor(configured, configured > 0 ? QString() : processorBrandText());
        decidedConversionCount.store(decided, std::memory_order_release);
    }
    return decided;
}

void forgetConcurrentConversionCount() {
    std::lock_guard lock(decidingConversionCount);
    decidedConversionCount.store(0, std::memory_order_release);
}

// 16 cores and 2 conversions give 8 threads; 2 cores and 4 conversions give 0, raised to 1.
int codecThreadCount() { return std::clamp(coreCount() / concurrentConversionCount(), 1, 16); }

int workerPoolLimit() { return std::clamp(coreCount() * 2, 4, 64); }

}  // namespace Platform
