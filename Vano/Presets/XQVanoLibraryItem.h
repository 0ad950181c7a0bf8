// One optional feature of a batch as the feature library shows it: identifier, title, description, icon and
// whether it is switched on, which notifies (the library's list follows it). Items are shared, never
// duplicated: a copy is the item itself.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class XQVanoLibraryItem;
using XQVanoLibraryItemPtr = std::shared_ptr<XQVanoLibraryItem>;

class XQVanoLibraryItem : public QObject, public std::enable_shared_from_this<XQVanoLibraryItem> {
    Q_OBJECT
    Q_PROPERTY(QString itemID READ itemID WRITE setItemID)
    Q_PROPERTY(QString itemName READ itemName WRITE setItemName)
    Q_PROPERTY(QString itemDescription READ itemDescription WRITE setItemDescription)
    Q_PROPERTY(QImage iconImage READ iconImage WRITE setIconImage)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

    struct Token {};

public:
    // A disabled item titled "Name" with the standard action icon; made through create() so copies can share it.
    explicit XQVanoLibraryItem(Token) {}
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
    // Notifies a change on the thread that made it.
    void setEnabled(bool value);

    // The application's image of that name ("images/<name>.png" among its resources); a null image without one.
    // Every view that shows a named image finds it here.
    static QImage imageNamed(const QString& name);

signals:
    void enabledChanged(bool enabled);

private:
    static XQVanoLibraryItemPtr feature(const QString& itemID, const QString& name, const QString& description,
                                        const QString& iconName);

    mutable std::mutex mutex_;
    QString itemID_;
    QString itemName_ = QStringLiteral("Name");
    QString itemDescription_ = QStringLiteral("This item adds no functionality to the batch");
    QImage iconImage_;
    std::atomic<bool> enabled_{false};
};
