// A value that is only read and written under its own mutex: lock() hands out access for one scope, get and set
// read or write one member under the lock, so no accessor takes the lock by hand.
#pragma once

#include <mutex>
#include <utility>

namespace Platform {

template <typename T>
class Guarded {
public:
    // Access to the value while the handle lives; the lock is released when it goes out of scope.
    template <typename Value>
    class Locked {
    public:
        Locked(std::mutex& mutex, Value& value) : lock_(mutex), value_(&value) {}
        Value* operator->() const { return value_; }
        Value& operator*() const { return *value_; }
        // Lets go of the lock before the scope ends (to emit a signal or call out without holding it).
        void unlock() { lock_.unlock(); }

    private:
        std::unique_lock<std::mutex> lock_;
        Value* value_;
    };

    Guarded() = default;
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    Locked<T> lock() { return Locked<T>(mutex_, value_); }
    Locked<const T> lock() const { return Locked<const T>(mutex_, value_); }

    template <typename Member>
    Member get(Member T::*member) const {
        std::lock_guard lock(mutex_);
        return value_.*member;
    }

    template <typename Member, typename Value>
    void set(Member T::*member, Value&& value) {
        std::lock_guard lock(mutex_);
        value_.*member = std::forward<Value>(value);
    }

    // Sets the member and tells whether that changed it, so the caller can tell observers outside the lock.
    template <typename Member>
    bool change(Member T::*member, const Member& value) {
        std::lock_guard lock(mutex_);
        if (value_.*member == value) return false;
        value_.*member = value;
        return true;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace Platform
