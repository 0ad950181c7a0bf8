// The kit's metadata model. A container holds one collection per common key (the name under which
// equivalent keys of different key spaces meet, such as "reel" or "timecode"); a collection holds the
// items, one per key and key space, each with a typed value. A collection whose items disagree is in
// conflict until an override key picks the winner. Every object guards its own state, so a model may be
// read on one thread while another changes it; observers are called on the changing thread, with no lock
// of the model held.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QXmlStreamWriter;
class XQMetadataCollectionItem;
class XQMetadataContainer;

// The kind of value an item holds.
enum class XQMetadataItemType { string, number, date, timecode, data, gps, boolean, enumeration };

// A GPS position in degrees (the value of a GPS item).
struct XQMetadataGPSCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const XQMetadataGPSCoordinate&) const = default;
};
Q_DECLARE_METATYPE(XQMetadataGPSCoordinate)

class XQMetadataItem : public std::enable_shared_from_this<XQMetadataItem> {
public:
    virtual ~XQMetadataItem();

    // metadataItemForKey: a new item for a common key, of the kind the key table gives that key (a string
    // item for keys it does not know); its key and key space are set afterwards.
    static std::shared_ptr<XQMetadataItem> metadataItemForKey(const QString& commonKey);

    QString key() const;
    void setKey(const QString& key);
    QString keySpace() const;
    void setKeySpace(const QString& keySpace);
    // The common key given at creation, else the key table's common key for the key, else the key itself.
    QString commonKey() const;
    void setCommonKey(const QString& commonKey);

    // The value: QString, a number (double or qint64), QDateTime, XQVKTimeCodeDescriptionPtr, QByteArray,
    // XQMetadataGPSCoordinate, bool or an integer code, by type(). An invalid QVariant means no value.
    QVariant metadataValue() const;
    void setMetadataValue(const QVariant& value);
    bool hasValue() const;
    // The value as text: numbers without needless decimals, dates as "yyyy-MM-dd HH:mm:ss" (local time),
    // timecodes as their text, booleans "true"/"false", positions "lat, lon" with six decimals, data in
    // Base64; the null text when there is no value.
    virtual QString valueAsString() const;

    bool isEditable() const;
    void setEditable(bool editable);

    virtual XQMetadataItemType type() const = 0;
    bool isStringType() const { return type() == XQMetadataItemType::string; }
    bool isNumberType() const { return type() == XQMetadataItemType::number; }
    bool isDateTimeType() const { return type() == XQMetadataItemType::date; }
    bool isTimecodeType() const { return type() == XQMetadataItemType::timecode; }
    bool isDataType() const { return type() == XQMetadataItemType::data; }
    bool isGPSType() const { return type() == XQMetadataItemType::gps; }
    bool isBooleanType() const { return type() == XQMetadataItemType::boolean; }
    bool isEnumType() const { return type() == XQMetadataItemType::enumeration; }

    // The collection the item was last filed in; null when it is in none.
    std::shared_ptr<XQMetadataCollectionItem> parentCollection() const;

    // A new item with the same key, key space, common key, value and editability, in no collection.
    virtual std::shared_ptr<XQMetadataItem> copy() const = 0;

protected:
    XQMetadataItem(const QString& key, const QString& keySpace, const QVariant& value);
    void copyValuesTo(XQMetadataItem& target) const;
    static QString textOf(const QVariant& value);

private:
    friend class XQMetadataCollectionItem;
    void setParentCollection(const std::shared_ptr<XQMetadataCollectionItem>& collection);

    mutable std::mutex mutex_;
    QString key_;
    QString keySpace_;
    QString commonKey_;
    QVariant value_;
    bool editable_ = true;
    std::weak_ptr<XQMetadataCollectionItem> parent_;
};

using XQMetadataItemPtr = std::shared_ptr<XQMetadataItem>;

#define XQMETADATA_ITEM_KIND(Class, Kind)                                                                  \
public:                                                                                                    \
    Class(const QString& key = QString(), const QString& keySpace = QString(), const QVariant& value = {}) \
        : XQMetadataItem(key, keySpace, value) {}                                                          \
    XQMetadataItemType type() const override { return XQMetadataItemType::Kind; }                          \
    std::shared_ptr<XQMetadataItem> copy() const override {                                                \
        auto item = std::make_shared<Class>();                                                             \
        copyValuesTo(*item);                                                                               \
        return item;                                                                                       \
    }                                                                                                      \
                                                                                                           \
private:

class XQMetadataItemString : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemString, string)
};
class XQMetadataItemNumber : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemNumber, number)
};
class XQMetadataItemDate : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemDate, date)
};
class XQMetadataItemTimecode : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemTimecode, timecode)
};
class XQMetadataItemData : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemData, data)
};
class XQMetadataItemGPS : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemGPS, gps)
};
class XQMetadataItemBoolean : public XQMetadataItem {
    XQMETADATA_ITEM_KIND(XQMetadataItemBoolean, boolean)
};

// An item whose value is an integer code with a display text per code.
class XQMetadataItemEnum : public XQMetadataItem {
public:
    XQMetadataItemEnum(const QString& key = QString(), const QString& keySpace = QString(), const QVariant& value = {})
        : XQMetadataItem(key, keySpace, value) {}
    XQMetadataItemType type() const override { return XQMetadataItemType::enumeration; }
    std::shared_ptr<XQMetadataItem> copy() const override;

    QMap<qint64, QString> enumStringLookup() const;
    void setEnumStringLookup(const QMap<qint64, QString>& lookup);
    // The code's display text, else the code as a number.
    QString valueAsString() const override;

private:
    mutable std::mutex lookupMutex_;
    QMap<qint64, QString> lookup_;
};

class XQMetadataCollectionItem : public std::enable_shared_from_this<XQMetadataCollectionItem> {
public:
    explicit XQMetadataCollectionItem(const QString& commonKey);

    QString commonKey() const { return commonKey_; }

    std::vector<XQMetadataItemPtr> metadataItems() const;
    void insertObjectInMetadataItemsAtIndex(const XQMetadataItemPtr& item, size_t index);
    void removeObjectFromMetadataItemsAtIndex(size_t index);
    void addItem(const XQMetadataItemPtr& item);
    // Removes every item of that key (case ignored).
    void clearKey(const QString& key);

    // Keys of the items that carry a value, in order.
    QStringList availableKeys() const;
    // The first item that carries a value, else the first item; null when empty.
    XQMetadataItemPtr firstObjectInCollection() const;
    // The first item of that key (case ignored).
    XQMetadataItemPtr itemForKey(const QString& key) const;
    // Items that carry a value disagree.
    bool inConflict() const;

    // The key of the item the user chose to win a conflict; nullopt for no choice.
    std::optional<QString> overrideKey() const;
    void setOverrideKey(const std::optional<QString>& key);
    bool isConflictResolved() const;

    bool hidden() const;
    void setHidden(bool hidden);

    // The item shown for the collection: the override's item when one is chosen, else the first item with
    // a value. With a key space, only items of that key space count (the override only when it is one).
    XQMetadataItemPtr bestItem(const QString& keySpace = QString()) const;
    QVariant metadataValue() const;

    // <collection commonKey="..."><item key="..." keySpace="..." type="...">text</item>...</collection>
    void writeXML(QXmlStreamWriter& writer) const;

    std::shared_ptr<XQMetadataCollectionItem> copy() const;

private:
    friend class XQMetadataContainer;
    friend class XQMetadataItem;
    void setContainer(const std::shared_ptr<XQMetadataContainer>& container);
    void changed() const;

    const QString commonKey_;
    mutable std::mutex mutex_;
    std::vector<XQMetadataItemPtr> items_;
    std::optional<QString> overrideKey_;
    bool hidden_ = false;
    std::weak_ptr<XQMetadataContainer> container_;
};

using XQMetadataCollectionItemPtr = std::shared_ptr<XQMetadataCollectionItem>;

// Told when a watched common key of a container changes (an item added, removed or changed, an override
// chosen). Held weakly: unregister before the delegate goes away.
class XQMetadataContainerDelegate {
public:
    virtual ~XQMetadataContainerDelegate() = default;
    virtual void containerHasMutatedKey(XQMetadataContainer* container, const QString& commonKey) = 0;
};

class XQMetadataContainer : public std::enable_shared_from_this<XQMetadataContainer> {
public:
    static std::shared_ptr<XQMetadataContainer> container() { return std::make_shared<XQMetadataContainer>(); }

    // Every collection, in the order their common keys first appeared.
    std::vector<XQMetadataCollectionItemPtr> metadataCollections() const;
    // The collections that are not hidden.
    std::vector<XQMetadataCollectionItemPtr> displayCollections() const;
    // The collection of a common key (case ignored); null when there is none.
    XQMetadataCollectionItemPtr getCollectionForCommonKey(const QString& commonKey) const;
    // The best item of a common key in a key space, or in any key space when keySpace is empty.
    XQMetadataItemPtr getBestValueForCommonKeyInKeyspace(const QString& commonKey,
                                                         const QString& keySpace = QString()) const;

    // Files the item under its common key, making the collection when needed.
    void addValue(const XQMetadataItemPtr& item);
    // Removes the common key's collection and every item in it.
    void clearCommonKey(const QString& commonKey);
    // Files a collection (one taken out before, say) at an index of metadataCollections (past the end: last).
    // Refused (false) when the container already holds a collection of its common key.
    bool insertObjectInMetadataCollectionsAtIndex(const XQMetadataCollectionItemPtr& collection, size_t index);
    // Drops items without a value (or with empty text) and the collections left empty.
    void removeEmptyEntries();
    bool isEmpty() const;

    // A deep copy: new collections and items with the same values, overrides and hidden flags; delegate
    // and observers are not copied.
    std::shared_ptr<XQMetadataContainer> copy() const;

    void setDelegate(XQMetadataContainerDelegate* delegate, const QStringList& watchedKeys);
    void removeDelegate(XQMetadataContainerDelegate* delegate);
    // Observers hear of every common key that changes; the returned number removes one again.
    int addObserver(std::function<void(const QString& commonKey)> observer);
    void removeObserver(int token);

private:
    friend class XQMetadataCollectionItem;
    void notify(const QString& commonKey);

    mutable std::mutex mutex_;
    std::vector<XQMetadataCollectionItemPtr> collections_;
    XQMetadataContainerDelegate* delegate_ = nullptr;
    QStringList watchedKeys_;
    std::vector<std::pair<int, std::shared_ptr<std::function<void(const QString&)>>>> observers_;
    int nextObserver_ = 1;
};

using XQMetadataContainerPtr = std::shared_ptr<XQMetadataContainer>;

// Helpers of the XMP metadata transform that other code borrows.
class XQMetadataTransformerXMP {
public:
    // The greatest common divisor of two numbers (of their absolute values); 0 only when both are 0.
    static int64_t greatestCommonDenominatorForNumber1AndNumber2(int64_t number1, int64_t number2);
};
