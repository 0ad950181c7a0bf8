// Asynchronous walks over collections and optional values: each takes a transform that returns a QFuture and
// gives a QFuture of the outcome. The elements are visited one after another in iteration order, each
// transform's future awaited before the next element is asked for; the walk continues on the calling thread
// (which runs an event loop) and adds no parallelism. The first failure ends the walk: later elements are not
// visited, the partial result is dropped and the future fails with that failure (see TaskError.h).
#pragma once

#include <QFuture>
#include <QList>
#include <QPromise>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>
#include <variant>

#include "TLVSharedExtensions/FutureWaiting.h"
#include "TLVSharedExtensions/TaskError.h"

namespace TLVSharedExtensions {
namespace detail {

template <typename Future>
struct FutureValue;
template <typename T>
struct FutureValue<QFuture<T>> {
    using type = T;
};

template <typename Collection, typename Transform>
using StepValue =
    typename FutureValue<std::invoke_result_t<Transform&, const std::ranges::range_value_t<Collection>&>>::type;

// One walk: visit gives each element's future, take folds its value into the result and says whether to go on.
template <typename Result, typename Collection, typename Visit, typename Take>
class Walk : public std::enable_shared_from_this<Walk<Result, Collection, Visit, Take>> {
    using Step = StepValue<Collection, Visit>;
    using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

public:
    Walk(Collection elements, Stored initial, Visit visit, Take take)
        : elements_(std::move(elements)),
          position_(std::ranges::begin(std::as_const(elements_))),
          result_(std::move(initial)),
          visit_(std::move(visit)),
          take_(std::move(take)) {
        promise_.start();
    }

    QFuture<Result> future() { return promise_.future(); }

    void next() {
        if (position_ == std::ranges::end(std::as_const(elements_))) return succeed();
        QFuture<Step> step;
        try {
            step = visit_(*position_);
        } catch (...) {
            return fail(std::current_exception());
        }
        ++position_;
        whenFinished(step, [self = this->shared_from_this()](const QFuture<Step>& done) { self->received(done); });
    }

private:
    void received(const QFuture<Step>& done) {
        if (const std::exception_ptr failure = failureOf(done)) return fail(failure);
        bool goOn = false;
        try {
            if constexpr (std::is_void_v<Step>) {
                goOn = take_(result_);
            } else {
                goOn = take_(result_, done.result());
            }
        } catch (...) {
            return fail(std::current_exception());
        }
        if (goOn) return next();
        succeed();
    }

    void succeed() {
        if constexpr (!std::is_void_v<Result>) promise_.addResult(std::move(result_));
        promise_.finish();
    }

    void fail(const std::exception_ptr& failure) {
        promise_.setException(failure);
        promise_.finish();
    }

    // Read only through const access: a shared Qt container detaches on non-const access, which would leave
    // position_ in the copy it shared.
    Collection elements_;
    std::ranges::iterator_t<const Collection> position_;
    Stored result_;
    Visit visit_;
    Take take_;
    QPromise<Result> promise_;
};

template <typename Result, typename Collection, typename Visit, typename Take>
QFuture<Result> walk(const Collection& elements,
                     std::conditional_t<std::is_void_v<Result>, std::monostate, Result> initial, Visit visit,
                     Take take) {
    auto walk = std::make_shared<Walk<Result, std::decay_t<Collection>, Visit, Take>>(
        elements, std::move(initial), std::move(visit), std::move(take));
    QFuture<Result> future = walk->future();
    walk->next();
    return future;
}

// A closure's future, or a failed one when calling the closure throws.
template <typename Closure, typename... Arguments>
auto futureOf(Closure& closure, Arguments&&... arguments) -> std::invoke_result_t<Closure&, Arguments...> {
    using Future = std::invoke_result_t<Closure&, Arguments...>;
    try {
        return closure(std::forward<Arguments>(arguments)...);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<typename FutureValue<Future>::type>(std::current_exception());
    }
}

}  // namespace detail

// The transform's values, in element order.
template <std::ranges::input_range Collection, typename Transform>
auto asyncMap(const Collection& elements, Transform transform) {
    using Value = detail::StepValue<Collection, Transform>;
    return detail::walk<QList<Value>>(elements, {}, std::move(transform), [](QList<Value>& values, Value value) {
        values.append(std::move(value));
        return true;
    });
}

// The transform's lists, concatenated in element order.
template <std::ranges::input_range Collection, typename Transform>
auto asyncFlatMap(const Collection& elements, Transform transform) {
    using Values = detail::StepValue<Collection, Transform>;
    using Value = std::ranges::range_value_t<Values>;
    return detail::walk<QList<Value>>(elements, {}, std::move(transform), [](QList<Value>& values, Values more) {
        for (auto& value : more) values.append(std::move(value));
        return true;
    });
}

// The values the transform gives, in element order; an absent one is left out.
template <std::ranges::input_range Collection, typename Transform>
auto asyncCompactMap(const Collection& elements, Transform transform) {
    using Value = typename detail::StepValue<Collection, Transform>::value_type;
    return detail::walk<QList<Value>>(elements, {}, std::move(transform),
                                      [](QList<Value>& values, std::optional<Value> value) {
                                          if (value) values.append(std::move(*value));
                                          return true;
                                      });
}

template <std::ranges::input_range Collection, typename Body>
QFuture<void> asyncForEach(const Collection& elements, Body body) {
    return detail::walk<void>(elements, {}, std::move(body), [](std::monostate&) { return true; });
}

// True when the predicate holds for every element; the walk stops at the first element for which it does not.
template <std::ranges::input_range Collection, typename Predicate>
QFuture<bool> asyncAllSatisfy(const Collection& elements, Predicate predicate) {
    return detail::walk<bool>(elements, true, std::move(predicate), [](bool& all, bool holds) {
        all = holds;
        return holds;
    });
}

// The transform of the wrapped value; absent for an absent value, without calling the transform.
template <typename Wrapped, typename Transform>
auto asyncMap(const std::optional<Wrapped>& value, Transform transform) {
    using Value = typename detail::FutureValue<std::invoke_result_t<Transform&, const Wrapped&>>::type;
    if (!value) return QtFuture::makeReadyFuture(std::optional<Value>());
    return detail::walk<std::optional<Value>>(QList<Wrapped>{*value}, {}, std::move(transform),
                                              [](std::optional<Value>& result, Value mapped) {
                                                  result = std::move(mapped);
                                                  return true;
                                              });
}

// The asynchronous "value ?? fallback()": the wrapped value when present, without calling the fallback;
// otherwise the fallback's outcome.
template <typename Wrapped, typename Fallback>
QFuture<Wrapped> orElseAsync(const std::optional<Wrapped>& value, Fallback fallback) {
    if (value) return QtFuture::makeReadyFuture(Wrapped(*value));
    return detail::futureOf(fallback);
}

}  // namespace TLVSharedExtensions
