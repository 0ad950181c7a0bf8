// The recently used documents as this platform keeps them for the program: its own list in the user default
// "recentDocumentURLs", newest first, each URL once, at most ten.
#pragma once

#include <QList>
#include <QUrl>

#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"

namespace Platform {
class UserDefaults;
}

class XQVanoRecentDocumentsList : public XQVanoRecentDocuments {
public:
    static inline const QString defaultsKey = QStringLiteral("recentDocumentURLs");
    static constexpr int maximumCount = 10;

    // The standard user defaults unless given; the store outlives the list.
    explicit XQVanoRecentDocumentsList(Platform::UserDefaults* defaults = nullptr) : defaults_(defaults) {}

    void noteNewRecentDocumentURL(const QUrl& url) override;
    QList<QUrl> recentDocumentURLs() const;

private:
    Platform::UserDefaults& defaults() const;
    Platform::UserDefaults* defaults_;
};
