// The process's one thread budget. Conversions that may run at once share the machine's cores, and every
// codec and the dispatch worker pool take their share from here, so nothing grows past what the machine has.
#pragma once

namespace Platform {

// Cores the machine offers to this process (at least 1).
int coreCount();

// Conversions that may run at once: the "maxThreadCount" user default when above 0, else 2.
int concurrentConversionCount();

// Threads one decoder or encoder may use: the cores shared among the conversions that may run at once,
// at least 1 and at most 16 (FFmpeg's frame threading gains nothing past that and costs memory per thread).
int codecThreadCount();

// The most dispatch workers that run blocks at once: twice the cores (blocks also wait for files), at least 4
// and at most 64. A worker whose block waits for other blocks (a semaphore, a group, a sync) gives its place
// to another while it waits, and such waiting workers are bounded by a ceiling of four times this number.
int workerPoolLimit();

}  // namespace Platform
