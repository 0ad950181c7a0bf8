// One OP-Atom MXF file holding one track, written with FFmpeg's "mxf_opatom" muxer: VC-3 pictures, one
// element per frame, or one channel of little-endian PCM at 48 kHz. All of the library's FFmpeg code is here.
//
// Pictures go to the file as they come; the file's header waits for the first one, whose header says the
// pixels (subsampling and depth) the picture descriptor states, beside the colour the caller describes. Sound waits in
// a scratch file beside the file until finish(), which writes it cut or filled with silence to the length of the clip's
// pictures. Once FFmpeg has finished the file its header metadata is rewritten to make it one track of its clip.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "Frameworks/MediaProcessor/MediaProcessor.h"
#include "Frameworks/MediaProcessor/OPAtomHeaderMetadata.h"

namespace MediaProcessor::Detail {

struct OPAtomTrackFileSpec {
    QString path;
    bool picture = true;
    int64_t editRateNumerator = 25;
    int64_t editRateDenominator = 1;
    // Pictures.
    int32_t storedWidth = 0, storedHeight = 0, displayWidth = 0, displayHeight = 0;
    PictureDescription pictures;
    // Sound: 16 or 24.
    int32_t quantizationBits = 24;
    // The start timecode: frames counted at `timecodeBase` per second (0: none), drop-frame or not.
    int32_t timecodeBase = 0;
    int64_t timecodeFrameCounter = 0;
    bool timecodeDropFrame = false;
    // Names written into the file: the material package, the tape (reel) and the identification.
    QString materialName;
    QString tapeName;
    QString companyName;
    QString productName;
    QString productVersion;
    // When the clip was made, as ISO 8601 text in UTC: the dates of the packages and the identification.
    QString creationTime;
    // Room kept in the header metadata for the rewrite (reservedHeaderBytes of the clip's track count).
    int reservedHeaderBytes = 0;
};

class OPAtomTrackFile {
public:
    // Creates the file (which must not exist) and prepares the muxer; null with the reason in `error`.
    static std::unique_ptr<OPAtomTrackFile> create(const OPAtomTrackFileSpec& spec, QString* error);
    // An unfinished file is closed as it stands, and a scratch file removed.
    ~OPAtomTrackFile();
    OPAtomTrackFile(const OPAtomTrackFile&) = delete;
    OPAtomTrackFile& operator=(const OPAtomTrackFile&) = delete;

    // Appends one element: a picture, or whole sound frames. False with the reason in `error`.
    bool write(const uint8_t* bytes, size_t size, QString* error);
    // Pictures written so far.
    int64_t pictureCount() const;
    // Writes the file's index and footer and closes it; sound is first made `pictureUnits` edit units long
    // (cut, or filled with silence). Then the header metadata is rewritten for the clip (its filePackage and
    // every track's length set by the caller), and interlaced pictures described as fields. False with the reason
    // in `error`.
    bool finish(std::optional<int64_t> pictureUnits, const OPAtomClipIdentity& clip, QString* error);
    // The length the file's track has in its own edit units once made `pictureUnits` long: pictures count
    // frames, sound counts samples.
    static int64_t trackDuration(bool picture, int64_t pictureUnits, int64_t editRateNumerator,
                                 int64_t editRateDenominator);

    // "HH:MM:SS:FF" (";" before the frames for drop frame) of a frame count at a whole rate.
    static QString timecodeText(int32_t base, int64_t frameCounter, bool dropFrame);

    // Made by create() only: State is the file's own.
    struct State;
    explicit OPAtomTrackFile(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

}  // namespace MediaProcessor::Detail
