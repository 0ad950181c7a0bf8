#include "PellixKit/Media/PLXSample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "Platform/LogSink.h"

namespace PellixKit {

void plxFatalError(std::string_view message) {
    Platform::writeLogLine(std::string("Fatal error: ").append(message));
    std::abort();
}

namespace {

// No address space holds more: a larger request is a wrapped or absurd size, not a frame.
constexpr std::int64_t kLargestSampleBuffer = std::int64_t(1) << 47;

// An empty buffer owns no memory and shows none.
const std::uint8_t* bytesOf(const QByteArray& buffer) {
    return buffer.isEmpty() ? nullptr : reinterpret_cast<const std::uint8_t*>(buffer.constData());
}
// Makes a shared buffer private first.
std::uint8_t* mutableBytesOf(QByteArray& buffer) {
    return buffer.isEmpty() ? nullptr : reinterpret_cast<std::uint8_t*>(buffer.data());
}

// Frame-sized buffers of samples that died, kept for the next sample of the same size. A large block comes fresh
// from the system (the allocator maps such blocks for themselves and hands them back when freed),
// and touching its pages the first time costs more than converting or scaling the picture in them: a frame pipeline
// that makes a new picture each frame would pay that on every frame (bench/media_kernels). A buffer is kept only
// when nobody else holds it, and the kept ones are few and bounded in bytes.
class BufferRecycler {
public:
    // The allocator's least size for a block of its own (glibc's default).
    static constexpr qsizetype kSmallest = qsizetype(128) << 10;

    // A kept buffer of exactly `length` bytes (zero-filled when asked, else holding an earlier sample's bytes); a
    // null buffer when none is kept.
    QByteArray take(qsizetype length, bool zeroed) {
        QByteArray found;
        {
            std::lock_guard lock(mutex_);
            for (auto it = kept_.begin(); it != kept_.end(); ++it) {
                if (it->size() == length) {
                    found = std::move(*it);
                    kept_.erase(it);
                    bytes_ -= length;
                    break;
                }
            }
        }
        if (zeroed && !found.isNull()) std::memset(found.data(), 0, size_t(length));
        return found;
    }
    // Keeps the buffer when it is large and the caller's reference is its only one.
    void give(QByteArray& buffer) {
        constexpr size_t kKeptBuffers = 8;
        constexpr qsizetype kKeptBytes = qsizetype(96) << 20;
        const qsizetype length = buffer.size();
        if (length < kSmallest || length > kKeptBytes || !buffer.isDetached()) return;
        std::lock_guard lock(mutex_);
        kept_.push_back(std::move(buffer));
        bytes_ += length;
        while (kept_.size() > kKeptBuffers || bytes_ > kKeptBytes) {
            bytes_ -= kept_.front().size();
            kept_.pop_front();
        }
    }

private:
    std::mutex mutex_;
    std::deque<QByteArray> kept_;
    qsizetype bytes_ = 0;
};

BufferRecycler& recycler() {
    static BufferRecycler kept;
    return kept;
}

// A new buffer of `length` bytes: zero-filled, or, when `zeroed` is false, of bytes the caller overwrites.
QByteArray newBuffer(std::int64_t length, bool zeroed) {
    if (length < 1) return QByteArray();
    if (length >= BufferRecycler::kSmallest) {
        QByteArray kept = recycler().take(qsizetype(length), zeroed);
        if (!kept.isNull()) return kept;
    }
    return zeroed ? QByteArray(qsizetype(length), '\0') : QByteArray(qsizetype(length), Qt::Uninitialized);
}
QByteArray zeroFilled(std::int64_t length) { return newBuffer(length, true); }
QByteArray copied(const void* bytes, std::int64_t length) {
    return bytes && length > 0 ? QByteArray(static_cast<const char*>(bytes), qsizetype(length)) : QByteArray();
}

// rows × rowBytes when both are whole and the product fits a buffer; an absent row length counts as 0.
std::optional<std::int64_t> planeLength(std::int64_t rows, std::optional<std::int64_t> rowBytes) {
    const std::int64_t perRow = rowBytes.value_or(0);
    std::int64_t length = 0;
    if (perRow < 0 || __builtin_mul_overflow(rows, perRow, &length) || length > kLargestSampleBuffer) {
        return std::nullopt;
    }
    return length;
}

}  // namespace

template <PLXMediaDescription D>
std::shared_ptr<PLXSampleData<D>> PLXSampleData<D>::withBytes(const void* bytes, std::int64_t length, D description) {
    return with(copied(bytes, length), std::move(description));
}

template <PLXMediaDescription D>
PLXSampleData<D>::~PLXSampleData() {
    recycler().give(backingStore_);
}

template <PLXMediaDescription D>
std::shared_ptr<PLXSampleData<D>> PLXSampleData<D>::withLength(std::int64_t length, D description) {
    return with(zeroFilled(length), std::move(description));
}

template <PLXMediaDescription D>
void PLXSampleData<D>::accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const {
    function(bytesOf(backingStore_), backingStore_.size());
}

template <PLXMediaDescription D>
void PLXSampleData<D>::accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) {
    function(mutableBytesOf(backingStore_), backingStore_.size());
}

template <PLXMediaDescription D>
void PLXSampleData<D>::accessPlanarReadOnly(
    PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const {
    function({{bytesOf(backingStore_), nullptr, nullptr, nullptr}, {backingStore_.size(), 0, 0, 0}});
}

template <PLXMediaDescription D>
void PLXSampleData<D>::accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) {
    function({{mutableBytesOf(backingStore_), nullptr, nullptr, nullptr}, {backingStore_.size(), 0, 0, 0}});
}

template <PLXMediaDescription D>
std::shared_ptr<PLXSampleDataPlanar<D>> PLXSampleDataPlanar<D>::withData(QByteArray data0,
                                                                         std::optional<QByteArray> data1,
                                                                         std::optional<QByteArray> data2,
                                                                         std::optional<QByteArray> data3,
                                                                         D description) {
    return std::make_shared<PLXSampleDataPlanar>(Private{}, std::move(data0), std::move(data1).value_or(QByteArray()),
                                                 std::move(data2).value_or(QByteArray()),
                                                 std::move(data3).value_or(QByteArray()), std::move(description));
}

template <PLXMediaDescription D>
std::shared_ptr<PLXSampleDataPlanar<D>> PLXSampleDataPlanar<D>::withBytes(const void* bytes0, const void* bytes1,
                                                                          const void* bytes2, const void* bytes3,
                                                                          std::int64_t length0, std::int64_t length1,
                                                                          std::int64_t length2, std::int64_t length3,
                                                                          D description) {
    return std::make_shared<PLXSampleDataPlanar>(Private{}, copied(bytes0, length0), copied(bytes1, length1),
                                                 copied(bytes2, length2), copied(bytes3, length3),
                                                 std::move(description));
}

template <PLXMediaDescription D>
PLXSampleDataPlanar<D>::~PLXSampleDataPlanar() {
    for (QByteArray& plane : backingStores_) recycler().give(plane);
}

template <PLXMediaDescription D>
std::shared_ptr<PLXSampleDataPlanar<D>> PLXSampleDataPlanar<D>::withLength(std::int64_t length0, std::int64_t length1,
                                                                           std::int64_t length2, std::int64_t length3,
                                                                           D description) {
    return std::make_shared<PLXSampleDataPlanar>(Private{}, zeroFilled(length0), zeroFilled(length1),
                                                 zeroFilled(length2), zeroFilled(length3), std::move(description));
}

template <PLXMediaDescription D>
std::int64_t PLXSampleDataPlanar<D>::size() const {
    std::int64_t total = 0;
    for (const QByteArray& plane : backingStores_) total += plane.size();
    return total;
}

template <PLXMediaDescription D>
void PLXSampleDataPlanar<D>::accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const {
    function(bytesOf(backingStores_[0]), backingStores_[0].size());
}

template <PLXMediaDescription D>
void PLXSampleDataPlanar<D>::accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) {
    function(mutableBytesOf(backingStores_[0]), backingStores_[0].size());
}

template <PLXMediaDescription D>
void PLXSampleDataPlanar<D>::accessPlanarReadOnly(
    PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const {
    PLXSamplePlanes<const std::uint8_t> planes{};
    for (int plane = 0; plane < 4; ++plane) {
        planes.pointers[plane] = bytesOf(backingStores_[plane]);
        planes.sizes[plane] = backingStores_[plane].size();
    }
    function(planes);
}

template <PLXMediaDescription D>
void PLXSampleDataPlanar<D>::accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) {
    PLXSamplePlanes<std::uint8_t> planes{};
    for (int plane = 0; plane < 4; ++plane) {
        planes.pointers[plane] = mutableBytesOf(backingStores_[plane]);
        planes.sizes[plane] = backingStores_[plane].size();
    }
    function(planes);
}

template <PLXMediaDescription D>
std::shared_ptr<PLXSamplePtr<D>> PLXSamplePtr<D>::withLength(std::int64_t length, D description) {
    if (length < 1) return withBytes(nullptr, 0, std::move(description));
    void* memory = std::malloc(std::size_t(length));
    if (!memory) throw std::bad_alloc();
    return withBytes(memory, length, std::move(description), [](void* bytes) { std::free(bytes); });
}

template <PLXMediaDescription D>
void PLXSamplePtr<D>::accessReadOnly(PLXFunctionRef<void(const std::uint8_t*, std::int64_t)> function) const {
    function(static_cast<const std::uint8_t*>(backingStore_), count_);
}

template <PLXMediaDescription D>
void PLXSamplePtr<D>::accessMutable(PLXFunctionRef<void(std::uint8_t*, std::int64_t)> function) {
    function(static_cast<std::uint8_t*>(backingStore_), count_);
}

template <PLXMediaDescription D>
void PLXSamplePtr<D>::accessPlanarReadOnly(
    PLXFunctionRef<void(const PLXSamplePlanes<const std::uint8_t>&)> function) const {
    function({{count_ > 0 ? static_cast<const std::uint8_t*>(backingStore_) : nullptr, nullptr, nullptr, nullptr},
              {count_, 0, 0, 0}});
}

template <PLXMediaDescription D>
void PLXSamplePtr<D>::accessPlanarMutable(PLXFunctionRef<void(const PLXSamplePlanes<std::uint8_t>&)> function) {
    function({{count_ > 0 ? static_cast<std::uint8_t*>(backingStore_) : nullptr, nullptr, nullptr, nullptr},
              {count_, 0, 0, 0}});
}

template class PLXSampleData<PLXVideoMediaDescription>;
template class PLXSampleData<PLXAudioMediaDescription>;
template class PLXSampleDataPlanar<PLXVideoMediaDescription>;
template class PLXSampleDataPlanar<PLXAudioMediaDescription>;
template class PLXSamplePtr<PLXVideoMediaDescription>;
template class PLXSamplePtr<PLXAudioMediaDescription>;

namespace detail {

std::shared_ptr<PLXVideoSample> createNewVideoSample(const PLXVideoMediaDescription& description, bool zeroed) {
    const double height = description.encodedSize().height();
    // Whole rows only: 99.9 is 99 rows. A height that is no number, negative or beyond any buffer is refused
    // before its conversion.
    if (!std::isfinite(height) || height < 0 || height >= double(kLargestSampleBuffer)) {
        throw PLXSampleErrors::cantDoThis;
    }
    const auto rows = std::int64_t(height);
    const bool planar = description.rowBytes2() || description.rowBytes3() || description.rowBytes4();
    if (!planar) {
        const std::optional<std::int64_t> length = planeLength(rows, description.rowBytes());
        if (!length) throw PLXSampleErrors::cantDoThis;
        return PLXSampleData<PLXVideoMediaDescription>::with(newBuffer(*length, zeroed), description);
    }
    // Every plane spans the full height, the chroma planes of 4:2:0 layouts too (they use half their rows).
    const std::optional<std::int64_t> lengths[4] = {
        planeLength(rows, description.rowBytes()), planeLength(rows, description.rowBytes2()),
        planeLength(rows, description.rowBytes3()), planeLength(rows, description.rowBytes4())};
    for (const std::optional<std::int64_t>& length : lengths) {
        if (!length) throw PLXSampleErrors::cantDoThis;
    }
    return PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
        newBuffer(*lengths[0], zeroed), newBuffer(*lengths[1], zeroed), newBuffer(*lengths[2], zeroed),
        newBuffer(*lengths[3], zeroed), description);
}

}  // namespace detail

}  // namespace PellixKit
