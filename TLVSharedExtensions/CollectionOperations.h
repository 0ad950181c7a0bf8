// Two list operations the standard containers lack: removing the first element equal to a value, and removing
// later duplicates while keeping the order.
#pragma once

#include <QHash>
#include <QSet>
#include <algorithm>
#include <concepts>
#include <type_traits>
#include <utility>

namespace TLVSharedExtensions {

// Elements with an identity of their own: two are the same element when their id() values are equal.
template <typename Element>
concept Identifiable = requires(const Element& element) {
    {element.id()};
};

// Elements Qt can hash and compare.
template <typename Element>
concept Hashable = requires(const Element& element) {
    { qHash(element) } -> std::convertible_to<size_t>;
    { element == element } -> std::convertible_to<bool>;
};

// Removes the first element equal to the value; later equal elements stay, and a list without one is unchanged.
template <typename List, typename Value>
void remove(List& list, const Value& value) {
    const auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end()) list.erase(found);
}

// A new list with the first occurrence of each element, in list order. Elements with an identity are the same
// when their ids are, whatever else differs; other elements are the same when they are equal (hash values only
// sort them into buckets: two unequal elements whose hash values collide both stay).
template <typename List>
requires Identifiable<typename List::value_type> || Hashable<typename List::value_type> List
removingDuplicates(const List& list) {
    using Element = typename List::value_type;
    List kept;
    if constexpr (Identifiable<Element>) {
        QSet<std::decay_t<decltype(std::declval<const Element&>().id())>> seen;
        for (const Element& element : list) {
            const auto before = seen.size();
            seen.insert(element.id());
            if (seen.size() != before) kept.push_back(element);
        }
    } else {
        QSet<Element> seen;
        for (const Element& element : list) {
            const auto before = seen.size();
            seen.insert(element);
            if (seen.size() != before) kept.push_back(element);
        }
    }
    return kept;
}

}  // namespace TLVSharedExtensions
