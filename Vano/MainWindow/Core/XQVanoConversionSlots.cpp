/*
 * Pairs the semaphore's count with a map of holders, both changed under one mutex so that they
 * agree. Each holder's entry keeps the connection that returns its slot when the converter is
 * destroyed.
 */
#include "Vano/MainWindow/Core/XQVanoConversionSlots.h"

#include "Platform/ThreadBudget.h"

XQVanoConversionSlots::XQVanoConversionSlots(int count) : count_(count), semaphore_(count) {}

XQVanoConversionSlots::~XQVanoConversionSlots() {
    std::lock_guard lock(mutex_);
    // The connected lambdas use this object, so none may fire after it has gone.
    for (const QMetaObject::Connection& connection : std::as_const(holders_)) QObject::disconnect(connection);
}

XQVanoConversionSlots& XQVanoConversionSlots::shared() {
    // Never destroyed: converters may go after static destruction has begun.
    static XQVanoConversionSlots* const record = new XQVanoConversionSlots(Platform::concurrentConversionCount());
    return *record;
}

int XQVanoConversionSlots::freeCount() const {
    std::lock_guard lock(mutex_);
    return count_ - static_cast<int>(holders_.size());
}

bool XQVanoConversionSlots::tryTake(const QObject* converter) {
    std::lock_guard lock(mutex_);
    // Checked before the semaphore, so that a refused converter uses up no slot.
    if (!converter || holders_.contains(converter)) return false;
    if (!semaphore_.wait(Platform::Milliseconds(0))) return false;
    holders_.insert(converter,
                    QObject::connect(converter, &QObject::destroyed, [this, converter] { giveBack(converter); }));
    return true;
}

bool XQVanoConversionSlots::giveBack(const QObject* converter) {
    std::lock_guard lock(mutex_);
    const auto found = holders_.find(converter);
    if (found == holders_.end()) return false;
    // Otherwise a converter that takes a slot again would gather a further connection each time.
    QObject::disconnect(*found);
    holders_.erase(found);
    semaphore_.signal();
    return true;
}

bool XQVanoConversionSlots::holdsSlot(const QObject* converter) const {
    std::lock_guard lock(mutex_);
    return holders_.contains(converter);
}
