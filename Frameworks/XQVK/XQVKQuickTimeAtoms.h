// Reading and changing the movie atom ('moov') of a finished QuickTime or MPEG-4 file, for what FFmpeg's muxer
// leaves out of it: the field order of DNx and H.264 pictures, HDR10 mastering metadata, the clean aperture of a
// picture coded one pixel larger, the edit of a timecode track whose pictures start late, and edits that show only
// part of a track's samples; and reading the start of a timecode track whose flags FFmpeg's reader refuses. Private
// to the kit's movie reader and writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace XQVKQuickTimeAtoms {

// Big-endian numbers of `count` bytes at `at`.
uint64_t readBig(const QByteArray& bytes, qsizetype at, int count);
void writeBig(QByteArray& bytes, qsizetype at, int count, uint64_t value);

struct Atom {
    qsizetype offset = 0;  // of its header, within the buffer it was found in
    qsizetype header = 8;  // 16 when the size is 64 bits
    qsizetype size = 0;
    QByteArray type;
    qsizetype body() const { return offset + header; }
    qsizetype end() const { return offset + size; }
};

// The atoms between `from` and `to` of a buffer; nothing when they do not fit it exactly (a zero size ends the
// list, as the padding after an Avid sample description does).
std::optional<std::vector<Atom>> atomsIn(const QByteArray& bytes, qsizetype from, qsizetype to);
// The atoms inside an atom.
std::optional<std::vector<Atom>> childrenOf(const QByteArray& bytes, const Atom& parent);
const Atom* child(const std::vector<Atom>& atoms, const char* type);
// Adds `by` to the size the atom's header gives.
void growAtom(QByteArray& bytes, const Atom& atom, qsizetype by);
// The atom that fills the bytes (a movie atom read back); nothing when its header does not say their size.
std::optional<Atom> wholeAtom(const QByteArray& bytes);

// Hands the movie atom of the finished file (its header at offset 0 of the bytes) to `edit`, which may change and
// lengthen it (reporting why it cannot with false), and writes it back where it was: as the file's last atom, or
// in the room FFmpeg kept for it at the start, the 'free' atom after it giving up what it grew by. False with the
// reason when the file is not laid out either way or cannot be read or written.
bool editMovieAtom(int descriptor, const std::function<bool(QByteArray& movie, QString* reason)>& edit,
                   QString* reason);

// The picture track's description as the finished file is to give it: atoms (each whole, header included) for the
// end of the first video track's sample description, and the width and height its track header is to show (0 when
// the header is to stay as it is).
struct PictureDescription {
    std::vector<QByteArray> atoms;
    int trackWidth = 0;
    int trackHeight = 0;
};

// An atom of that type holding the body.
QByteArray atomOf(const char* type, const QByteArray& body);

// Gives the first video track of a movie atom what the description holds: each atom whose type its sample
// description does not hold yet, and the track header's size. False with the reason when the atom cannot be
// read or has no video track.
bool describePictures(QByteArray& movie, const PictureDescription& description, QString* reason);

// The start of a file's first timecode track as its 'tmcd' sample description and first sample state it.
struct TimecodeStart {
    int64_t frame = 0;        // the first sample's frame number
    int framesPerSecond = 0;  // the frames the timecode counts each second (24 at 23.976)
    int32_t timeScale = 0;    // a frame lasts frameDuration / timeScale seconds
    int32_t frameDuration = 0;
    bool dropFrame = false;
};

// Reads the start of the first timecode track of a QuickTime or MPEG-4 file, opened without blocking; nothing
// when the file has none or it cannot be read (a counter rather than a timecode counts as none).
std::optional<TimecodeStart> readTimecodeStart(const QString& path);

// Gives the timecode tracks of a movie atom the edit of its first picture track, so that a timecode track counts
// from the first picture shown and not from the start of a movie whose pictures begin later (sound before them):
// an empty edit as long as the picture track's, then its media from the start, as long as the picture track's
// media edit. Nothing changes when the picture track starts with no empty edit, nor for a timecode track whose edit
// list is other than the one edit of its whole media FFmpeg writes. False with the reason when the atom cannot be
// read.
bool giveTimecodeThePicturesEdit(QByteArray& movie, QString* reason);

// The part of a track's media a movie shows, every time in units of `timeScale` a second: `duration` of it from
// `mediaStart` (a presentation time counted from the decoding time of the track's first sample, where its media
// starts), `start` after the movie's start.
struct ShownStretch {
    size_t track = 0;    // the track's place among the movie's tracks
    QByteArray handler;  // its media handler's subtype ('vide', 'soun'), which it must have
    int32_t timeScale = 0;
    int64_t start = 0;
    int64_t mediaStart = 0;
    int64_t duration = 0;
};

// Gives each track named an edit list that shows its stretch and nothing else (an empty edit, then its media), and
// the track the duration that follows. Timecode tracks take the first picture track's edits, their media counted
// from its start, and its duration; the movie takes its longest track's. A movie time scale too coarse to tell the
// stretches to within a unit of their own (FFmpeg writes thousandths of a second, more than 40 samples) becomes the
// finest of theirs first, the durations and edits of every track rescaled with it, where they still fit their
// atoms. False with the reason when the atom cannot be read or a track named is missing.
bool showStretches(QByteArray& movie, const std::vector<ShownStretch>& stretches, QString* reason);

}  // namespace XQVKQuickTimeAtoms
