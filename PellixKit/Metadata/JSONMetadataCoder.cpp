#include "PellixKit/Metadata/JSONMetadataCoder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace PellixKit {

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
            it = it.value().kind() == MetadataValue::Kind::empty ? copy.metaData.erase(it) : std::next(it);
        }
        Platform::JSONValue json = copy.toJSON();
        // Encode each description on its own first, so a failure can name the clip it belongs to.
        try {
            Platform::encodePrettyJSON(json);
        } catch (const Platform::JSONEncodingError& error) {
            throw ClipMetadataEncodingError(description.clipName, QString::fromUtf8(error.what()));
        }
        encoded.push_back(std::move(json));
    }
    if (encoded.size() == 1) return Platform::encodePrettyJSON(encoded.front());
    return Platform::encodePrettyJSON(Platform::JSONValue(std::move(encoded)));
}

namespace {

FileError writeError(const QString& path, qint64 code, const QString& description, const QString& reason = {}) {
    QVariantMap userInfo{{Platform::NSFilePathErrorKey, path}};
    if (!reason.isEmpty()) userInfo.insert(Platform::NSLocalizedFailureReasonErrorKey, reason);
    return FileError(Platform::Error(QStringLiteral("NSCocoaErrorDomain"), code, description, userInfo));
}

}  // namespace

void JSONMetadataCoder::writeJSONforClipDescriptions(const std::vector<ClipItemDescription>& descriptions,
                                                     const QUrl& targetURL) {
    const QByteArray bytes = encodeClipDescriptions(descriptions);

    const QString path = targetURL.toLocalFile();
    if (!targetURL.isLocalFile() || path.isEmpty()) {
        throw writeError(targetURL.toString(), FileError::writeUnsupportedScheme,
                         QStringLiteral("The file couldn’t be saved because the URL “%1” is not a local file.")
                             .arg(targetURL.toString()));
    }
    const QFileInfo target(path);
    const QString name = target.fileName();
    const QString folder = target.dir().dirName();
    if (!target.dir().exists()) {
        throw writeError(
            path, FileError::noSuchFile,
            QStringLiteral("The file “%1” couldn’t be saved because the folder “%2” doesn’t exist.").arg(name, folder));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const bool denied = file.error() == QFileDevice::PermissionsError || file.error() == QFileDevice::OpenError;
        throw writeError(path, denied ? FileError::writeNoPermission : FileError::writeUnknown,
                         denied
                             ? QStringLiteral("You don’t have permission to save the file “%1” in the folder “%2”.")
                                   .arg(name, folder)
                             : QStringLiteral("The file “%1” couldn’t be saved in the folder “%2”.").arg(name, folder),
                         file.errorString());
    }
    // A short write (full disk) or a failed rename leaves the old file in place; QSaveFile removes its
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw writeError(path, FileError::writeUnknown,
                         QStringLiteral("The file “%1” couldn’t be saved in the folder “%2”.").arg(name, folder),
                         file.errorString());
    }
}

}  // namespace PellixKit
