// One OP-Atom MXF file holding one track, written with FFmpeg's "mxf_opatom" muxer: VC-3 pictures, one
// element per frame, or one channel of little-endian PCM at 48 kHz. All of the library's FFmpeg code is here.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace MediaProcessor::Detail {

struct OPAtomTrackFileSpec {
    QString path;
    bool picture = true;
    int64_t editRateNumerator = 25;
    int64_t editRateDenominator = 1;
    // Pictures.
    int32_t storedWidth = 0, storedHeight = 0, displayWidth = 0, displayHeight = 0;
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
};

class OPAtomTrackFile {
public:
    // Creates the file (which must not exist) and prepares the muxer; null with the reason in `error`.
    static std::unique_ptr<OPAtomTrackFile> create(const OPAtomTrackFileSpec& spec, QString* error);
    // An unfinished file is closed as it stands.
    ~OPAtomTrackFile();
    OPAtomTrackFile(const OPAtomTrackFile&) = delete;
    OPAtomTrackFile& operator=(const OPAtomTrackFile&) = delete;

    // Appends one element: a picture, or whole sound frames. False with the reason in `error`.
    bool write(const uint8_t* bytes, size_t size, QString* error);
    // Writes the file's index and footer and closes it. False with the reason in `error`.
    bool finish(QString* error);

    // "HH:MM:SS:FF" (";" before the frames for drop frame) of a frame count at a whole rate.
    static QString timecodeText(int32_t base, int64_t frameCounter, bool dropFrame);

    // Made by create() only: State is the file's own.
    struct State;
    explicit OPAtomTrackFile(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

}  // namespace MediaProcessor::Detail
