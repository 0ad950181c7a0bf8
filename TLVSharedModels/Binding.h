// Read and write access to a value that lives elsewhere, handed to a view: the view shows the value and writes
// the user's changes back through it.
#pragma once

#include <functional>
#include <utility>

namespace TLVSharedModels {

template <typename Value>
class Binding {
public:
    Binding(std::function<Value()> get, std::function<void(Value)> set) : get_(std::move(get)), set_(std::move(set)) {}

    Value get() const { return get_(); }
    void set(Value value) const { set_(std::move(value)); }

private:
    std::function<Value()> get_;
    std::function<void(Value)> set_;
};

}  // namespace TLVSharedModels
