#include "Vano/MainWindow/Core/XQVanoClipCollectionDrops.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <algorithm>

#include "Platform/FileURL.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace XQVanoClipCollectionDrops {

bool acceptedURL(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QString path = url.toLocalFile();
    const QString extension = QFileInfo(path).suffix().toLower();
    if (!extension.isEmpty() && JSONClipPreparseCoderWrapper::supportedFileTypes().contains(extension)) return true;
    // A path that is gone answers no, as does anything that is not a folder; nothing is opened (a FIFO among
    // the files must not block the drag).
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QList<QUrl> droppedURLs(const QMimeData& data) {
    QList<QUrl> urls;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) urls << Platform::fileURLWithPath(url.toLocalFile());
    return urls;
}

bool offersCopy(const QList<QUrl>& urls) { return std::any_of(urls.begin(), urls.end(), acceptedURL); }

}  // namespace XQVanoClipCollectionDrops
