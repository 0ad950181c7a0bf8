// The library's reading of a MediaAssetDescription document: the material's name, its start timecode and the
// tracks to write, checked against what an OP-Atom MXF file can hold.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace MediaProcessor::Detail {

struct AssetTrack {
    enum class Kind { picture, sound };
    Kind kind = Kind::picture;
    // 1 for the first track of its kind, 2 for the next, ...
    int number = 0;
    int64_t editRateNumerator = 0;
    int64_t editRateDenominator = 1;
    QString fileMobID;
    // Pictures: the VC-3 compression ID the document names (0 when it names none) and the sizes.
    int32_t compressionID = 0;
    int32_t storedWidth = 0, storedHeight = 0, displayWidth = 0, displayHeight = 0;
    // Sound: always one channel of linear PCM.
    int32_t sampleRate = 0;
    int32_t quantizationBits = 0;

    // "Picture track 1", "Sound track 2".
    QString label() const;
};

struct AssetStartTimecode {
    int32_t roundedTimecodeBase = 0;  // 0: no start timecode
    int64_t frameCounter = 0;
    bool dropFrame = false;
};

struct AssetDescription {
    QString materialName;
    AssetStartTimecode startTimecode;
    std::vector<AssetTrack> tracks;
};

// The description in the document, or none with the reason in `error` when the document is malformed or
// describes material the library cannot write.
std::optional<AssetDescription> parseAssetDescription(const QByteArray& document, QString* error);

}  // namespace MediaProcessor::Detail
