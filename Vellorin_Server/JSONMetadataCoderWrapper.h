// The core's way to the media kit's clip-metadata JSON: one description per converted clip (paths, format,
// duration, timecode, tracks and metadata), written by the kit's coder; plus the format name of a clip item
// and the readable aspect ratio of a frame size.
#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "PellixKit/Metadata/ClipItemDescription.h"
#include "Platform/Error.h"
#include "Vellorin_Server/BridgedConverter.h"

namespace Vellorin_Server {

// The description of one converter's source clip; with display names, metadata goes in under the lookup
// table's display names and raw-data items are left out.
PellixKit::ClipItemDescription clipDescriptionForSourceClip(const BridgedSourceClip& clip, const QUrl& destinationURL,
                                                            bool useDisplayNamesForKeys);

// Writes the descriptions as the clip-metadata JSON, atomically. A description that cannot be encoded is left
// out and named in the error while the others are written; when none can be, nothing is written. Returns
// true when every description was written.
bool writeClipDescriptions(const std::vector<PellixKit::ClipItemDescription>& descriptions, const QUrl& targetURL,
                           Platform::ErrorRef* error = nullptr);

}  // namespace Vellorin_Server

class JSONMetadataCoderWrapper {
public:
    JSONMetadataCoderWrapper() = delete;

    // Writes the clip-metadata JSON of every converter that has a source clip, in order (one object for one
    // clip, else an array). Returns false with the error set when the file was not written whole: the error
    // names the file and the reason, or the clip that could not be encoded.
    static bool writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        const std::vector<Vellorin_Server::BridgedConverter>& converters, const QUrl& targetURL,
        bool useDisplayNamesForKeys, Platform::ErrorRef* error = nullptr);
    static bool writeJSONforConvertersLegacyTargetURL(const std::vector<Vellorin_Server::BridgedConverter>& converters,
                                                      const QUrl& targetURL, Platform::ErrorRef* error = nullptr);

    // "MXF", "REDCODE", "Audio (WAV)", "MPEG-4", "MOV", ... by the item's class (subclasses match their
    // superclass), a sidecar or timeline item by its video or first source.
    static QString formatString(const XQVKClipItemPtr& clipItem);

    // "16:9", "12:5", "64:27 (21:9 consumer)", ... for the ratios of the table, compared exactly; otherwise
    // the shortest decimal that reads back as the ratio, followed by ":1" ("2.0:1", "nan:1").
    static QString humanReadableAspectRatio(const QSizeF& size);
};
