/*
 * Turns clip descriptions into JSON bytes and hands them to the platform's file writer. Encoding
 * finishes before the target is touched, so a clip that cannot be encoded leaves the file as it
 * was. Platform errors are rethrown as the kit's own types.
 */
#include "PellixKit/Metadata/JSONMetadataCoder.h"

#include "Platform/FileOutput.h"

namespace PellixKit {

// The base class is initialised first, so the message reads both strings before they are moved
// into the members.
ClipMetadataEncodingError::ClipMetadataEncodingError(QString clipName, QString reason)
    : std::runtime_error(
          QStringLiteral("The metadata of clip “%1” cannot be written: %2").arg(clipName, reason).toStdString()),
      clipName_(std::move(clipName)),
      reason_(std::move(reason)) {}

QByteArray JSONMetadataCoder::encodeClipDescriptions(const std::vector<ClipItemDescription>& descriptions) {
    Platform::JSONValue::Array encoded;
    encoded.reserve(descriptions.size());
    for (const ClipItemDescription& description : descriptions) {
        ClipItemDescription copy = description;
        for (auto it = copy.metaData.begin(); it != copy.metaData.end();) {
            // erase returns the iterator after the removed entry, so the loop must not advance
            // again in that case.
            it = it.value().kind() == MetadataValue::Kind::empty ? copy.metaData.erase(it) : std::next(it);
        }
        Platform::JSONValue json = copy.toJSON();
        // Encode each description on its own first, so a failure can name the clip it belongs to.
        try {
            // The result is discarded; this call only tests whether the clip encodes.
            Platform::encodePrettyJSON(json);
        } catch (const Platform::JSONEncodingError& error) {
            throw ClipMetadataEncodingError(description.clipName, QString::fromUtf8(error.what()));
        }
        encoded.push_back(std::move(json));
    }
    // No descriptions at all takes the array path below and gives an empty array.
    if (encoded.size() == 1) return Platform::encodePrettyJSON(encoded.front());
    return Platform::encodePrettyJSON(Platform::JSONValue(std::move(encoded)));
}

void JSONMetadataCoder::writeJSONforClipDescriptions(const std::vector<ClipItemDescription>& descriptions,
                                                     const QUrl& targetURL) {
    const QByteArray bytes = encodeClipDescriptions(descriptions);
    try {
        Platform::writeFileOutput(targetURL, bytes);
    } catch (const Platform::FileOutputError& failure) {
        throw FileError(failure.error());
    }
}

}  // namespace PellixKit
