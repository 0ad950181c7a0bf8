// The limit on conversions running at once across every main window: a counting semaphore of slots, and for
// each converter whether it holds one, so that a converter takes a slot and gives it back exactly once however
// its conversion ends (finished, failed, cancelled or paused).
#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <mutex>

#include "Platform/Dispatch.h"

class XQVanoConversionSlots {
public:
    explicit XQVanoConversionSlots(int count);
    XQVanoConversionSlots(const XQVanoConversionSlots&) = delete;
    XQVanoConversionSlots& operator=(const XQVanoConversionSlots&) = delete;
    ~XQVanoConversionSlots();

    // The process's one record, made on first use with Platform::concurrentConversionCount() slots and kept
    // until the process ends.
    static XQVanoConversionSlots& shared();

    int count() const { return count_; }
    int freeCount() const;

    // Takes a free slot for the converter without waiting. False, taking nothing, when none is free or the
    // converter already holds one.
    bool tryTake(const QObject* converter);
    // Gives the converter's slot back. False, giving nothing, when it holds none. A converter that goes while
    // holding a slot gives it back then.
    bool giveBack(const QObject* converter);
    bool holdsSlot(const QObject* converter) const;

private:
    const int count_;
    Platform::DispatchSemaphore semaphore_;
    mutable std::mutex mutex_;
    QHash<const QObject*, QMetaObject::Connection> holders_;
};
