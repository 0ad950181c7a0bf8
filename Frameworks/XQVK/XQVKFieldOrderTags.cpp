#include "Frameworks/XQVK/XQVKFieldOrderTags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "Frameworks/XQVK/XQVKQuickTimeAtoms.h"
#include "Platform/FileOutput.h"

namespace XQVKFieldOrderTags {
namespace {

// The most of an MXF header that is read back.
constexpr qsizetype kMostHeaderBytes = qsizetype(64) << 20;

using XQVKQuickTimeAtoms::readBig;
using XQVKQuickTimeAtoms::writeBig;

bool fail(QString* reason, const QString& text) {
    if (reason) *reason = text;
    return false;
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// MXF

constexpr uchar kPartitionPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
constexpr uchar kDescriptorPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01,
                                       0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr uchar kFillPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01};
constexpr uchar kFillSuffix[] = {0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

bool hasPrefix(const QByteArray& bytes, qsizetype at, const uchar* prefix, size_t length) {
    return at + qsizetype(length) <= bytes.size() && std::memcmp(bytes.constData() + at, prefix, length) == 0;
}

struct Klv {
    qsizetype offset = 0;       // of the key
    qsizetype lengthBytes = 0;  // of the BER length
    qsizetype valueOffset = 0;
    qsizetype length = 0;
};

// The key and length of the KLV at `at`; its value may lie beyond the bytes read (an essence element does).
std::optional<Klv> klvAt(const QByteArray& bytes, qsizetype at) {
    if (at + 17 > bytes.size()) return std::nullopt;
    Klv klv{at, 1, 0, uchar(bytes[at + 16])};
    if (klv.length & 0x80) {
        klv.lengthBytes = 1 + (klv.length & 0x7F);
        if (klv.lengthBytes > 9 || at + 16 + klv.lengthBytes > bytes.size()) return std::nullopt;
        const uint64_t length = readBig(bytes, at + 17, int(klv.lengthBytes - 1));
        if (length > uint64_t(std::numeric_limits<qsizetype>::max() / 2)) return std::nullopt;
        klv.length = qsizetype(length);
    }
    klv.valueOffset = at + 16 + klv.lengthBytes;
    return klv;
}

bool valueRead(const QByteArray& bytes, const Klv& klv) { return klv.length <= bytes.size() - klv.valueOffset; }

// Header (2), body (3) and footer (4) partition packs; the primer pack (5) shares their prefix.
bool isPartition(const QByteArray& bytes, qsizetype at) {
    return hasPrefix(bytes, at, kPartitionPrefix, sizeof kPartitionPrefix) && at + 16 <= bytes.size() &&
           uchar(bytes[at + 13]) >= 0x02 && uchar(bytes[at + 13]) <= 0x04;
}

bool isFill(const QByteArray& bytes, qsizetype at) {
    return hasPrefix(bytes, at, kFillPrefix, sizeof kFillPrefix) &&
           hasPrefix(bytes, at + 8, kFillSuffix, sizeof kFillSuffix);
}

// A new BER length in the same number of bytes; false when it does not fit them.
bool setLength(QByteArray& bytes, const Klv& klv, qsizetype length) {
    if (klv.lengthBytes == 1) {
        if (length > 0x7F) return false;
        bytes[klv.offset + 16] = char(length);
        return true;
    }
    if (klv.lengthBytes < 9 && uint64_t(length) >> (8 * (klv.lengthBytes - 1)) != 0) return false;
    writeBig(bytes, klv.offset + 17, int(klv.lengthBytes - 1), uint64_t(length));
    return true;
}

// The first and second field's first lines of the common interlaced rasters, as FFmpeg writes them; others
// are numbered as lines of the frame.
std::pair<uint32_t, uint32_t> lineMapFor(uint32_t height) {
    switch (height) {
        case 576:
            return {23, 336};
        case 608:
            return {7, 320};
        case 480:
            return {20, 283};
        case 512:
            return {7, 270};
        case 1080:
            return {21, 584};
        default:
            return {1, 2};
    }
}

}  // namespace

bool addToMXF(int descriptor, bool topFieldFirst, QString* reason) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return fail(reason, systemError());
    // The header partition pack, then as much as its header metadata takes (and some of what follows).
    const qsizetype fileSize = qsizetype(status.st_size);
    QByteArray bytes;
    if (!Platform::readFileAt(descriptor, 0, std::min<qsizetype>(fileSize, 1 << 16), &bytes))
        return fail(reason, systemError());
    const std::optional<Klv> partition = klvAt(bytes, 0);
    if (!partition || !isPartition(bytes, 0) || uchar(bytes[13]) != 0x02 || partition->length < 40 ||
        !valueRead(bytes, *partition))
        return fail(reason, QStringLiteral("it does not start with a header partition"));
    const auto headerBytes = readBig(bytes, partition->valueOffset + 32, 8);  // HeaderByteCount
    if (headerBytes > uint64_t(kMostHeaderBytes)) return fail(reason, QStringLiteral("its header is too large"));
    const qsizetype wanted =
        std::min<qsizetype>(fileSize, partition->valueOffset + partition->length + qsizetype(headerBytes) + (1 << 16));
    if (wanted > bytes.size() && !Platform::readFileAt(descriptor, 0, wanted, &bytes))
        return fail(reason, systemError());

    // The header metadata: from the header partition to the next partition or the essence. A KLV is passed
    // by its length; only the values of the sets and fills it is made of must lie in what was read.
    std::optional<Klv> picture;
    std::optional<Klv> fill;
    for (qsizetype at = 0; at < bytes.size();) {
        const std::optional<Klv> klv = klvAt(bytes, at);
        if (!klv) return fail(reason, QStringLiteral("its header cannot be read"));
        if (at > 0 && isPartition(bytes, at)) break;
        const bool set = hasPrefix(bytes, at, kDescriptorPrefix, sizeof kDescriptorPrefix);
        if (!set && !isFill(bytes, at) && bytes[at + 4] != 0x02) break;  // essence or an index: metadata ended
        if (!valueRead(bytes, *klv)) {
            if (picture && fill) break;
            return fail(reason, QStringLiteral("its header cannot be read"));
        }
        // CDCI (28) and MPEG (51) picture descriptors.
        if (!picture && set && (uchar(bytes[at + 14]) == 0x28 || uchar(bytes[at + 14]) == 0x51)) picture = klv;
        if (picture && !fill && isFill(bytes, at)) fill = klv;
        at = klv->valueOffset + klv->length;
    }
    if (!picture || !fill) return fail(reason, QStringLiteral("its header has no picture descriptor"));

    // The descriptor's items: frame layout, heights, line map and field dominance.
    struct Item {
        qsizetype value = -1;
        int size = 0;
    };
    Item layout, storedHeight, sampledHeight, displayHeight, lineMap, dominance;
    const qsizetype end = picture->valueOffset + picture->length;
    for (qsizetype at = picture->valueOffset; at + 4 <= end;) {
        const auto tag = readBig(bytes, at, 2);
        const int size = int(readBig(bytes, at + 2, 2));
        if (at + 4 + size > end) return fail(reason, QStringLiteral("its picture descriptor cannot be read"));
        const Item item{at + 4, size};
        switch (tag) {
            case 0x320C:
                layout = item;
                break;
            case 0x3202:
                storedHeight = item;
                break;
            case 0x3204:
                sampledHeight = item;
                break;
            case 0x3208:
                displayHeight = item;
                break;
            case 0x320D:
                lineMap = item;
                break;
            case 0x3212:
                dominance = item;
                break;
            default:
                break;
        }
        at += 4 + size;
    }
    // Full frames become fields. Fields the muxer described itself are left as they are, but get the field shown
    // first where it left that out (interlaced DNxHD); other layouts are not changed.
    if (layout.size != 1 || (bytes[layout.value] != 0 && bytes[layout.value] != 1)) return true;
    if (bytes[layout.value] == 1 && dominance.size == 1) return true;
    if (bytes[layout.value] == 0) {
        if (sampledHeight.size != 4) return fail(reason, QStringLiteral("its picture descriptor has no height"));
        const auto frameHeight = uint32_t(readBig(bytes, sampledHeight.value, 4));
        bytes[layout.value] = 1;  // separate fields, as MXF describes interlaced pictures
        for (const Item& height : {storedHeight, sampledHeight, displayHeight}) {
            if (height.size == 4) writeBig(bytes, height.value, 4, readBig(bytes, height.value, 4) / 2);
        }
        if (lineMap.size == 16 && readBig(bytes, lineMap.value, 4) == 2) {
            const auto [first, second] = lineMapFor(frameHeight);
            writeBig(bytes, lineMap.value + 8, 4, first);
            writeBig(bytes, lineMap.value + 12, 4, second);
        }
    }
    const uchar field = topFieldFirst ? 1 : 2;
    if (dominance.size == 1) {
        bytes[dominance.value] = char(field);
    } else {
        // A new item at the end of the descriptor; what follows it moves up into the fill.
        const QByteArray item = QByteArray::fromHex("32120001") + char(field);
        if (fill->length < item.size() || !setLength(bytes, *picture, picture->length + item.size()) ||
            !setLength(bytes, *fill, fill->length - item.size())) {
            return fail(reason, QStringLiteral("its header has no room for the field dominance"));
        }
        const qsizetype fillEnd = fill->valueOffset + fill->length;
        bytes.insert(end, item);
        bytes.remove(fillEnd, item.size());
    }
    const qsizetype from = picture->offset, to = fill->valueOffset + fill->length;
    if (!Platform::writeFileAt(descriptor, from, bytes.mid(from, to - from))) return fail(reason, systemError());
    return true;
}

}  // namespace XQVKFieldOrderTags
