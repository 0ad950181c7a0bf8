// The header metadata of a finished OP-Atom file, rewritten so that the file is one track of its clip: FFmpeg's
// muxer writes each file as a clip of its own (its own material package with only the file's track, random
// package identifiers, its own version in the identification). The rewrite gives every file of a clip the one
// material package of the clip, listing every track, with each track's file package identified as the asset
// description says. The header metadata keeps its place and size in the file, so no offset of the file moves:
// the room the added tracks take was reserved when the file was made (see reservedHeaderBytes).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace MediaProcessor::Detail {

using UMIDBytes = std::array<uint8_t, 32>;

struct OPAtomClipTrack {
    bool picture = true;
    // 1 for the first track of its kind, 2 for the next: the track number the material package shows.
    int number = 1;
    UMIDBytes filePackage{};
    // The edit rate and length of the track in its file (sound is counted in samples, as FFmpeg counts it).
    int32_t editRateNumerator = 25;
    int32_t editRateDenominator = 1;
    int64_t duration = 0;
};

struct OPAtomClipIdentity {
    UMIDBytes materialPackage{};
    UMIDBytes tapePackage{};
    // This file's package: the file package of one of the tracks.
    UMIDBytes filePackage{};
    // Every track of the clip, in the order of the asset description.
    std::vector<OPAtomClipTrack> tracks;
    // The identification's product version (major, minor, tertiary, patch, release) and product identifier.
    std::array<uint16_t, 5> productVersion{};
    std::array<uint8_t, 16> productUID{};
    bool hasProductUID = false;
};

// The room that the material package's tracks of a clip with `trackCount` tracks take beyond what FFmpeg
// writes for one track, with a margin: to be reserved in the header metadata before FFmpeg writes it.
int reservedHeaderBytes(int trackCount);

// Rewrites the header metadata of the finished OP-Atom file at the path, in place. False with the reason when
// the file does not have the layout FFmpeg's OP-Atom muxer gives, or the new metadata does not fit.
bool rewriteOPAtomHeaderMetadata(const QString& path, const OPAtomClipIdentity& identity, QString* error);

}  // namespace MediaProcessor::Detail
