// The process's one thread budget. Conversions that may run at once share the machine's cores, and every
// codec and the dispatch worker pool take their share from here, so nothing grows past what the machine has.
#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// Cores the machine offers to this process (at least 1).
int coreCount();

// Conversions that may run at once, decided once per process on the first call, so that the codecs' thread
// shares and the main window's limit on running conversions always agree: conversionCountFor() of the
// "maxThreadCount" user default and the processor's brand. A later change of the default takes effect at the
// next start.
int concurrentConversionCount();

// The rule: a configured count above 0 is taken (at most 64); 0 or a negative count leaves the choice to us:
// 4 on a processor whose brand text contains "Ultra", else 2.
int conversionCountFor(qint64 configured, const QString& processorBrand);

// The first "model name" of /proc/cpuinfo, at most 100 bytes; empty when it cannot be read.
QString processorBrandText();
// The same, from the text of /proc/cpuinfo.
QString processorBrandFromCpuinfo(const QByteArray& cpuinfo);

// For tests that change "maxThreadCount" within one process: the next concurrentConversionCount() decides
// again. The program never calls it.
void forgetConcurrentConversionCount();

// Threads one decoder or encoder may use: the cores shared among the conversions that may run at once,
// at least 1 and at most 16 (FFmpeg's frame threading gains nothing past that and costs memory per thread).
int codecThreadCount();

// The most dispatch workers that run blocks at once: twice the cores (blocks also wait for files), at least 4
// and at most 64. A worker whose block waits for other blocks (a semaphore, a group, a sync) gives its place
// to another while it waits, and such waiting workers are bounded by a ceiling of four times this number.
int workerPoolLimit();

}  // namespace Platform
