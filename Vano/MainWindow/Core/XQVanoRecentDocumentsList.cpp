/*
 * Keeps the list only in the user defaults, as URL strings: each call reads it afresh, so no
 * cached copy can go stale.
 */
#include "Vano/MainWindow/Core/XQVanoRecentDocumentsList.h"

#include <QStringList>

#include "Platform/UserDefaults.h"

Platform::UserDefaults& XQVanoRecentDocumentsList::defaults() const {
    return defaults_ ? *defaults_ : Platform::UserDefaults::standard();
}

QList<QUrl> XQVanoRecentDocumentsList::recentDocumentURLs() const {
    QList<QUrl> urls;
    for (const QVariant& entry : defaults().arrayForKey(defaultsKey)) {
        const QUrl url(entry.toString());
        if (url.isValid() && !url.isEmpty() && !urls.contains(url)) urls << url;
    }
    return urls;
}

void XQVanoRecentDocumentsList::noteNewRecentDocumentURL(const QUrl& url) {
    if (!url.isValid() || url.isEmpty()) return;
    QList<QUrl> urls = recentDocumentURLs();
    // Removed before it is prepended, so a known URL moves to the front; with ten stored, a new
    // one makes eleven and the oldest is cut.
    urls.removeAll(url);
    urls.prepend(url);
    QVariantList stored;
    for (const QUrl& kept : urls.mid(0, maximumCount)) stored << kept.toString();
    defaults().setObject(stored, defaultsKey);
}
