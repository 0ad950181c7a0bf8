/*
 * Reads the atom tree of a QuickTime movie file and changes its movie atom without moving the
 * media. One parser turns a byte range into records of offset, header length, size and type, and
 * the rest finds its way through these. editMovieAtom() loads the movie atom from an open file,
 * lets a callback change the bytes, and writes them back where they fit; the functions that add
 * picture descriptions, delay timecode or rewrite edit lists work on such bytes. Records hold
 * offsets into the bytes they were read from and go stale after an insertion, which dictates the
 * order of changes throughout.
 */
#include "Frameworks/XQVK/XQVKQuickTimeAtoms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Platform/FileOutput.h"

namespace XQVKQuickTimeAtoms {
namespace {

// The most of a movie atom that is read back.
constexpr qsizetype kMostMovieBytes = qsizetype(64) << 20;

// Returns false in every case, so that a caller can give the reason and leave in one statement; a
// null `reason` is allowed.
bool fail(QString* reason, const QString& text) {
    if (reason) *reason = text;
    return false;
}

// Reads errno, so it must be called before anything else that could change it.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// One entry of an edit list: a stretch of the movie's time line, in the movie's time scale, showing the track's
// media from `mediaTime` (in the media's time scale; -1 for an empty edit) at `rate`.
struct Edit {
    uint64_t duration = 0;
    int64_t mediaTime = 0;
    // A 16.16 fixed-point number kept as its raw bits: 0x10000 is normal speed.
    uint32_t rate = 0;
};

// The entries of an 'elst' atom and its version; nothing when it cannot be read.
std::optional<std::pair<int, std::vector<Edit>>> editsOf(const QByteArray& bytes, const Atom& list) {
    // Version, flags and entry count take the first 8 bytes of the body and must be there before
    // they are read.
    if (list.size < list.header + 8) return std::nullopt;
    const int version = uchar(bytes[list.body()]);
    const uint64_t count = readBig(bytes, list.body() + 4, 4);
    // Version 1 stores duration and media time in 8 bytes each (8 + 8 + 4 = 20), version 0 in 4
    // each (4 + 4 + 4 = 12).
    const qsizetype entrySize = version == 1 ? 20 : 12;
    // The declared count is held against the room by division, which cannot overflow. A 40-byte
    // version 0 atom with an 8-byte header has 24 bytes left for entries, so a count of 2 passes
    // and 3 is refused.
    if (version > 1 || count > uint64_t((list.size - list.header - 8) / entrySize)) return std::nullopt;
    std::vector<Edit> edits;
    for (qsizetype at = list.body() + 8; edits.size() < count; at += entrySize) {
        Edit edit;
        if (version == 1) {
            edit.duration = readBig(bytes, at, 8);
            edit.mediaTime = int64_t(readBig(bytes, at + 8, 8));
            edit.rate = uint32_t(readBig(bytes, at + 16, 4));
        } else {
            edit.duration = readBig(bytes, at, 4);
            // The way through int32_t keeps the sign: 0xFFFFFFFF must become -1, the mark of an
            // empty edit, and not 4294967295.
            edit.mediaTime = int32_t(uint32_t(readBig(bytes, at + 4, 4)));
            edit.rate = uint32_t(readBig(bytes, at + 8, 4));
        }
        edits.push_back(edit);
    }
    return std::pair(version, edits);
}

// An 'edts' atom holding one edit list of those entries, in that version's layout.
QByteArray editAtom(int version, const std::vector<Edit>& edits) {
    const qsizetype entrySize = version == 1 ? 20 : 12;
    // Zero filling also sets the flags after the version byte. Two version 0 entries make a body
    // of 32 bytes, an 'elst' of 40 and an 'edts' of 48.
    QByteArray list(8 + entrySize * qsizetype(edits.size()), '\0');
    list[0] = char(version);
    writeBig(list, 4, 4, edits.size());
    qsizetype at = 8;
    for (const Edit& edit : edits) {
        if (version == 1) {
            writeBig(list, at, 8, edit.duration);
            writeBig(list, at + 8, 8, uint64_t(edit.mediaTime));
            writeBig(list, at + 16, 4, edit.rate);
        } else {
            writeBig(list, at, 4, edit.duration);
            // Version 0 keeps the low 32 bits alone, so the caller has to choose version 1 for
            // values that do not fit.
            writeBig(list, at + 4, 4, uint32_t(int32_t(edit.mediaTime)));
            writeBig(list, at + 8, 4, edit.rate);
        }
        at += entrySize;
    }
    return atomOf("edts", atomOf("elst", list));
}

// Where a track header keeps its duration, and in how many bytes.
std::pair<qsizetype, int> durationField(const QByteArray& bytes, const Atom& header) {
    // Before the duration come version and flags, two dates, the track number and a reserved
    // field: 4 + 8 + 8 + 4 + 4 = 28 bytes in version 1, and 20 in version 0, whose dates take 4
    // bytes each.
    return uchar(bytes[header.body()]) == 1 ? std::pair(header.body() + 28, 8) : std::pair(header.body() + 20, 4);
}

// The atoms are offsets into the movie bytes the track was read from, so they hold until something
// is inserted or removed before them. An empty optional means that the atom is missing or too
// short to use.
struct Track {
    Atom trak;
    QByteArray handler;  // the media handler's subtype: 'vide', 'soun', 'tmcd', ...
    std::optional<Atom> header, edits;
    std::optional<Atom> mediaHeader;  // 'mdhd'
};

// Gives nothing only when the track's direct children cannot be parsed. A missing or unreadable
// media part leaves the handler empty, so callers must test the fields they need.
std::optional<Track> trackOf(const QByteArray& bytes, const Atom& trak) {
    const auto children = childrenOf(bytes, trak);
    if (!children) return std::nullopt;
    Track track{trak, {}, {}, {}, {}};
    if (const Atom* header = child(*children, "tkhd"); header && header->size >= header->header + 32)
        track.header = *header;
    if (const Atom* edits = child(*children, "edts")) track.edits = *edits;
    const Atom* media = child(*children, "mdia");
    const auto mediaChildren = media ? childrenOf(bytes, *media) : std::nullopt;
    const Atom* handler = mediaChildren ? child(*mediaChildren, "hdlr") : nullptr;
    // The subtype follows version and flags (4) and the component type (4), which is why 12 bytes
    // of body are asked for.
    if (handler && handler->size >= handler->header + 12) track.handler = bytes.mid(handler->body() + 8, 4);
    // Its time scale and duration end 20 bytes into the body (32 in the 64-bit version).
    if (const Atom* header = mediaChildren ? child(*mediaChildren, "mdhd") : nullptr;
        header && header->size >= header->header + 20 &&
        header->size >= header->header + (uchar(bytes[header->body()]) == 1 ? 32 : 20))
        track.mediaHeader = *header;
    return track;
}

// The tracks of a movie atom, in their order; nothing when one cannot be read.
std::optional<std::vector<Track>> tracksOf(const QByteArray& movie, const std::vector<Atom>& children) {
    std::vector<Track> tracks;
    for (const Atom& atom : children) {
        if (atom.type != "trak") continue;
        const std::optional<Track> track = trackOf(movie, atom);
        // One unreadable track refuses the whole list: callers address tracks by index, and
        // leaving one out would shift those after it.
        if (!track) return std::nullopt;
        tracks.push_back(*track);
    }
    return tracks;
}

// Where a movie or media header ('mvhd', 'mdhd') keeps its time scale, and its duration in how many bytes.
qsizetype timeScaleField(const QByteArray& bytes, const Atom& header) {
    // Version and flags take 4 bytes and the two dates 8 each in version 1 (20 in all), or 4 each
    // in version 0 (12). The duration follows the 4-byte time scale.
    return uchar(bytes[header.body()]) == 1 ? header.body() + 20 : header.body() + 12;
}
std::pair<qsizetype, int> scaledDurationField(const QByteArray& bytes, const Atom& header) {
    return uchar(bytes[header.body()]) == 1 ? std::pair(header.body() + 24, 8) : std::pair(header.body() + 16, 4);
}

// `value` units of 1/`from` in units of 1/`to`, to the nearest.
int64_t rescaled(int64_t value, int64_t to, int64_t from) {
    // The product is formed in 128 bits because a 64-bit duration times a time scale can exceed
    // 64. Halves round away from zero on both sides: 3 units of 1/2 become 2 whole units, and -3
    // become -2. `from` must not be zero; callers check their scales first.
    const __int128 product = __int128(value) * to;
    const __int128 half = from / 2;
    return int64_t(product >= 0 ? (product + half) / from : (product - half) / from);
}

bool fitsField(uint64_t value, int bytes) { return bytes == 8 || value <= UINT32_MAX; }

// The atom with each of its children replaced by what `change` makes of it (empty: left out); what lies between
// them and after the last stays.
QByteArray rebuilt(const QByteArray& bytes, const Atom& atom, const std::vector<Atom>& children,
                   const std::function<QByteArray(const Atom&)>& change) {
    QByteArray body;
    qsizetype at = atom.body();
    for (const Atom& child : children) {
        // Child offsets refer to the old bytes, so the bytes between children are copied from
        // there whatever the replacements' sizes.
        body += bytes.mid(at, child.offset - at) + change(child);
        at = child.end();
    }
    body += bytes.mid(at, atom.end() - at);
    // The new header has the 8-byte form even where the old one had 16, so the result's size must
    // fit in 32 bits.
    QByteArray header(8, '\0');
    writeBig(header, 0, 4, uint64_t(8 + body.size()));
    header.replace(4, 4, atom.type);
    return header + body;
}

}  // namespace

// Reads big-endian bytes without a bounds check: the caller makes sure that `count` bytes lie at
// `at`.
uint64_t readBig(const QByteArray& bytes, qsizetype at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | uchar(bytes[at + i]);
    return value;
}

// Fills from the last byte back and drops what does not fit: 0x0102 in 4 bytes gives 00 00 01 02.
// It overwrites and never lengthens, so the room must exist.
void writeBig(QByteArray& bytes, qsizetype at, int count, uint64_t value) {
    for (int i = count - 1; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xFF);
}

// Splits a byte range into neighbouring atoms whose offsets count from the start of `bytes`, not
// from `from`. Sizes that do not add up to the range give nothing at all, not a partial list.
std::optional<std::vector<Atom>> atomsIn(const QByteArray& bytes, qsizetype from, qsizetype to) {
    std::vector<Atom> atoms;
    for (qsizetype at = from; at < to;) {
        // Too little is left for an atom header. Four zero bytes are accepted as a list's end
        // mark; any other remainder makes the range unreadable.
        if (to - at < 8) return at + 4 <= to && readBig(bytes, at, 4) == 0 ? std::optional(atoms) : std::nullopt;
        Atom atom{at, 8, qsizetype(readBig(bytes, at, 4)), bytes.mid(at + 4, 4)};
        // Inside a movie atom a zero size ends the list, and what follows belongs to no atom. At
        // the top level of a file, findMovieAtom() takes it as reaching the end of the file
        // instead.
        if (atom.size == 0) return atoms;
        // A size of 1 says that the real one follows the type in 8 bytes, making the header 16
        // long.
        if (atom.size == 1) {
            if (to - at < 16) return std::nullopt;
            atom.header = 16;
            atom.size = qsizetype(readBig(bytes, at + 8, 8));
        }
        // A size below the header's would stall the loop or send it backwards; a 64-bit size too
        // large for qsizetype turns negative and is caught here too. Comparing with `to - at`
        // avoids a sum that could overflow.
        if (atom.size < atom.header || atom.size > to - at) return std::nullopt;
        atoms.push_back(atom);
        at += atom.size;
    }
    return atoms;
}

std::optional<std::vector<Atom>> childrenOf(const QByteArray& bytes, const Atom& parent) {
    return atomsIn(bytes, parent.body(), parent.end());
}

// The first atom of that type, as a pointer into `atoms`: it is valid as long as the caller keeps
// the vector.
const Atom* child(const std::vector<Atom>& atoms, const char* type) {
    for (const Atom& atom : atoms) {
        if (atom.type == type) return &atom;
    }
    return nullptr;
}

// Rewrites just the size in the bytes; the caller inserts or removes the content, and `by` may be
// negative. The record keeps its old size, so growing twice through the same record would lose the
// first growth.
void growAtom(QByteArray& bytes, const Atom& atom, qsizetype by) {
    if (atom.header == 16) {
        writeBig(bytes, atom.offset + 8, 8, uint64_t(atom.size + by));
    } else {
        writeBig(bytes, atom.offset, 4, uint64_t(atom.size + by));
    }
}

QByteArray atomOf(const char* type, const QByteArray& body) {
    QByteArray atom(8, '\0');
    writeBig(atom, 0, 4, uint64_t(8 + body.size()));
    atom.replace(4, 4, type);
    return atom + body;
}

std::optional<Atom> wholeAtom(const QByteArray& bytes) {
    const auto atoms = atomsIn(bytes, 0, bytes.size());
    // atomsIn() tolerates a zero end mark, so the size is compared as well: the one atom must
    // cover all the bytes.
    if (!atoms || atoms->size() != 1 || atoms->front().size != bytes.size()) return std::nullopt;
    return atoms->front();
}

namespace {

// The file's movie atom, and the top-level atom right after it; read header by header. False with the reason
// when the file's atoms do not fill it.
bool findMovieAtom(int descriptor, qsizetype fileSize, std::optional<Atom>* movie, std::optional<Atom>* after,
                   QString* reason) {
    for (qsizetype at = 0; at < fileSize;) {
        QByteArray header;
        // 16 bytes are enough for either header form; near the end of the file fewer may be left,
        // but not under 8. The media data itself is stepped over by its size and not read.
        if (!Platform::readFileAt(descriptor, at, std::min<qsizetype>(16, fileSize - at), &header) || header.size() < 8)
            return fail(reason, QStringLiteral("its atoms cannot be read back"));
        Atom atom{at, 8, qsizetype(readBig(header, 0, 4)), header.mid(4, 4)};
        if (atom.size == 1 && header.size() == 16) atom = Atom{at, 16, qsizetype(readBig(header, 8, 8)), atom.type};
        if (atom.size == 0) atom.size = fileSize - at;
        if (atom.size < atom.header || atom.size > fileSize - at)
            return fail(reason, QStringLiteral("its atoms cannot be read back"));
        // Tested before the movie atom is recorded, or that atom would count as its own successor.
        // The loop then goes on to the end of the file, so atoms that do not add up are noticed
        // even after the movie atom.
        if (*movie && !*after) *after = atom;
        if (atom.type == "moov" && !*movie) *movie = atom;
        at += atom.size;
    }
    // The size limit keeps a damaged size field from asking for a huge read into memory.
    if (!*movie || (*movie)->size > kMostMovieBytes)
        return fail(reason, QStringLiteral("its movie atom cannot be read"));
    return true;
}

// The atom of that type found by going down the path of types from `from`; nothing when one is missing.
std::optional<Atom> descend(const QByteArray& bytes, Atom from, std::initializer_list<const char*> path) {
    for (const char* type : path) {
        const auto children = childrenOf(bytes, from);
        const Atom* found = children ? child(*children, type) : nullptr;
        if (!found) return std::nullopt;
        // Copies the record, since `found` points into a list that ends with this pass.
        from = *found;
    }
    return from;
}

}  // namespace

// Sample tables give absolute positions in the file, so the media must stay where it is: the movie
// atom may grow only at the end of the file or into a 'free' atom right after it. The changes are
// made in memory and written in the last step, so a refusal by `edit` or for lack of room leaves
// the file as it was.
bool editMovieAtom(int descriptor, const std::function<bool(QByteArray& movie, QString* reason)>& edit,
                   QString* reason) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return fail(reason, systemError());
    const qsizetype fileSize = qsizetype(status.st_size);
    std::optional<Atom> movie, after;
    if (!findMovieAtom(descriptor, fileSize, &movie, &after, reason)) return false;
    const bool last = movie->end() == fileSize;
    // The room must have a plain 8-byte header because a header of that form is written for what
    // is left of it.
    if (!last && !(after && after->type == "free" && after->header == 8))
        return fail(reason, QStringLiteral("its movie atom is neither the last one nor in the room kept for it"));

    QByteArray bytes;
    if (!Platform::readFileAt(descriptor, movie->offset, movie->size, &bytes)) return fail(reason, systemError());
    if (!edit(bytes, reason)) return false;
    const qsizetype grown = bytes.size() - movie->size;
    // A shorter atom would leave old bytes behind it that belong to no atom.
    if (grown < 0) return fail(reason, QStringLiteral("its movie atom would shrink"));
    if (!last && grown > 0) {
        // The room's 'free' atom starts later by what the movie atom grew; its own bytes stay as they are.
        const qsizetype left = after->size - grown;
        // Nothing left means that the 'free' atom disappears; 1 to 7 bytes cannot hold an atom
        // header. Growing by 100 into a room of 1000 leaves a 'free' atom of 900, while a room of
        // 104 would leave 4 and is refused.
        if (left != 0 && left < 8) return fail(reason, QStringLiteral("the room kept for its movie atom is too small"));
        if (left > 0) {
            QByteArray room(8, '\0');
            writeBig(room, 0, 4, uint64_t(left));
            room.replace(4, 4, "free");
            bytes += room;
        }
    }
    // One write covers the movie atom and the new 'free' header, which lie next to each other.
    if (!Platform::writeFileAt(descriptor, movie->offset, bytes)) return fail(reason, systemError());
    return true;
}

// Adds atoms to the first sample description of the first video track and sets that track's shown
// size; later video tracks stay as they are.
bool describePictures(QByteArray& movie, const PictureDescription& description, QString* reason) {
    const std::optional<Atom> root = wholeAtom(movie);
    const auto tracks = root ? childrenOf(movie, *root) : std::nullopt;
    if (!tracks) return fail(reason, QStringLiteral("its movie atom cannot be read"));
    for (const Atom& trak : *tracks) {
        if (trak.type != "trak") continue;
        const std::optional<Track> track = trackOf(movie, trak);
        if (!track) return fail(reason, QStringLiteral("its tracks cannot be read"));
        if (track->handler != "vide") continue;
        // The path down to the sample descriptions; every atom on it grows with what is added.
        std::vector<Atom> path{*root, trak};
        for (const char* type : {"mdia", "minf", "stbl", "stsd"}) {
            const auto children = childrenOf(movie, path.back());
            const Atom* found = children ? child(*children, type) : nullptr;
            if (!found) return fail(reason, QStringLiteral("its video track has no sample description"));
            path.push_back(*found);
        }
        // Version, flags and entry count, then the sample descriptions.
        const Atom& descriptions = path.back();
        const auto entries = atomsIn(movie, descriptions.body() + 8, descriptions.end());
        // A video sample description's fixed part is 78 bytes after the atom header.
        constexpr qsizetype kVideoFields = 78;
        if (!entries || entries->empty() || entries->front().size < entries->front().header + kVideoFields)
            return fail(reason, QStringLiteral("its video track's sample description cannot be read"));
        const Atom& entry = entries->front();
        const qsizetype extensionsStart = entry.body() + kVideoFields;
        // What follows the fixed fields is itself a run of atoms, parsed to learn which types are
        // there and where the last one ends.
        const auto extensions = atomsIn(movie, extensionsStart, entry.end());
        if (!extensions) return fail(reason, QStringLiteral("its video track's sample description cannot be read"));
        QByteArray added;
        for (const QByteArray& atom : description.atoms) {
            // A type the description already has is not added again: the file's own atom stays.
            // Bytes too short for an atom header are passed over.
            if (atom.size() >= 8 && !child(*extensions, atom.mid(4, 4).constData())) added += atom;
        }
        // Done before the early return below, so the size is set even when there is no atom to
        // add. It overwrites 8 bytes in place and leaves the offsets valid; a width of 1920 is
        // stored as 0x07800000.
        if (description.trackWidth > 0 && description.trackHeight > 0 && track->header) {
            // Width and height end every version of the header, as 16.16 numbers.
            writeBig(movie, track->header->end() - 8, 4, uint64_t(description.trackWidth) << 16);
            writeBig(movie, track->header->end() - 4, 4, uint64_t(description.trackHeight) << 16);
        }
        if (added.isEmpty()) return true;
        // Whatever stands after the atoms (the zero end of an Avid description) stays after them.
        const qsizetype insertAt = extensions->empty() ? extensionsStart : extensions->back().end();
        path.push_back(entry);
        // The enclosing atoms, from the movie atom down to the sample entry, each grow by the same
        // amount. Their headers lie before the place of insertion, at the offsets found above.
        for (const Atom& atom : path) growAtom(movie, atom, added.size());
        movie.insert(insertAt, added);
        return true;
    }
    return fail(reason, QStringLiteral("it has no video track"));
}

std::optional<TimecodeStart> readTimecodeStart(const QString& path) {
    // O_NONBLOCK keeps the opening of a named pipe from waiting for a writer; the fstat() check
    // then refuses whatever is not a regular file.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    const auto closeFile = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::optional<Atom> movie, after;
    QByteArray bytes;
    if (!findMovieAtom(descriptor, qsizetype(status.st_size), &movie, &after, nullptr) ||
        !Platform::readFileAt(descriptor, movie->offset, movie->size, &bytes) || bytes.size() != movie->size)
        return std::nullopt;
    const std::optional<Atom> root = wholeAtom(bytes);
    const auto tracks = root ? childrenOf(bytes, *root) : std::nullopt;
    if (!tracks) return std::nullopt;
    for (const Atom& trak : *tracks) {
        if (trak.type != "trak") continue;
        const std::optional<Track> track = trackOf(bytes, trak);
        // An unreadable track is passed over here. The first readable timecode track decides: if
        // its description or sample cannot be used, no later one is tried.
        if (!track || track->handler != "tmcd") continue;
        const std::optional<Atom> table = descend(bytes, trak, {"mdia", "minf", "stbl"});
        const std::optional<Atom> descriptions = table ? descend(bytes, *table, {"stsd"}) : std::nullopt;
        const auto entries =
            descriptions ? atomsIn(bytes, descriptions->body() + 8, descriptions->end()) : std::nullopt;
        // Reserved bytes and the data reference (8), reserved (4), flags, time scale, frame duration (4 each),
        // the frames counted per second (1).
        if (!entries || entries->empty() || entries->front().type != "tmcd" ||
            entries->front().size < entries->front().header + 25)
            return std::nullopt;
        const qsizetype fields = entries->front().body();
        const uint32_t flags = uint32_t(readBig(bytes, fields + 12, 4));
        TimecodeStart start;
        // A value above INT32_MAX turns negative here and is refused below with zero. Timecode at
        // 29.97 frames a second typically has a time scale of 30000, a frame duration of 1001 and
        // 30 frames counted per second.
        start.timeScale = int32_t(readBig(bytes, fields + 16, 4));
        start.frameDuration = int32_t(readBig(bytes, fields + 20, 4));
        start.framesPerSecond = uchar(bytes[fields + 24]);
        start.dropFrame = flags & 0x1;
        constexpr uint32_t kCounter = 0x8;
        if ((flags & kCounter) || start.framesPerSecond == 0 || start.timeScale <= 0 || start.frameDuration <= 0)
            return std::nullopt;
        // The first sample: at the first chunk's offset.
        const auto tableChildren = childrenOf(bytes, *table);
        const Atom* offsets = tableChildren ? child(*tableChildren, "stco") : nullptr;
        // 'stco' holds 4-byte offsets and 'co64' 8-byte ones; the second is looked for when the
        // first is missing.
        const bool wide = !offsets && tableChildren && child(*tableChildren, "co64");
        if (wide) offsets = child(*tableChildren, "co64");
        if (!offsets || offsets->size < offsets->header + 8 + (wide ? 8 : 4) ||
            readBig(bytes, offsets->body() + 4, 4) == 0)
            return std::nullopt;
        // The offset counts from the start of the file, so the sample is read from the file and
        // not from the movie atom's bytes. A 64-bit value too large turns negative and is refused.
        const auto sampleAt = qsizetype(readBig(bytes, offsets->body() + 8, wide ? 8 : 4));
        QByteArray sample;
        if (sampleAt < 0 || !Platform::readFileAt(descriptor, sampleAt, 4, &sample) || sample.size() != 4)
            return std::nullopt;
        // The sample is a big-endian frame count: 00 01 51 80 is 86400, which at 24 frames per
        // second is one hour.
        start.frame = int64_t(readBig(sample, 0, 4));
        return start;
    }
    return std::nullopt;
}

// When the first video track with an edit list starts late, gives the timecode tracks the same
// delay and length so that they stay in step. Where there is nothing to follow it answers true and
// leaves the bytes alone.
bool giveTimecodeThePicturesEdit(QByteArray& movie, QString* reason) {
    const std::optional<Atom> root = wholeAtom(movie);
    const auto children = root ? childrenOf(movie, *root) : std::nullopt;
    if (!children) return fail(reason, QStringLiteral("its movie atom cannot be read"));
    std::vector<Track> tracks;
    for (const Atom& atom : *children) {
        if (atom.type != "trak") continue;
        const std::optional<Track> track = trackOf(movie, atom);
        if (!track) return fail(reason, QStringLiteral("its tracks cannot be read"));
        tracks.push_back(*track);
    }
    const auto picture = std::find_if(tracks.begin(), tracks.end(), [](const Track& track) {
        return track.handler == "vide" && track.header && track.edits;
    });
    if (picture == tracks.end()) return true;
    const auto pictureLists = childrenOf(movie, *picture->edits);
    const Atom* list = pictureLists ? child(*pictureLists, "elst") : nullptr;
    const auto edits = list ? editsOf(movie, *list) : std::nullopt;
    if (!edits) return fail(reason, QStringLiteral("the picture track's edit list cannot be read"));
    // What FFmpeg writes for a track that starts late: an empty edit, then the track's media.
    const auto& [version, pictureEdits] = *edits;
    if (pictureEdits.size() != 2 || pictureEdits[0].mediaTime != -1 || pictureEdits[1].mediaTime < 0) return true;
    std::vector<Edit> timecodeEdits = pictureEdits;
    // The picture's media time counts in its own media's units and means nothing in the
    // timecode's, which starts at its beginning. Picture edits of (40, -1) and (1000, 2) become
    // (40, -1) and (1000, 0).
    timecodeEdits[1].mediaTime = 0;
    const QByteArray added = editAtom(version, timecodeEdits);
    const auto [pictureDurationAt, pictureDurationBytes] = durationField(movie, *picture->header);
    // Read before the loop, whose insertions could move the picture track's header.
    const uint64_t pictureDuration = readBig(movie, pictureDurationAt, pictureDurationBytes);

    // From the last track back, so that what is inserted moves nothing still to be changed.
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        if (track->handler != "tmcd" || !track->header) continue;
        if (track->edits) {
            // The one edit FFmpeg gives a whole track is replaced; an edit list of any other shape is kept.
            const auto lists = childrenOf(movie, *track->edits);
            const Atom* own = lists ? child(*lists, "elst") : nullptr;
            const auto ownEdits = own ? editsOf(movie, *own) : std::nullopt;
            if (!ownEdits || ownEdits->second.size() != 1 || ownEdits->second[0].mediaTime != 0) continue;
        }
        const auto [durationAt, durationBytes] = durationField(movie, *track->header);
        // A 4-byte field cannot take this duration; the track is left before anything of it is
        // changed.
        if (durationBytes == 4 && pictureDuration > UINT32_MAX) continue;
        // Written ahead of the insertion below, while the header's offset still holds.
        writeBig(movie, durationAt, durationBytes, pictureDuration);
        if (track->edits) {
            // The track grows by the difference alone: replacing a one-entry version 0 'edts' of
            // 36 bytes with a two-entry one of 48 adds 12.
            growAtom(movie, track->trak, added.size() - track->edits->size);
            movie.replace(track->edits->offset, track->edits->size, added);
        } else {
            growAtom(movie, track->trak, added.size());
            movie.insert(track->header->end(), added);
        }
    }
    // The tracks were grown one by one; the movie atom takes the sum, measured against its size
    // before the first change.
    growAtom(movie, *root, movie.size() - root->size);
    return true;
}

// Gives the named tracks new edit lists so that they show just their stretches, then brings the
// other durations into line. It works in three steps: read the present edits, plan the new ones in
// a movie time scale, and rebuild the atom. The caller's bytes are replaced at the very end, so a
// failure leaves them unchanged.
bool showStretches(QByteArray& movie, const std::vector<ShownStretch>& stretches, QString* reason) {
    const std::optional<Atom> root = wholeAtom(movie);
    const auto children = root ? childrenOf(movie, *root) : std::nullopt;
    const Atom* header = children ? child(*children, "mvhd") : nullptr;
    const auto tracks = children ? tracksOf(movie, *children) : std::nullopt;
    // 32 bytes of body hold the time scale and duration of either header version.
    if (!tracks || !header || header->size < header->header + 32)
        return fail(reason, QStringLiteral("its movie atom cannot be read"));
    for (const ShownStretch& stretch : stretches) {
        // The handler is compared too, so a caller whose track order differs from the file's is
        // refused before another track's edits are replaced.
        const bool known = stretch.track < tracks->size() && (*tracks)[stretch.track].header &&
                           (*tracks)[stretch.track].mediaHeader &&
                           (*tracks)[stretch.track].handler == stretch.handler && stretch.timeScale > 0;
        if (!known) return fail(reason, QStringLiteral("a track it should have cannot be read"));
    }
    const int64_t oldScale = int64_t(readBig(movie, timeScaleField(movie, *header), 4));
    if (oldScale <= 0) return fail(reason, QStringLiteral("its time scale cannot be read"));

    // Each track's edits and duration as they are.
    struct Plan {
        int version = 0;
        // Durations count in the movie's time scale, media times in the track's own media scale,
        // so a new movie scale changes the first and not the second.
        std::vector<Edit> edits;
        bool rewritten = false;  // its edit list is made anew
        uint64_t duration = 0;
    };
    std::vector<Plan> found(tracks->size());
    for (size_t index = 0; index < tracks->size(); ++index) {
        const Track& track = (*tracks)[index];
        Plan& plan = found[index];
        if (track.header) {
            const auto [at, bytes] = durationField(movie, *track.header);
            plan.duration = readBig(movie, at, bytes);
        }
        if (!track.edits) continue;
        const auto lists = childrenOf(movie, *track.edits);
        const Atom* list = lists ? child(*lists, "elst") : nullptr;
        const auto edits = list ? editsOf(movie, *list) : std::nullopt;
        if (!edits) return fail(reason, QStringLiteral("a track's edit list cannot be read"));
        plan.version = edits->first;
        plan.edits = edits->second;
    }
    const int movieDurationBytes = scaledDurationField(movie, *header).second;

    // Every track's edits and duration, and the movie's, in a movie time scale; nothing when a duration does not fit
    // where it is kept.
    const auto planned = [&](int64_t scale) -> std::optional<std::pair<std::vector<Plan>, uint64_t>> {
        const auto inScale = [&](uint64_t value) { return uint64_t(rescaled(int64_t(value), scale, oldScale)); };
        // Starts from a fresh copy each time, because the planning may run twice with different
        // scales.
        std::vector<Plan> plans = found;
        for (Plan& plan : plans) {
            plan.duration = inScale(plan.duration);
            for (Edit& edit : plan.edits) edit.duration = inScale(edit.duration);
        }
        for (const ShownStretch& stretch : stretches) {
            const Track& track = (*tracks)[stretch.track];
            const int64_t mediaScale = int64_t(readBig(movie, timeScaleField(movie, *track.mediaHeader), 4));
            if (mediaScale <= 0) return std::nullopt;
            // What would show before the movie's start is left out.
            const int64_t early = std::max<int64_t>(0, -stretch.start);
            // A stretch from -500 lasting 3000 becomes one from 0 lasting 2500, and its media
            // start moves on by the same 500 so that picture and time still agree.
            const int64_t start = stretch.start + early, duration = stretch.duration - early;
            // Nothing is left to show after the cut, so this stretch does not touch its track's
            // plan.
            if (duration <= 0) continue;
            Plan& plan = plans[stretch.track];
            // The list is replaced, not extended: of two stretches for one track, the later one
            // counts.
            plan.edits.clear();
            const int64_t delay = rescaled(start, scale, stretch.timeScale);
            // An edit list has no start time, so a late start is an empty edit of that length
            // before the media.
            if (delay > 0) plan.edits.push_back(Edit{uint64_t(delay), -1, 0x10000});
            // At least one unit, so that rounding to a coarse scale does not turn a very short
            // stretch into an edit of no length.
            const int64_t shown = std::max<int64_t>(1, rescaled(duration, scale, stretch.timeScale));
            plan.edits.push_back(
                Edit{uint64_t(shown), rescaled(stretch.mediaStart + early, mediaScale, stretch.timeScale), 0x10000});
            // With a scale of 48000 throughout, a start of 24000 and a duration of 96000 give an
            // empty edit of 24000, a media edit of 96000 and a track duration of 120000.
            plan.duration = uint64_t(std::max<int64_t>(delay, 0) + shown);
            plan.rewritten = true;
        }
        // Timecode tracks follow the first picture track, when its edits are made anew.
        const auto picture =
            std::find_if(tracks->begin(), tracks->end(), [](const Track& t) { return t.handler == "vide"; });
        // This follows the stretches, so it also overrides one given for a timecode track itself.
        if (picture != tracks->end() && plans[size_t(picture - tracks->begin())].rewritten) {
            const Plan pictures = plans[size_t(picture - tracks->begin())];
            for (size_t index = 0; index < tracks->size(); ++index) {
                if ((*tracks)[index].handler != "tmcd") continue;
                plans[index].edits = pictures.edits;
                for (Edit& edit : plans[index].edits) {
                    // Empty edits keep their -1; the others start at the timecode's first sample,
                    // as its media does not count in the pictures' units.
                    if (edit.mediaTime >= 0) edit.mediaTime = 0;
                }
                plans[index].duration = pictures.duration;
                plans[index].rewritten = true;
            }
        }
        // The movie lasts as long as its longest track.
        uint64_t longest = 0;
        for (size_t index = 0; index < tracks->size(); ++index) {
            longest = std::max(longest, plans[index].duration);
            const std::optional<Atom>& trackHeader = (*tracks)[index].header;
            if (trackHeader && !fitsField(plans[index].duration, durationField(movie, *trackHeader).second))
                return std::nullopt;
        }
        if (!fitsField(longest, movieDurationBytes)) return std::nullopt;
        return std::pair(plans, longest);
    };
    int64_t newScale = oldScale;
    // The finest scale among the movie and the stretches avoids rounding: 1001 units of 1/24000
    // stay exact at 24000 but become 42 at 1000, where 41.7 would be right.
    for (const ShownStretch& stretch : stretches) newScale = std::max<int64_t>(newScale, stretch.timeScale);
    auto plan = newScale <= INT32_MAX ? planned(newScale) : std::nullopt;
    // A finer scale makes larger numbers: at 48000 a 4-byte duration ends near 24.8 hours. The old
    // scale is then tried before giving up.
    if (!plan) {
        newScale = oldScale;
        plan = planned(oldScale);
    }
    if (!plan) return fail(reason, QStringLiteral("its tracks' durations do not fit their headers"));
    const std::vector<Plan>& plans = plan->first;
    const uint64_t movieDuration = plan->second;

    // The movie atom again, track by track.
    size_t index = 0;
    // The atoms are visited in the order tracksOf() listed them, so counting the tracks on the way
    // matches each with its plan.
    QByteArray result = rebuilt(movie, *root, *children, [&](const Atom& atom) -> QByteArray {
        QByteArray bytes = movie.mid(atom.offset, atom.size);
        if (atom.type == "mvhd") {
            // `bytes` holds this atom alone, so the field helpers need a record that starts at 0.
            const Atom local{0, atom.header, atom.size, atom.type};
            writeBig(bytes, timeScaleField(bytes, local), 4, uint64_t(newScale));
            const auto [at, count] = scaledDurationField(bytes, local);
            writeBig(bytes, at, count, movieDuration);
            return bytes;
        }
        if (atom.type != "trak") return bytes;
        const Track& track = (*tracks)[index];
        // The index moves on before the early return below; otherwise a track left unchanged would
        // pass its plan to the next one.
        const Plan& plan = plans[index++];
        const auto trackChildren = childrenOf(movie, atom);
        // With the scale unchanged, a track without a new edit list keeps its bytes exactly.
        if (!trackChildren || (!plan.rewritten && newScale == oldScale)) return bytes;
        QByteArray edits;
        if (plan.rewritten || !plan.edits.empty()) {
            // Version 1 is chosen when a value exceeds 32 bits; otherwise the list keeps the
            // version it had.
            const bool wide = std::any_of(plan.edits.begin(), plan.edits.end(), [](const Edit& edit) {
                return edit.duration > UINT32_MAX || edit.mediaTime > INT32_MAX || edit.mediaTime < INT32_MIN;
            });
            edits = editAtom(wide ? 1 : plan.version, plan.edits);
        }
        return rebuilt(movie, atom, *trackChildren, [&](const Atom& part) -> QByteArray {
            QByteArray kept = movie.mid(part.offset, part.size);
            // A track's old list is replaced where it stood, including one that was merely
            // rescaled.
            if (part.type == "edts") return edits;
            if (part.type == "tkhd" && track.header) {
                const Atom local{0, part.header, part.size, part.type};
                const auto [at, count] = durationField(kept, local);
                writeBig(kept, at, count, plan.duration);
                // A track that had no 'edts' gets its new one right after the track header;
                // `edits` is empty when it needs none, and then nothing is added.
                if (!track.edits) kept += edits;
            }
            return kept;
        });
    });
    // Assigned only now because the rebuilding reads `movie` at the old offsets until its last
    // step.
    movie = result;
    return true;
}

}  // namespace XQVKQuickTimeAtoms
