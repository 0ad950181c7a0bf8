// Samples: one unit of media data (a video frame, a block of audio) with the description of its bytes. Every
// consumer borrows the bytes through a scoped access call and keeps no pointer beyond it. Four containers:
// an owned byte buffer (PLXSampleData), up to four owned plane buffers (PLXSampleDataPlanar), foreign memory
// with an optional release function (PLXSamplePtr) and a data-less marker (PLXSampleNil). Samples are shared
// by reference (std::shared_ptr); the byte buffers are QByteArrays, the video kit's sample buffer, so a
// video-kit sample's bytes become a sample's without a copy and back.
#pragma once

#include <QByteArray>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "PellixKit/Media/PLXMediaDescription.h"

namespace PellixKit {

enum class PLXSampleErrors { cantDoThis };

// Stops the program with "Fatal error: <message>" on the log sink: a programming error, such as data access
// on the marker sample.
[[noreturn]] void plxFatalError(std::string_view message);

// A non-owning, non-allocating reference to a callable, valid while the callable lives: the access calls'
// functions cross the containers' virtual interface through it.
template <typename Signature>
class PLXFunctionRef;
template <typename R, typename... Args>
class PLXFunctionRef<R(Args...)> {
public:
    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, PLXFunctionRef> && std::invocable<F&, Args...>)
        PLXFunctionRef(F&& function)
    noexcept  // NOLINT: converts like a function pointer
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(function)))),
          call_(&invoke<std::remove_reference_t<F>>) {}

    R operator()(Args... arguments) const { return call_(object_, std::forward<Args>(arguments)...); }

private:
    template <typename F>
    static R invoke(void* object, Args... arguments) {
        return std::invoke(*static_cast<F*>(object), std::forward<Args>(arguments)...);
    }

    void* object_;
    R (*call_)(void*, Args...);
};

// The memory of a sample's planes inside a planar access: plane 0 first; an empty plane has a null pointer and
// size 0.
template <typename Byte>
struct PLXSamplePlanes {
    Byte* pointers[4];
    std::int64_t sizes[4];
};

namespace detail {

// Carries an access function's result (a value) out of the call.
template <typename R>
class PLXAccessResult {
public:
    template <typename F>
    void fill(F&& function) {
        value_.emplace(function());
    }
    R take() { return std::move(*value_); }

private:
    std::optional<R> value_;
};
template <>
class PLXAccessResult<void> {
public:
    template <typename F>
    void fill(F&& function) {
        function();
    }
    void take() {}
};

template <typename Byte>
std::optional<std::span<Byte>> planeSpan(Byte* pointer, std::int64_t size) {
    if (!pointer) return std::nullopt;
    return std::span<Byte>(pointer, std::size_t(size));
}

// The two forms of an access function: of a pointer, or of a span (chosen only when the pointer form does not
// fit).
template <typename F, typename Byte>
concept PLXPlainPointerFunction = std::invocable<F&, Byte*, std::int64_t>;
template <typename F, typename Byte>
concept PLXPlainAccessFunction = PLXPlainPointerFunction<F, Byte> || std::invocable<F&, std::span<Byte>, std::int64_t>;

template <typename Byte, typename F>
decltype(auto) invokePlain(F& function, Byte* bytes, std::int64_t count) {
    if constexpr (PLXPlainPointerFunction<F, Byte>) {
        return std::invoke(function, bytes, count);
    } else {
        return std::invoke(function, std::span<Byte>(bytes, std::size_t(count)), count);
    }
}
template <typename F, typename Byte>
using PLXPlainResult =
    std::remove_cvref_t<decltype(invokePlain(std::declval<F&>(), std::declval<Byte*>(), std::int64_t()))>;

template <typename F, typename Byte>
concept PLXPlanarPointerFunction =
    std::invocable<F&, Byte*, Byte*, Byte*, Byte*, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
template <typename F, typename Byte>
concept PLXPlanarAccessFunction = PLXPlanarPointerFunction<F, Byte> ||
    std::invocable<F&, std::span<Byte>, std::optional<std::span<Byte>>, std::optional<std::span<Byte>>,
                   std::optional<std::span<Byte>>, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

// Plane 0 is required: an empty one is refused before the function runs.
template <typename Byte, typename F>
decltype(auto) invokePlanar(F& function, const PLXSamplePlanes<Byte>& planes) {
    if (!planes.pointers[0]) throw PLXSampleErrors::cantDoThis;
    const std::int64_t* sizes = planes.sizes;
    if constexpr (PLXPlanarPointerFunction<F, Byte>) {
        return std::invoke(function, planes.pointers[0], planes.pointers[1], planes.pointers[2], planes.pointers[3],
                           sizes[0], sizes[1], sizes[2], sizes[3]);
    } else {
        return std::invoke(function, std::span<Byte>(planes.pointers[0], std::size_t(sizes[0])),
                           planeSpan(planes.pointers[1], sizes[1]), planeSpan(planes.pointers[2], sizes[2]),
                           planeSpan(planes.pointers[3], sizes[3]), sizes[0], sizes[1], sizes[2], sizes[3]);
    }
}
template <typename F, typename Byte>
using PLXPlanarResult =
    std::remove_cvref_t<decltype(invokePlanar(std::declval<F&>(), std::declval<const PLXSamplePlanes<Byte>&>()))>;

}  // namespace detail

template <PLXMediaDescription D>
class PLXSample {
public:
    using Description = D;

    PLXSample(const PLXSample&) = delete;
    PLXSample& operator=(const PLXSample&) = delete;
    virtual ~PLXSample() = default;

    const D& description() const { return description_; }
    void setDescription(D description) { description_ = std::move(description); }

    // The byte size of the sample's data as the container defines it.
    virtual std::int64_t size() const = 0;
    virtual bool isPlanar() const = 0;

    // No container of the kit locks anything.
    virtual void lockSampleData(bool readOnly) { (void)readOnly; }
    virtual void unlockSampleData(bool readOnly) { (void)readOnly; }

    // Plain access: calls the function once with the bytes and their count and returns its result. The
    // pointer is valid only inside the call; an empty buffer gives a null pointer. Mutable access first makes a
    // shared buffer private (copy on write), so it must not run while another thread uses the same sample.
    // Each takes a function of a pointer and the count, or of a span and the count.
    template <detail::PLXPlainAccessFunction<const std::uint8_t> F>
    auto lockedAccessReadOnly(F&& function) const {
        detail::PLXAccessResult<detail::PLXPlainResult<F, const std::uint8_t>> result;
        accessReadOnly([&](const std::uint8_t* bytes, std::int64_t count) {
            result.fill([&] { return detail::invokePlain(function, bytes, count); });
        });
        return result.take();
    }
    template <detail::PLXPlainAccessFunction<std::uint8_t> F>
    auto lockedAccessMutable(F&& function) {
        detail::PLXAccessResult<detail::PLXPlainResult<F, std::uint8_t>> result;
        accessMutable([&](std::uint8_t* bytes, std::int64_t count) {
            result.fill([&] { return detail::invokePlain(function, bytes, count); });
        });
        return result.take();
    }

    // Planar access: calls the function once with the pointers of planes 0 to 3 (planes 1 to 3 null when
    // empty) and their four sizes, or with a span of plane 0, optional spans of planes 1 to 3 and the sizes.
    // Plane 0 is required: when it is empty the call throws PLXSampleErrors::cantDoThis without calling the
    // function.
    template <detail::PLXPlanarAccessFunction<const std::uint8_t> F>
    auto lockedAccessPlanarReadOnly(F&& function) const {
        detail::PLXAccessResult<detail::PLXPlanarResult<F, const std::uint8_t>> result;
        accessPlanarReadOnly([&](const PLXSamplePlanes<const std::uint8_t>& planes) {
            result.fill([&] { return detail::invokePlanar(function, planes); });
        });
        return result.take();
    }
    template <detail::PLXPlanarAccessFunction<std::uint8_t> F>
    auto lockedAccessPlanarMutable(F&& function) {
        detail::PLXAccessResult<detail::PLXPlanarResult<F, std::uint8_t>> result;
        accessPlanarMutable([&](const PLXSamplePlanes<std::uint8_t>& planes) {
            result.fill([&] { return detail::invokePlanar(function, planes); });
        });
        return result.take();
    }

    // An empty, zero-filled frame for a video description: planar (a PLXSampleDataPlanar) when any of
    // rowBytes2, rowBytes3, rowBytes4 is present, each plane rowBytesN × the encoded height (truncated) bytes,
    // else a PLXSampleData of rowBytes × height bytes; the sample carries the description unchanged. Throws
    // PLXSampleErrors::cantDoThis for any other description, and for a height or row length that is negative,
    // not a number or makes a buffer larger than any address space, allocating nothing.
    template <PLXMediaDescription E>
    static std::shared_ptr<PLXSample<E>> createNewSample(const E& description);

protected:
    explicit PLXSample(D description) : description_(std::move(description)) {}

    // The containers' side of the access calls: each calls the function once, with memory valid only inside the
    // call, and lets an exception from it pass.
    virtual void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const = 0;
    virtual void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) = 0;
    virtual void accessPlanarReadOnly(
        PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const = 0;
    virtual void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) = 0;

private:
    D description_;
};

using PLXVideoSample = PLXSample<PLXVideoMediaDescription>;
using PLXAudioSample = PLXSample<PLXAudioMediaDescription>;

// Owns one byte buffer.
template <PLXMediaDescription D>
class PLXSampleData final : public PLXSample<D> {
    struct Private {};

public:
    using typename PLXSample<D>::Description;

    // Takes over the buffer without copying: it stays shared with the caller's until either side writes.
    static std::shared_ptr<PLXSampleData> with(QByteArray data, D description) {
        return std::make_shared<PLXSampleData>(Private{}, std::move(data), std::move(description));
    }
    // Copies length bytes (none when the length is below 1 or the pointer is null).
    static std::shared_ptr<PLXSampleData> withBytes(const void* bytes, std::int64_t length, D description);
    // A zero-filled buffer of length bytes (empty when the length is below 1).
    static std::shared_ptr<PLXSampleData> withLength(std::int64_t length, D description);

    PLXSampleData(Private, QByteArray data, D description)
        : PLXSample<D>(std::move(description)), backingStore_(std::move(data)) {}
    // A frame-sized buffer nobody else holds goes to the next new sample of its size.
    ~PLXSampleData() override;

    const QByteArray& backingStore() const { return backingStore_; }
    std::int64_t size() const override { return backingStore_.size(); }
    bool isPlanar() const override { return false; }

protected:
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const override;
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) override;
    void accessPlanarReadOnly(PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const override;
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) override;

private:
    QByteArray backingStore_;
};

// Owns up to four plane buffers; planes 1 to 3 may be empty. Plain access reaches plane 0 only.
template <PLXMediaDescription D>
class PLXSampleDataPlanar final : public PLXSample<D> {
    struct Private {};

public:
    using typename PLXSample<D>::Description;

    // Takes over the buffers without copying; an absent buffer is an empty plane.
    static std::shared_ptr<PLXSampleDataPlanar> withData(QByteArray data0, std::optional<QByteArray> data1,
                                                         std::optional<QByteArray> data2,
                                                         std::optional<QByteArray> data3, D description);
    // Copies each plane's length from its pointer; a null pointer or a length below 1 gives an empty plane.
    static std::shared_ptr<PLXSampleDataPlanar> withBytes(const void* bytes0, const void* bytes1, const void* bytes2,
                                                          const void* bytes3, std::int64_t length0,
                                                          std::int64_t length1, std::int64_t length2,
                                                          std::int64_t length3, D description);
    // Zero-filled planes of the lengths; a length below 1 gives an empty plane.
    static std::shared_ptr<PLXSampleDataPlanar> withLength(std::int64_t length0, std::int64_t length1,
                                                           std::int64_t length2, std::int64_t length3, D description);

    PLXSampleDataPlanar(Private, QByteArray data0, QByteArray data1, QByteArray data2, QByteArray data3, D description)
        : PLXSample<D>(std::move(description)),
          backingStores_{std::move(data0), std::move(data1), std::move(data2), std::move(data3)} {}
    // Frame-sized buffers nobody else holds go to the next new samples of their sizes.
    ~PLXSampleDataPlanar() override;

    const QByteArray& backingStore0() const { return backingStores_[0]; }
    const QByteArray& backingStore1() const { return backingStores_[1]; }
    const QByteArray& backingStore2() const { return backingStores_[2]; }
    const QByteArray& backingStore3() const { return backingStores_[3]; }
    // The bytes of all four planes together; nothing in the kit reads it, the planar access gives each plane's.
    std::int64_t size() const override;
    bool isPlanar() const override { return true; }

protected:
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const override;
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) override;
    void accessPlanarReadOnly(PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const override;
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) override;

private:
    QByteArray backingStores_[4];
};

// Foreign memory. Owns it only through the release function: when the sample is destroyed and the function
// is present, it is called once with the memory; without one the memory stays the caller's.
template <PLXMediaDescription D>
class PLXSamplePtr final : public PLXSample<D> {
    struct Private {};

public:
    using typename PLXSample<D>::Description;
    using FreeBlock = std::function<void(void*)>;

    // Adopts the memory and its length (a negative length counts as 0) without copying.
    static std::shared_ptr<PLXSamplePtr> withBytes(void* bytes, std::int64_t length, D description,
                                                   FreeBlock freeWith = {}) {
        return std::make_shared<PLXSamplePtr>(Private{}, bytes, length, std::move(description), std::move(freeWith));
    }
    // length bytes of uninitialised memory with the default alignment, freed with the sample (no memory when
    // the length is below 1). Throws std::bad_alloc when the memory cannot be had.
    static std::shared_ptr<PLXSamplePtr> withLength(std::int64_t length, D description);

    PLXSamplePtr(Private, void* bytes, std::int64_t length, D description, FreeBlock freeWith)
        : PLXSample<D>(std::move(description)),
          backingStore_(bytes),
          count_(length > 0 ? length : 0),
          freeBlock_(std::move(freeWith)) {}
    ~PLXSamplePtr() override {
        if (freeBlock_) freeBlock_(backingStore_);
    }

    void* backingStore() const { return backingStore_; }
    std::int64_t count() const { return count_; }
    const FreeBlock& freeBlock() const { return freeBlock_; }
    std::int64_t size() const override { return count_; }
    bool isPlanar() const override { return false; }

protected:
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const override;
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) override;
    void accessPlanarReadOnly(PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const override;
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) override;

private:
    void* backingStore_;
    std::int64_t count_;
    FreeBlock freeBlock_;
};

// A sample without data, standing for one in descriptions and queues. Any access to its data is a programming
// error and stops the program: plain access with "not implemented", planar access with an empty message.
template <PLXMediaDescription D>
class PLXSampleNil final : public PLXSample<D> {
    struct Private {};

public:
    using typename PLXSample<D>::Description;

    static std::shared_ptr<PLXSampleNil> withDescription(D description) {
        return std::make_shared<PLXSampleNil>(Private{}, std::move(description));
    }
    PLXSampleNil(Private, D description) : PLXSample<D>(std::move(description)) {}

    std::int64_t size() const override { return 0; }
    bool isPlanar() const override { return false; }

protected:
    void accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)>) const override {
        plxFatalError("not implemented");
    }
    void accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)>) override { plxFatalError("not implemented"); }
    void accessPlanarReadOnly(PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)>) const override {
        plxFatalError("");
    }
    void accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)>) override { plxFatalError(""); }
};

namespace detail {
// createNewSample's frame; with `zeroed` false its bytes are left for the caller to overwrite, every one of them.
std::shared_ptr<PLXVideoSample> createNewVideoSample(const PLXVideoMediaDescription& description, bool zeroed = true);
}  // namespace detail

template <PLXMediaDescription D>
template <PLXMediaDescription E>
std::shared_ptr<PLXSample<E>> PLXSample<D>::createNewSample(const E& description) {
    if constexpr (std::same_as<E, PLXVideoMediaDescription>) {
        return detail::createNewVideoSample(description);
    } else {
        throw PLXSampleErrors::cantDoThis;
    }
}

// The containers are compiled once, for the two descriptions.
extern template class PLXSampleData<PLXVideoMediaDescription>;
extern template class PLXSampleData<PLXAudioMediaDescription>;
extern template class PLXSampleDataPlanar<PLXVideoMediaDescription>;
extern template class PLXSampleDataPlanar<PLXAudioMediaDescription>;
extern template class PLXSamplePtr<PLXVideoMediaDescription>;
extern template class PLXSamplePtr<PLXAudioMediaDescription>;

}  // namespace PellixKit
