// Sets a standard user default for the length of a scope, then puts back the value stored before (or none),
// so a test that changes a process-wide preference leaves it as it found it even when it fails half-way.
#pragma once

#include <QString>
#include <QVariant>

#include "Platform/UserDefaults.h"

namespace TestSupport {

class ScopedUserDefault {
public:
    ScopedUserDefault(QString key, const QVariant& value) : key_(std::move(key)) {
        Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
        if (defaults.hasStoredValue(key_)) saved_ = defaults.objectForKey(key_);
        defaults.setObject(value, key_);
    }
    ~ScopedUserDefault() { Platform::UserDefaults::standard().setObject(saved_, key_); }  // invalid: removed
    ScopedUserDefault(const ScopedUserDefault&) = delete;
    ScopedUserDefault& operator=(const ScopedUserDefault&) = delete;

private:
    QString key_;
    QVariant saved_;
};

}  // namespace TestSupport
