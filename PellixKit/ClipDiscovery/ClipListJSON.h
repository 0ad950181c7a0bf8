// The clip-list JSON: per clip its name, format label and every file that belongs to it, each tagged with the
// kind of media it holds. One clip is written as an object, any other count as an array.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <stdexcept>
#include <vector>

#include "Platform/JSONEncoder.h"

namespace PellixKit {

class ClipItem;

// One file of a clip.
struct Asset {
    enum class AssetType { audio, video, imageSeqFrame, av, metadata };

    QString path;  // file-system path; empty when the URL has none
    AssetType type;

    bool operator==(const Asset&) const = default;
};

// The stored text of an asset type equals its case name.
QString assetTypeText(Asset::AssetType type);

// A record that cannot be read back from its JSON form.
class ClipListDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One clip of the file.
struct ClipJSONFormat {
    QString clipName;
    QString format;
    std::vector<Asset> clipAssets;

    static ClipJSONFormat fromClipItem(const ClipItem& clip);
    Platform::JSONValue toJSON() const;
    // Members with other names are ignored; a missing member, a value of the wrong kind or an unknown asset
    // type throws ClipListDecodingError.
    static ClipJSONFormat fromJSON(const QJsonValue& value);
};

class JSONClipPreparseCoder {
public:
    // Writes the clip list for the clips, in the given order. The file is replaced as a whole or not at all.
    // Throws Platform::JSONEncodingError when encoding fails (nothing is written) and FileSystemError when the
    // file cannot be written (missing folder, no permission, full disk).
    static void writeJSONforClips(const std::vector<ClipItem>& clips, const QUrl& targetURL);
};

}  // namespace PellixKit
