/*
 * Turns the header metadata of a finished OP-Atom MXF file into that of its clip. The header
 * region is read into a list of sets, the sets are changed in memory, and the list becomes bytes
 * again, with fill taking up what is left of the region. Sets refer to one another by instance
 * identifier, so a package's tracks, their sequences and their clips are found by looking those
 * up. Pointers into the list are held during the changes, so new sets wait in a list of their own
 * until the end.
 */
#include "Frameworks/MediaProcessor/OPAtomHeaderMetadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "Platform/FileOutput.h"

namespace MediaProcessor::Detail {
namespace {

// Keys and labels of SMPTE 377 (MXF), as FFmpeg's muxer writes them.
constexpr uint8_t kPartitionPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
// Byte 7 is the registry version, which may differ between writers for the same fill item, so
// isFill() compares around it.
constexpr uint8_t kFillKey[] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02,
                                0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
constexpr uint8_t kStructuralSetPrefix[] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01,
                                            0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr uint8_t kTimecodeDataDefinition[] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                               0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};
constexpr uint8_t kPictureDataDefinition[] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                              0x01, 0x03, 0x02, 0x02, 0x01, 0x00, 0x00, 0x00};
constexpr uint8_t kSoundDataDefinition[] = {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                                            0x01, 0x03, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};

// The kinds of structural sets (byte 14 of their keys).
constexpr uint8_t kSourceClipKind = 0x11;
constexpr uint8_t kSequenceKind = 0x0F;
constexpr uint8_t kIdentificationKind = 0x30;
constexpr uint8_t kMaterialPackageKind = 0x36;
// The file package and the tape package are both of this kind; the rewrite tells them apart by the
// package the essence container data links to.
constexpr uint8_t kSourcePackageKind = 0x37;
constexpr uint8_t kTrackKind = 0x3B;
constexpr uint8_t kEssenceContainerDataKind = 0x23;

// Local tags.
constexpr uint16_t kInstanceUID = 0x3C0A;
constexpr uint16_t kProductVersion = 0x3C03;
constexpr uint16_t kProductUID = 0x3C05;
constexpr uint16_t kPackageUID = 0x4401;
constexpr uint16_t kPackageName = 0x4402;
constexpr uint16_t kPackageTracks = 0x4403;
constexpr uint16_t kTrackID = 0x4801;
constexpr uint16_t kTrackNumber = 0x4804;
constexpr uint16_t kTrackSequence = 0x4803;
constexpr uint16_t kEditRate = 0x4B01;
constexpr uint16_t kOrigin = 0x4B02;
constexpr uint16_t kDataDefinition = 0x0201;
constexpr uint16_t kDuration = 0x0202;
constexpr uint16_t kStructuralComponents = 0x1001;
constexpr uint16_t kStartPosition = 0x1201;
constexpr uint16_t kSourcePackageID = 0x1101;
constexpr uint16_t kSourceTrackID = 0x1102;
constexpr uint16_t kLinkedPackageUID = 0x2701;

// What one added track of the material package takes: its track, sequence and source clip sets (each with
// a 16-byte key and a 4-byte length) and its reference in the package.
constexpr int kBytesPerTrack =
    (20 + 20 + 8 + 8 + 12 + 12 + 20) + (20 + 20 + 20 + 12 + 28) + (20 + 20 + 20 + 12 + 12 + 36 + 8) + 16;
// 16 MiB. The count comes from the file, so it is held to this before a buffer of that size is
// read.
constexpr qint64 kMostHeaderBytes = qint64(16) << 20;

// One entry of a local set. In the file it is a two-byte tag, a two-byte length and the value, so
// a value has at most 65535 bytes.
struct Item {
    uint16_t tag = 0;
    QByteArray value;
};

struct Set {
    QByteArray key;
    std::vector<Item> items;
    // Marks a set to be left out on writing. Erasing it at once would shift the sets behind it and
    // spoil the pointers and the insertion index taken from the list.
    bool removed = false;

    // Zero for a key outside the structural family, which matches none of the kinds above; such a
    // set is still carried over.
    uint8_t kind() const {
        return key.size() == 16 && std::memcmp(key.constData(), kStructuralSetPrefix, sizeof kStructuralSetPrefix) == 0
                   ? uint8_t(key[14])
                   : 0;
    }
    // The pointer leads into the items, so set() and remove() can make it invalid. Null means the
    // tag is absent, which differs from a value of no bytes.
    const QByteArray* value(uint16_t tag) const {
        for (const Item& item : items) {
            if (item.tag == tag) return &item.value;
        }
        return nullptr;
    }
    QByteArray valueOr(uint16_t tag) const {
        const QByteArray* found = value(tag);
        return found ? *found : QByteArray();
    }
    void set(uint16_t tag, const QByteArray& bytes) {
        for (Item& item : items) {
            if (item.tag == tag) {
                item.value = bytes;
                return;
            }
        }
        items.push_back({tag, bytes});
    }
    void remove(uint16_t tag) {
        std::erase_if(items, [tag](const Item& item) { return item.tag == tag; });
    }
};

// Big-endian, as MXF stores numbers: the bytes 01 02 give 1 * 256 + 2 = 258. The cast keeps bytes
// from 0x80 up from being sign-extended. At most 8 bytes fit the result.
uint64_t readBig(const char* bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | uint8_t(bytes[i]);
    return value;
}

// Filled from the last byte backwards: 258 in 4 bytes is 00 00 01 02. Higher bits that do not fit
// the count are dropped without notice.
QByteArray big(uint64_t value, int count) {
    QByteArray bytes(count, '\0');
    for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[i] = char(value & 0xFF);
    return bytes;
}

QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The references of a batch (a count, an element size of 16, then the elements).
std::optional<std::vector<QByteArray>> references(const QByteArray* batch) {
    if (!batch || batch->size() < 8) return std::nullopt;
    const uint64_t count = readBig(batch->constData(), 4), size = readBig(batch->constData() + 4, 4);
    // The count must agree with the real size before the loop uses it: two references take 8 + 2 *
    // 16 = 40 bytes. A count of zero is valid and gives an empty list, not a missing one.
    if (size != 16 || uint64_t(batch->size()) != 8 + count * 16) return std::nullopt;
    std::vector<QByteArray> uids;
    for (uint64_t i = 0; i < count; ++i) uids.push_back(batch->mid(qsizetype(8 + i * 16), 16));
    return uids;
}

QByteArray batchOf(const std::vector<QByteArray>& uids) {
    QByteArray batch = big(uids.size(), 4) + big(16, 4);
    for (const QByteArray& uid : uids) batch += uid;
    return batch;
}

// A BER-coded KLV at `at` of the bytes: the offset and length of its value, when it lies within them.
std::optional<std::pair<qsizetype, qsizetype>> klvAt(const QByteArray& bytes, qsizetype at) {
    if (at + 17 > bytes.size()) return std::nullopt;
    qsizetype length = uint8_t(bytes[at + 16]);
    qsizetype valueAt = at + 17;
    // Long form: the low seven bits say how many length bytes follow. 83 00 01 00 means three
    // bytes holding 256, so the value begins 20 bytes after the start of the key. A count of zero,
    // the indefinite form, is refused.
    if (length & 0x80) {
        const int count = int(length & 0x7F);
        if (count == 0 || count > 8 || valueAt + count > bytes.size()) return std::nullopt;
        const uint64_t value = readBig(bytes.constData() + valueAt, count);
        // Compared while still unsigned, since a huge length would turn negative in the cast and
        // pass the test below.
        if (value > uint64_t(bytes.size())) return std::nullopt;
        length = qsizetype(value);
        valueAt += count;
    }
    if (length > bytes.size() - valueAt) return std::nullopt;
    return std::pair{valueAt, length};
}

bool isFill(const QByteArray& bytes, qsizetype at) {
    return at + 16 <= bytes.size() && std::memcmp(bytes.constData() + at, kFillKey, 7) == 0 &&
           std::memcmp(bytes.constData() + at + 8, kFillKey + 8, 8) == 0;
}

bool isLocalSet(const QByteArray& bytes, qsizetype at) {
    return at + 16 <= bytes.size() && std::memcmp(bytes.constData() + at, kFillKey, 4) == 0 &&
           uint8_t(bytes[at + 4]) == 0x02 && uint8_t(bytes[at + 5]) == 0x53;
}

// Expects a range that klvAt() has placed within the bytes. The items must fill it exactly: one to
// three bytes left over, or a size running past the end, give no result.
std::optional<std::vector<Item>> itemsOf(const QByteArray& bytes, qsizetype from, qsizetype length) {
    std::vector<Item> items;
    const qsizetype end = from + length;
    for (qsizetype at = from; at < end;) {
        if (end - at < 4) return std::nullopt;
        const auto tag = uint16_t(readBig(bytes.constData() + at, 2));
        const auto size = qsizetype(readBig(bytes.constData() + at + 2, 2));
        if (size > end - at - 4) return std::nullopt;
        items.push_back({tag, bytes.mid(at + 4, size)});
        at += 4 + size;
    }
    return items;
}

// An instance identifier of an added set: the same in every file of the clip, so that every file carries the
// same material package, and unlike any FFmpeg gives (those share a fixed prefix).
QByteArray addedInstance(const UMIDBytes& material, int track, char what) {
    static const QUuid space(QStringLiteral("{8f3b8a52-3c1e-4d6f-9a0b-2f71c5e4d913}"));
    // A version 5 UUID is a hash of the namespace and this name, so equal input gives an equal
    // identifier. The index separates the tracks and the letter the three sets of one track.
    // Changing the layout of the name changes the identifiers, and files written before and after
    // would no longer agree.
    QByteArray name = bytesOf(material.data(), material.size());
    name += big(uint64_t(track), 4);
    name += what;
    return QUuid::createUuidV5(space, name).toRfc4122();
}

// Closes the descriptor on each way out of the rewrite; a negative one means the open failed and
// there is nothing to close.
struct FileCloser {
    int descriptor;
    ~FileCloser() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

QString systemError() { return QString::fromStdString(std::error_code(errno, std::generic_category()).message()); }

}  // namespace

// One track takes 100 bytes for its track set, 100 for its sequence, 128 for its source clip and
// 16 for its reference, 344 in all, so four tracks give 4 * 344 + 1024 = 2400. An item added to
// the new sets in the rewrite must be added to this sum too.
int reservedHeaderBytes(int trackCount) { return kBytesPerTrack * std::max(trackCount, 1) + 1024; }

// The checks and the building happen in memory before the single write at the end, so a failure up
// to then leaves the file as it was.
bool rewriteOPAtomHeaderMetadata(const QString& path, const OPAtomClipIdentity& identity, QString* error) {
    auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString unexpected = QStringLiteral("its header metadata is not laid out as expected");
    FileCloser file{::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW)};
    if (file.descriptor < 0) return fail(systemError());
    struct stat status {};
    if (::fstat(file.descriptor, &status) != 0) return fail(systemError());

    // The header partition pack, the fill after it, and the header metadata from the primer pack on.
    QByteArray head;
    if (!Platform::readFileAt(file.descriptor, 0, std::min<qint64>(status.st_size, 1 << 16), &head))
        return fail(systemError());
    const auto partition = klvAt(head, 0);
    if (!partition || std::memcmp(head.constData(), kPartitionPrefix, sizeof kPartitionPrefix) != 0 ||
        uint8_t(head[13]) != 0x02 || partition->second < 40)
        return fail(unexpected);
    // The header byte count follows two 2-byte versions, a 4-byte grid size and three 8-byte
    // offsets, so it lies 2 + 2 + 4 + 24 = 32 bytes in; the test for 40 above covers its 8 bytes.
    const qint64 headerBytes = qint64(readBig(head.constData() + partition->first + 32, 8));
    qsizetype start = partition->first + partition->second;
    while (isFill(head, start)) {
        const auto fill = klvAt(head, start);
        if (!fill) return fail(unexpected);
        start = fill->first + fill->second;
    }
    if (headerBytes <= 0 || headerBytes > kMostHeaderBytes || start + headerBytes > status.st_size)
        return fail(unexpected);
    QByteArray region;
    if (!Platform::readFileAt(file.descriptor, start, qsizetype(headerBytes), &region)) return fail(systemError());

    // The primer pack, then sets and fills to the end of the header metadata.
    const auto primer = klvAt(region, 0);
    if (!primer || std::memcmp(region.constData(), kPartitionPrefix, sizeof kPartitionPrefix) != 0 ||
        uint8_t(region[13]) != 0x05)
        return fail(unexpected);
    // Kept byte for byte. The primer pack lists the local tags in use, so a tag that is new to the
    // file would need an entry here as well.
    const QByteArray primerBytes = region.left(primer->first + primer->second);
    std::vector<Set> sets;
    // Fills are passed over, and their room goes to the one fill at the end. Any KLV that is
    // neither a set nor a fill stops the rewrite, since it would be lost.
    for (qsizetype at = primerBytes.size(); at < region.size();) {
        const auto klv = klvAt(region, at);
        if (!klv) return fail(unexpected);
        if (isLocalSet(region, at)) {
            auto items = itemsOf(region, klv->first, klv->second);
            if (!items) return fail(unexpected);
            sets.push_back({region.mid(at, 16), std::move(*items)});
        } else if (!isFill(region, at)) {
            return fail(unexpected);
        }
        at = klv->first + klv->second;
    }

    // The pointer holds as long as the list does not grow. Removed sets are passed over, so a
    // reference to one finds nothing.
    auto byInstance = [&](const QByteArray& uid) -> Set* {
        for (Set& set : sets) {
            if (!set.removed && set.valueOr(kInstanceUID) == uid) return &set;
        }
        return nullptr;
    };
    auto kindOf = [&](uint8_t kind) {
        std::vector<Set*> found;
        for (Set& set : sets) {
            if (set.kind() == kind) found.push_back(&set);
        }
        return found;
    };
    // A track does not itself say what it carries; its sequence does. Empty when the sequence
    // cannot be found.
    auto dataDefinitionOf = [&](const Set& track) -> QByteArray {
        const Set* sequence = byInstance(track.valueOr(kTrackSequence));
        return sequence ? sequence->valueOr(kDataDefinition) : QByteArray();
    };
    const QByteArray timecode = bytesOf(kTimecodeDataDefinition, sizeof kTimecodeDataDefinition);

    const std::vector<Set*> materialPackages = kindOf(kMaterialPackageKind);
    const std::vector<Set*> containers = kindOf(kEssenceContainerDataKind);
    const std::vector<Set*> identifications = kindOf(kIdentificationKind);
    if (materialPackages.size() != 1 || containers.size() != 1 || identifications.size() != 1) return fail(unexpected);
    Set& material = *materialPackages.front();
    const QByteArray oldMaterial = material.valueOr(kPackageUID);
    const QByteArray oldFile = containers.front()->valueOr(kLinkedPackageUID);
    QByteArray oldTape;
    Set* filePackage = nullptr;
    // The essence container data names the package of the essence in this file; another source
    // package is taken as the tape. Without one, oldTape stays empty and its replacement is
    // skipped.
    for (Set* package : kindOf(kSourcePackageKind)) {
        if (package->valueOr(kPackageUID) == oldFile) {
            filePackage = package;
        } else {
            oldTape = package->valueOr(kPackageUID);
        }
    }
    if (oldMaterial.size() != 32 || oldFile.size() != 32 || !filePackage) return fail(unexpected);

    // The essence track of this file's package: the track every file package of the clip has, by the same ID.
    uint32_t essenceTrackID = 0;
    const auto fileTracks = references(filePackage->value(kPackageTracks));
    if (!fileTracks) return fail(unexpected);
    for (const QByteArray& uid : *fileTracks) {
        const Set* track = byInstance(uid);
        if (track && dataDefinitionOf(*track) != timecode && track->valueOr(kTrackID).size() == 4)
            essenceTrackID = uint32_t(readBig(track->valueOr(kTrackID).constData(), 4));
    }
    if (essenceTrackID == 0) return fail(unexpected);

    // The material package keeps its timecode track; its essence track gives way to one track per track of the
    // clip, each the file package of that track.
    const auto materialTracks = references(material.value(kPackageTracks));
    if (!materialTracks) return fail(unexpected);
    std::vector<QByteArray> kept;
    // The size of the list means that no track has been dropped yet. Otherwise this becomes the
    // smallest index of a dropped track, so the new sets stand where the old ones did.
    size_t insertAt = sets.size();
    for (const QByteArray& uid : *materialTracks) {
        Set* track = byInstance(uid);
        if (!track) return fail(unexpected);
        if (dataDefinitionOf(*track) == timecode) {
            kept.push_back(uid);
            continue;
        }
        // A track whose sequence cannot be found gets here too, since its empty definition is not
        // the timecode's, and it is refused below.
        Set* sequence = byInstance(track->valueOr(kTrackSequence));
        const auto components = sequence ? references(sequence->value(kStructuralComponents)) : std::nullopt;
        if (!components) return fail(unexpected);
        for (const QByteArray& component : *components) {
            if (Set* clip = byInstance(component)) clip->removed = true;
        }
        sequence->removed = true;
        track->removed = true;
        insertAt = std::min<size_t>(insertAt, size_t(track - sets.data()));
    }
    if (insertAt == sets.size()) insertAt = size_t(&material - sets.data()) + 1;

    // One above the highest identifier kept: a timecode track numbered 1 gives the clip's tracks
    // 2, 3 and so on.
    uint32_t nextTrackID = 1;
    for (const QByteArray& uid : kept) {
        if (const Set* track = byInstance(uid); track && track->valueOr(kTrackID).size() == 4)
            nextTrackID = std::max(nextTrackID, uint32_t(readBig(track->valueOr(kTrackID).constData(), 4)) + 1);
    }
    const QByteArray trackKey = material.key.left(14) + char(kTrackKind) + char(0);
    const QByteArray sequenceKey = material.key.left(14) + char(kSequenceKind) + char(0);
    const QByteArray clipKey = material.key.left(14) + char(kSourceClipKind) + char(0);
    // Collected apart, because growing the main list here could move it and leave material,
    // filePackage and the other pointers dangling.
    std::vector<Set> added;
    std::vector<QByteArray> trackUIDs = kept;
    for (size_t index = 0; index < identity.tracks.size(); ++index) {
        const OPAtomClipTrack& clipTrack = identity.tracks[index];
        // These identifiers chain the three sets: the track names its sequence, the sequence its
        // clip, and the clip names the file package and the essence track in it.
        const QByteArray trackUID = addedInstance(identity.materialPackage, int(index), 'T');
        const QByteArray sequenceUID = addedInstance(identity.materialPackage, int(index), 'S');
        const QByteArray clipUID = addedInstance(identity.materialPackage, int(index), 'C');
        const QByteArray definition = clipTrack.picture ? bytesOf(kPictureDataDefinition, sizeof kPictureDataDefinition)
                                                        : bytesOf(kSoundDataDefinition, sizeof kSoundDataDefinition);
        const QByteArray duration = big(uint64_t(std::max<int64_t>(clipTrack.duration, 0)), 8);
        added.push_back({trackKey,
                         {{kInstanceUID, trackUID},
                          {kTrackID, big(nextTrackID + index, 4)},
                          {kTrackNumber, big(uint64_t(clipTrack.number), 4)},
                          {kEditRate, big(uint32_t(clipTrack.editRateNumerator), 4) +
                                          big(uint32_t(clipTrack.editRateDenominator), 4)},
                          {kOrigin, big(0, 8)},
                          {kTrackSequence, sequenceUID}}});
        added.push_back({sequenceKey,
                         {{kInstanceUID, sequenceUID},
                          {kDataDefinition, definition},
                          {kDuration, duration},
                          {kStructuralComponents, batchOf({clipUID})}}});
        added.push_back({clipKey,
                         {{kInstanceUID, clipUID},
                          {kDataDefinition, definition},
                          {kDuration, duration},
                          {kStartPosition, big(0, 8)},
                          {kSourcePackageID, bytesOf(clipTrack.filePackage.data(), 32)},
                          {kSourceTrackID, big(essenceTrackID, 4)}}});
        trackUIDs.push_back(trackUID);
    }
    material.set(kPackageTracks, batchOf(trackUIDs));

    // The packages of the clip: the material package and the tape are the clip's, the file package the track's.
    const QByteArray newMaterial = bytesOf(identity.materialPackage.data(), 32);
    const QByteArray newFile = bytesOf(identity.filePackage.data(), 32);
    const QByteArray newTape = bytesOf(identity.tapePackage.data(), 32);
    // A 32-byte value is compared with the old identifiers under whatever tag it stands, so links
    // between packages follow the change. A batch of references has 8 + 16 * n bytes, which is
    // never 32. The new sets are not in the list yet and keep the identifiers given to them.
    for (Set& set : sets) {
        for (Item& item : set.items) {
            if (item.value.size() != 32) continue;
            if (item.value == oldMaterial) {
                item.value = newMaterial;
            } else if (item.value == oldFile) {
                item.value = newFile;
            } else if (!oldTape.isEmpty() && item.value == oldTape) {
                item.value = newTape;
            }
        }
    }
    // The file package's name held the room the added tracks take.
    filePackage->remove(kPackageName);

    Set& identification = *identifications.front();
    QByteArray version;
    for (const uint16_t part : identity.productVersion) version += big(part, 2);
    identification.set(kProductVersion, version);
    if (identity.hasProductUID) identification.set(kProductUID, bytesOf(identity.productUID.data(), 16));

    // The index still holds, as dropped sets are marked and not erased. The insertion can move the
    // list, so material, filePackage and identification must not be used from here on.
    sets.insert(sets.begin() + qsizetype(insertAt), added.begin(), added.end());
    QByteArray rewritten = primerBytes;
    for (const Set& set : sets) {
        if (set.removed) continue;
        QByteArray value;
        for (const Item& item : set.items) {
            if (item.value.size() > 0xFFFF) return fail(unexpected);
            value += big(item.tag, 2) + big(uint64_t(item.value.size()), 2) + item.value;
        }
        // 0x83 announces three length bytes, so a set costs 16 + 1 + 3 = 20 bytes beside its
        // items.
        rewritten += set.key + char(0x83) + big(uint64_t(value.size()), 3) + value;
    }
    // The rest of the header metadata's room is fill, so the essence after it stays where it is.
    const qsizetype room = region.size() - rewritten.size();
    if (room != 0 && (room < 20 || room - 20 > 0xFFFFFF)) {
        return fail(QStringLiteral("the clip's %1 tracks do not fit the room kept for them in the header")
                        .arg(identity.tracks.size()));
    }
    if (room > 0)
        rewritten +=
            bytesOf(kFillKey, sizeof kFillKey) + char(0x83) + big(uint64_t(room - 20), 3) + QByteArray(room - 20, '\0');
    // The bytes are as long as the region that was read, so nothing behind it is overwritten.
    if (!Platform::writeFileAt(file.descriptor, start, rewritten)) return fail(systemError());
    return true;
}

}  // namespace MediaProcessor::Detail
