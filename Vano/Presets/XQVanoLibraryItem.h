// One optional feature of a batch as the feature library shows it: identifier, title, description, icon and
// whether it is switched on. Items are shared, never duplicated: a copy is the item itself.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class XQVanoLibraryItem;
using XQVanoLibraryItemPtr = std::shared_ptr<XQVanoLibraryItem>;

class XQVanoLibraryItem : public std::enable_shared_from_this<XQVanoLibraryItem> {
    struct Token {};

public:
    // A disabled item titled "Name" with the standard action icon; made through create() so copies can share it.
    explicit XQVanoLibraryItem(Token) {}
    XQVanoLibraryItem(const XQVanoLibraryItem&) = delete;
    XQVanoLibraryItem& operator=(const XQVanoLibraryItem&) = delete;
    static XQVanoLibraryItemPtr create();

    // The nine features, in the library's order; each call makes a new, disabled item.
    static XQVanoLibraryItemPtr overlaysLibraryItem();
    static XQVanoLibraryItemPtr lutLibraryItem();
    static XQVanoLibraryItemPtr retimingLibraryItem();
    static XQVanoLibraryItemPtr scalingLibraryItem();
    static XQVanoLibraryItemPtr targetBitratesLibraryItem();
    static XQVanoLibraryItemPtr stripEmptyAudioLibraryItem();
    static XQVanoLibraryItemPtr colorConversionLibraryItem();
    static XQVanoLibraryItemPtr timecodeOverwriteLibraryItem();
    static XQVanoLibraryItemPtr mirrorSourceLibraryItem();

    // The receiver itself.
    XQVanoLibraryItemPtr copyWithZone() { return shared_from_this(); }

    // The object values may be read and set from any thread.
    QString itemID() const;
    void setItemID(const QString& value);
    QString itemName() const;
    void setItemName(const QString& value);
    QString itemDescription() const;
    void setItemDescription(const QString& value);
    QImage iconImage() const;
    void setIconImage(const QImage& value);
    bool enabled() const { return enabled_; }
    void setEnabled(bool value) { enabled_ = value; }

private:
    // The application's image of that name ("images/<name>.png" among its resources); a null image without one.
    static QImage imageNamed(const QString& name);
    static XQVanoLibraryItemPtr feature(const QString& itemID, const QString& name, const QString& description,
                                        const QString& iconName);

    mutable std::mutex mutex_;
    QString itemID_;
    QString itemName_ = QStringLiteral("Name");
    QString itemDescription_ = QStringLiteral("This item adds no functionality to the batch");
    QImage iconImage_;
    std::atomic<bool> enabled_{false};
};
