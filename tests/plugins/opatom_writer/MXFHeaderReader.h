// The tests' own reading of an MXF file's header metadata, made apart from the library that writes it: the
// packages with their identifiers, names and tracks, the picture descriptor and the identification. Enough to
// tell whether the files of a clip are one clip.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace MXFTest {

struct Track {
    uint32_t trackID = 0;
    uint32_t trackNumber = 0;
    QByteArray dataDefinition;  // 16 bytes
    QByteArray sourcePackage;   // 32 bytes of the source clip's package; empty for a timecode track
    uint32_t sourceTrackID = 0;
    int64_t duration = -1;
    int32_t editRateNumerator = 0, editRateDenominator = 0;

    bool isPicture() const { return dataDefinition.toHex().endsWith("0103020201000000"); }
    bool isSound() const { return dataDefinition.toHex().endsWith("0103020202000000"); }
    bool operator==(const Track&) const = default;
};

struct Package {
    QByteArray uid;  // 32 bytes
    QString name;
    std::vector<Track> tracks;
    bool hasDescriptor = false;
};

struct Header {
    bool ok = false;
    QString error;
    Package material;
    std::vector<Package> sources;  // file and tape packages
    // The picture descriptor (CDCI), when there is one.
    std::optional<uint32_t> horizontalSubsampling, verticalSubsampling, componentDepth;
    // The identification.
    QString companyName, productName, versionString;
    std::vector<uint16_t> productVersion;
    QByteArray productUID;

    // The file package: the source package with an essence descriptor.
    const Package* filePackage() const {
        for (const Package& package : sources) {
            if (package.hasDescriptor) return &package;
        }
        return nullptr;
    }
};

namespace detail {

inline uint64_t big(const QByteArray& bytes, qsizetype at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | uint8_t(bytes.at(at + i));
    return value;
}

inline QString utf16(const QByteArray& bytes) {
    QString text;
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const char16_t unit = char16_t(big(bytes, at, 2));
        if (unit == 0) break;
        text += QChar(unit);
    }
    return text;
}

inline std::vector<QByteArray> batch(const QByteArray& bytes) {
    std::vector<QByteArray> uids;
    if (bytes.size() < 8) return uids;
    const uint64_t count = big(bytes, 0, 4), size = big(bytes, 4, 4);
    for (uint64_t i = 0; i < count && qsizetype(8 + (i + 1) * size) <= bytes.size(); ++i)
        uids.push_back(bytes.mid(qsizetype(8 + i * size), qsizetype(size)));
    return uids;
}

}  // namespace detail

// Reads the header partition's metadata: KLVs from the start to the first one that is not a partition pack,
// a primer, a fill or a local set.
inline Header readHeader(const QString& path) {
    using namespace detail;
    Header header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        header.error = file.errorString();
        return header;
    }
    const QByteArray bytes = file.read(1 << 20);
    using Items = std::map<uint16_t, QByteArray>;
    std::map<QByteArray, std::pair<uint8_t, Items>> sets;  // by instance UID: kind and items
    std::vector<QByteArray> order;
    for (qsizetype at = 0; at + 17 <= bytes.size();) {
        qsizetype length = uint8_t(bytes[at + 16]), value = at + 17;
        if (length & 0x80) {
            const int count = int(length & 0x7F);
            length = qsizetype(big(bytes, value, count));
            value += count;
        }
        const QByteArray key = bytes.mid(at, 16);
        const bool partitionOrPrimer = key.startsWith(QByteArray::fromHex("060e2b34020501010d01020101"));
        const bool fill = key.startsWith(QByteArray::fromHex("060e2b3401010102030102100100"));
        const bool localSet = key.startsWith(QByteArray::fromHex("060e2b34025301010d010101"));
        if (!partitionOrPrimer && !fill && !localSet) break;
        if (at > 0 && partitionOrPrimer && uint8_t(key[13]) != 0x05) break;  // the next partition
        if (value + length > bytes.size()) break;
        if (localSet) {
            Items items;
            for (qsizetype item = value; item + 4 <= value + length;) {
                const auto tag = uint16_t(big(bytes, item, 2));
                const auto size = qsizetype(big(bytes, item + 2, 2));
                items[tag] = bytes.mid(item + 4, size);
                item += 4 + size;
            }
            sets[items[0x3C0A]] = {uint8_t(key[14]), items};
            order.push_back(items[0x3C0A]);
        }
        at = value + length;
    }

    auto trackOf = [&](const QByteArray& uid) {
        Track track;
        const Items& items = sets[uid].second;
        track.trackID = uint32_t(big(items.at(0x4801), 0, 4));
        if (items.count(0x4804)) track.trackNumber = uint32_t(big(items.at(0x4804), 0, 4));
        if (items.count(0x4B01)) {
            track.editRateNumerator = int32_t(big(items.at(0x4B01), 0, 4));
            track.editRateDenominator = int32_t(big(items.at(0x4B01), 4, 4));
        }
        const Items& sequence = sets[items.at(0x4803)].second;
        track.dataDefinition = sequence.at(0x0201);
        track.duration = int64_t(big(sequence.at(0x0202), 0, 8));
        for (const QByteArray& component : batch(sequence.at(0x1001))) {
            const auto& [kind, clip] = sets[component];
            if (kind != 0x11) continue;
            track.sourcePackage = clip.at(0x1101);
            track.sourceTrackID = uint32_t(big(clip.at(0x1102), 0, 4));
        }
        return track;
    };
    for (const QByteArray& uid : order) {
        const auto& [kind, items] = sets[uid];
        if (kind == 0x36 || kind == 0x37) {
            Package package;
            package.uid = items.at(0x4401);
            if (items.count(0x4402)) package.name = utf16(items.at(0x4402));
            for (const QByteArray& track : batch(items.at(0x4403))) package.tracks.push_back(trackOf(track));
            package.hasDescriptor = items.count(0x4701) && sets[items.at(0x4701)].first != 0x2E;  // not a tape's
            (kind == 0x36 ? header.material : header.sources.emplace_back()) = package;
        } else if (kind == 0x28) {
            header.horizontalSubsampling = uint32_t(big(items.at(0x3302), 0, 4));
            header.verticalSubsampling = uint32_t(big(items.at(0x3308), 0, 4));
            header.componentDepth = uint32_t(big(items.at(0x3301), 0, 4));
        } else if (kind == 0x30) {
            header.companyName = utf16(items.at(0x3C01));
            header.productName = utf16(items.at(0x3C02));
            header.versionString = utf16(items.at(0x3C04));
            for (qsizetype at = 0; at + 2 <= items.at(0x3C03).size(); at += 2)
                header.productVersion.push_back(uint16_t(big(items.at(0x3C03), at, 2)));
            header.productUID = items.at(0x3C05);
        }
    }
    header.ok = !header.material.uid.isEmpty();
    if (!header.ok) header.error = QStringLiteral("no material package");
    return header;
}

// The 32 bytes of a UMID in the library's text form ("urn:smpte:umid:" and eight groups of eight digits).
inline QByteArray umidBytes(const QString& text) {
    return QByteArray::fromHex(text.mid(QStringLiteral("urn:smpte:umid:").size()).remove(u'.').toLatin1());
}

}  // namespace MXFTest
