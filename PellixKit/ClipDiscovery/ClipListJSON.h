// The clip-list JSON: per clip its name, format label and every file that belongs to it, each tagged with the
// kind of media it holds. One clip is written as an object, any other count as an array.
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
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
    // Writes the clip list for the clips, in the given order, through Platform::writeFileOutput: a regular file
    // is replaced as a whole or not at all, a pipe or device is written in place. The clips' own files and the
    // protected paths (the sources the list was made from) are never written over. Throws
    // Platform::JSONEncodingError when encoding fails and Platform::FileOutputError when the file cannot be
    // written (a protected target, missing folder, no permission, full disk); nothing is written in either case.
    static void writeJSONforClips(const std::vector<ClipItem>& clips, const QUrl& targetURL,
                                  const QStringList& protectedPaths = {});
};

}  // namespace PellixKit
