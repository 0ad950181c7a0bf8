// Feeds arbitrary bytes to the OP-Atom library's reader of media asset descriptions. A finding is a crash, a
// sanitizer report, a hang, an exception leaving the reader, a refusal without a reason, or a description it
// accepts that an OP-Atom file cannot hold.
#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "Frameworks/MediaProcessor/MediaAssetDescription.h"

using namespace MediaProcessor::Detail;

namespace {

bool writable(const AssetTrack& track) {
    if (track.number < 1 || track.editRateNumerator <= 0 || track.editRateDenominator <= 0) return false;
    if (track.kind == AssetTrack::Kind::sound)
        return track.sampleRate == 48000 && (track.quantizationBits == 16 || track.quantizationBits == 24);
    for (int32_t size : {track.storedWidth, track.storedHeight, track.displayWidth, track.displayHeight}) {
        if (size <= 0 || size > 65535) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<AssetDescription> description = parseAssetDescription(document, &error);
    if (!description) {
        if (error.isEmpty()) std::abort();
        return 0;
    }
    if (description->tracks.empty() || description->startTimecode.frameCounter < 0) std::abort();
    QSet<QString> mobIDs;
    for (const AssetTrack& track : description->tracks) {
        if (!writable(track)) std::abort();
        mobIDs.insert(track.fileMobID.toLower());
    }
    if (mobIDs.size() != qsizetype(description->tracks.size())) std::abort();
    return 0;
}
