// Several sources may each want to show something in one place; a prioritizer listens to all of them and keeps,
// as one observable value, the item of the highest priority. Priority is an item's importance, Prioritizable
// what an item offers to be ranked, and Prioritizer<T> the model whose value is the current winner.
#pragma once

#include <QList>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <compare>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

#include "TLVSharedExtensions/Publisher.h"
#include "TLVSharedExtensions/PublisherOperations.h"

namespace TLVSharedModels {

// Higher is more important. Any level is allowed; nothing clamps it. Written as a plain number where a priority
// is expected (0.75 is Priority::high()).
struct Priority {
    constexpr Priority(float level = 0) : level(level) {}  // implicit: a number is a priority

    static constexpr Priority top() { return 1.0f; }
    static constexpr Priority high() { return 0.75f; }
    static constexpr Priority medium() { return 0.5f; }
    static constexpr Priority low() { return 0.25f; }
    static constexpr Priority least() { return 0.0f; }

    friend constexpr bool operator==(Priority a, Priority b) { return a.level == b.level; }
    friend constexpr std::partial_ordering operator<=>(Priority a, Priority b) { return a.level <=> b.level; }

    float level;
};

template <typename Item>
concept Prioritizable = requires(const Item& item) {
    { item.priority() } -> std::convertible_to<Priority>;
};

// The elements sorted by descending level; elements of one level keep their order.
template <std::ranges::input_range Collection>
requires Prioritizable<std::ranges::range_value_t<Collection>> QList<std::ranges::range_value_t<Collection>>
prioritized(const Collection& collection) {
    QList<std::ranges::range_value_t<Collection>> sorted(std::ranges::begin(collection), std::ranges::end(collection));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return Priority(a.priority()).level > Priority(b.priority()).level;
    });
    return sorted;
}

// The first element of the highest level; absent for an empty collection.
template <std::ranges::input_range Collection>
requires Prioritizable<std::ranges::range_value_t<Collection>> std::optional<std::ranges::range_value_t<Collection>>
highestPriority(const Collection& collection) {
    std::optional<std::ranges::range_value_t<Collection>> best;
    for (const auto& element : collection) {
        if (!best || Priority(element.priority()).level > Priority(best->priority()).level) best = element;
    }
    return best;
}

class Ribbon;

// The signals of every prioritizer (a class template cannot declare them). valueWillChange comes before each
// write of the value, also when the new value equals the old; valueChanged after it.
class PrioritizerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void valueWillChange();
    void valueChanged();
};

// The value is written where the publisher delivers, and the signals come from there: whoever feeds a prioritizer
// delivers on the thread its observers live on (the ribbons' initializer delivers on the main queue). The
// subscription starts inside the constructor and ends with the prioritizer; a source that ends leaves the last
// value in place.
template <typename T>
class Prioritizer : public PrioritizerBase {
public:
    // Each collection's highest-priority element, through transform (not called when the collection is empty),
    // becomes the value. A failure of the publisher becomes onFailure's value, after which the prioritizer
    // listens no more.
    template <typename Collection, typename Failure, typename Transform>
    requires Prioritizable<std::ranges::range_value_t<Collection>> && std::invocable < Transform&,
        const std::ranges::range_value_t<Collection>
    & > Prioritizer(const TLVSharedExtensions::Publisher<Collection, Failure>& publisher,
                    std::type_identity_t<std::function<std::optional<T>(const Failure&)>> onFailure,
                    Transform transform) {
        cancellable_ = publisher
                           .map([transform](const Collection& collection) mutable -> std::optional<T> {
                               const auto winner = highestPriority(collection);
                               if (!winner) return std::nullopt;
                               return T(transform(*winner));
                           })
                           .replaceFailure(std::move(onFailure))
                           .sink([this](std::optional<T> value) { setValue(std::move(value)); });
    }

    // As above, a failure giving no value.
    template <typename Collection, typename Failure, typename Transform>
    requires Prioritizable<std::ranges::range_value_t<Collection>> && std::invocable < Transform&,
        const std::ranges::range_value_t<Collection>
    & > Prioritizer(const TLVSharedExtensions::Publisher<Collection, Failure>& publisher, Transform transform)
        : Prioritizer(
              publisher, [](const Failure&) { return std::optional<T>(); }, std::move(transform)) {}

    // For a publisher of the items themselves.
    template <typename Collection, typename Failure>
    requires Prioritizable<T> && std::same_as<std::ranges::range_value_t<Collection>, T>
    explicit Prioritizer(const TLVSharedExtensions::Publisher<Collection, Failure>& publisher)
        : Prioritizer(publisher, [](const T& item) { return item; }) {}

    // A prioritizer of ribbons (Ribbon.h): once every publisher has offered a ribbon or none, the ribbons offered
    // (in the order of the list) are ranked, each new offer after a second without a newer one, on the
    // scheduler; where two ribbons have the same level, the one of the earlier publisher wins. With no publishers
    // the value stays absent.
    explicit Prioritizer(const QList<TLVSharedExtensions::Publisher<std::optional<T>>>& ribbonPublishers,
                         std::shared_ptr<TLVSharedExtensions::Scheduler> scheduler =
                             TLVSharedExtensions::Scheduler::mainQueue()) requires std::same_as<T, Ribbon>
        : Prioritizer(TLVSharedExtensions::combineLatest(ribbonPublishers)
                          .map([](const QList<std::optional<T>>& offers) {
                              QList<T> offered;
                              for (const auto& offer : offers) {
                                  if (offer) offered << *offer;
                              }
                              return offered;
                          })
                          .debounce(std::chrono::seconds(1), std::move(scheduler))) {}

    ~Prioritizer() override { cancellable_.cancel(); }

    const std::optional<T>& value() const { return value_; }
    void setValue(std::optional<T> value) {
        emit valueWillChange();
        valueSubject_.send(value);
        value_ = std::move(value);
        emit valueChanged();
    }

    // The value now, then each value as it is written (before it takes effect, with valueWillChange).
    TLVSharedExtensions::Publisher<std::optional<T>> valuePublisher() const { return valueSubject_.publisher(); }

private:
    std::optional<T> value_;
    TLVSharedExtensions::CurrentValueSubject<std::optional<T>> valueSubject_{std::nullopt};
    TLVSharedExtensions::Subscription cancellable_;
};

}  // namespace TLVSharedModels
