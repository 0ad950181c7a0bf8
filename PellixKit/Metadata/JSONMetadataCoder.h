// Writes clip descriptions as the clip-metadata JSON file: one object for exactly one description,
// otherwise an array in the order given, in the platform encoder's pretty form.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <stdexcept>
#include <vector>

#include "PellixKit/Metadata/ClipItemDescription.h"
#include "PellixKit/Metadata/FileError.h"

namespace PellixKit {

// A description that cannot be written as JSON: a non-finite number in a Time or FrameRate. Names the clip
// so the caller can say which one; nothing has been written.
class ClipMetadataEncodingError : public std::runtime_error {
public:
    ClipMetadataEncodingError(QString clipName, QString reason);

    const QString& clipName() const { return clipName_; }
    const QString& reason() const { return reason_; }

private:
    QString clipName_;
    QString reason_;
};

class JSONMetadataCoder {
public:
    // The file's bytes. Metadata entries of the empty kind are dropped from copies; the caller's
    // descriptions are not changed. Throws ClipMetadataEncodingError naming the first clip that cannot be
    // encoded.
    static QByteArray encodeClipDescriptions(const std::vector<ClipItemDescription>& descriptions);

    // Encodes, then writes through Platform::writeFileOutput: a regular file at targetURL is replaced
    // atomically (the whole new file, or the old one untouched), a pipe or device is written in place.
    // Creates no folders. Throws ClipMetadataEncodingError, or FileError naming the file and the system's
    // reason (a missing folder, a refused permission, a full disk, a URL that is not a local file). Prints
    // nothing: what the user sees is the caller's decision.
    static void writeJSONforClipDescriptions(const std::vector<ClipItemDescription>& descriptions,
                                             const QUrl& targetURL);
};

}  // namespace PellixKit
