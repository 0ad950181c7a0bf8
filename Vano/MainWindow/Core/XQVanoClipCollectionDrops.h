// What a drag of files over a clip collection offers and hands over. A drag is offered the copy operation when
// one of its files has an extension discovery understands (in any case) or is a folder; a drop hands over every
// file it carries, accepted or not, since discovery decides what becomes a clip (a sidecar needs its movie's
// neighbours).
#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace XQVanoClipCollectionDrops {

// A supported extension, else a folder that exists. The supported types are asked for on every test.
bool acceptedURL(const QUrl& url);
// The local files of the drag's "text/uri-list", each as a file URL (a folder's ending in "/"), in order.
QList<QUrl> droppedURLs(const QMimeData& data);
// Whether the drag is offered the copy operation: one of its URLs is accepted.
bool offersCopy(const QList<QUrl>& urls);

}  // namespace XQVanoClipCollectionDrops
