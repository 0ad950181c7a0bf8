// The metadata model as rows: a collection is a top-level row with its key text and the value it shows, an item
// is a child row under a collection of two or more items. Both kinds answer the same questions (the row
// protocol), so whoever shows or reads a row need not know which it holds: the metadata outline, and the source
// clip, which reads its rotation, reel and timecode through the same answers the outline shows.
//
// A row keeps no state of its own: it reads and writes its model object live. It does not watch the model
// either; whoever holds rows of a container watches that container (addObserver) and calls announceChange() on
// the rows of the common key that changed. Main thread only, like everything that shows rows.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"

class XQVanoMetadataRow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyString READ keyString NOTIFY rowChanged)
    Q_PROPERTY(QVariant metadataValue READ metadataValue WRITE setMetadataValue NOTIFY rowChanged)
    Q_PROPERTY(bool isItemLeaf READ isItemLeaf NOTIFY rowChanged)
    Q_PROPERTY(bool isValueEditable READ isValueEditable NOTIFY rowChanged)
    Q_PROPERTY(bool isConflicted READ isConflicted NOTIFY rowChanged)
    Q_PROPERTY(bool isConflictResolved READ isConflictResolved NOTIFY rowChanged)
    Q_PROPERTY(bool isOverrideItem READ isOverrideItem NOTIFY rowChanged)

public:
    virtual bool isCollection() const = 0;
    // The collection of a collection row; the parent collection (null when the item is filed in none) of an
    // item row.
    virtual XQMetadataCollectionItemPtr collection() const = 0;

    // The row's key text, and the token a drag of the key makes (its text and the key it stands for).
    virtual QString keyString() const = 0;
    // What the key column shows: the key text, or for an item the key table's display text of its key.
    virtual QString displayKeyString() const { return keyString(); }
    // Names the row's own key where the shown text may be its siblings' too; empty when it is not.
    virtual QString keyDetails() const { return {}; }
    virtual QString dragDisplayString() const = 0;
    virtual QString dragKeyString() const = 0;

    // Whether the row has no child rows: an item always, a collection of fewer than two items.
    virtual bool isItemLeaf() const = 0;
    // The item whose value and type the row shows: for a collection the displayed item (none when it has no
    // override and no item with a value), for an item the item itself.
    virtual XQMetadataItemPtr displayedItem() const = 0;
    // The displayed item's value; an invalid value when there is none.
    QVariant metadataValue() const;
    // Writes the value where the row can: an item's own, a collection's only when exactly one of its keys
    // carries a value (the value of that one item).
    virtual void setMetadataValue(const QVariant& value) = 0;
    // The displayed value as the kit writes it (codes by their texts); the null text without a value.
    QString valueText() const;
    virtual bool isValueEditable() const = 0;

    // The values of the collection disagree; for an item, those of its collection (false without one).
    virtual bool isConflicted() const = 0;
    // The user chose which value wins (an override key is set).
    virtual bool isConflictResolved() const = 0;
    // The item is the one chosen to win; never a collection.
    virtual bool isOverrideItem() const = 0;

    // The kind of the displayed value: false for each when there is none.
    bool isStringType() const;
    bool isNumberType() const;
    bool isDateTimeType() const;
    bool isTimecodeType() const;
    bool isDataType() const;
    bool isGPSType() const;
    bool isBooleanType() const;
    bool isEnumType() const;
    // A collection's code texts, read from its displayed item when that is exactly an XQMetadataItemEnum (no
    // subclass); empty otherwise, and always for an item row.
    virtual QMap<qint64, QString> enumLookup() const = 0;

    // The model of the row changed: tells the row's observers.
    void announceChange() { emit rowChanged(); }

signals:
    // Any answer of the row may have changed.
    void rowChanged();

protected:
    using QObject::QObject;
};

// A collection as a top-level row.
class XQVanoMetadataCollectionRow : public XQVanoMetadataRow {
    Q_OBJECT

public:
    // The key texts come from the lookup table given (the kit's own unless one is given); it outlives the row.
    explicit XQVanoMetadataCollectionRow(XQMetadataCollectionItemPtr collection,
                                         const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper(),
                                         QObject* parent = nullptr);

    bool isCollection() const override { return true; }
    XQMetadataCollectionItemPtr collection() const override { return collection_; }

    QString keyString() const override;
    QString dragDisplayString() const override { return keyString(); }
    QString dragKeyString() const override { return collection_->commonKey(); }

    // The items, the child rows' objects.
    std::vector<XQMetadataItemPtr> childNodes() const { return collection_->metadataItems(); }
    void insertObjectInChildNodesAtIndex(const XQMetadataItemPtr& item, size_t index);
    void removeObjectFromChildNodesAtIndex(size_t index);

    bool isItemLeaf() const override;
    // The override's item when an override key is set (found as itemForKey finds it, even without a value;
    // none when no item has that key), else the first item with a value; none when no item has a value.
    XQMetadataItemPtr subItemForDisplay() const;
    XQMetadataItemPtr displayedItem() const override { return subItemForDisplay(); }
    void setMetadataValue(const QVariant& value) override;
    bool isValueEditable() const override;

    bool isConflicted() const override;
    bool isConflictResolved() const override;
    bool isOverrideItem() const override { return false; }
    QMap<qint64, QString> enumLookup() const override;

private:
    XQMetadataCollectionItemPtr collection_;
    const XQMetadataLookupHelper& lookup_;
};

// An item as a child row.
class XQVanoMetadataItemRow : public XQVanoMetadataRow {
    Q_OBJECT

public:
    // The key text comes from the lookup table given (the kit's own unless one is given); it outlives the row.
    explicit XQVanoMetadataItemRow(XQMetadataItemPtr item,
                                   const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper(),
                                   QObject* parent = nullptr);

    bool isCollection() const override { return false; }
    XQMetadataCollectionItemPtr collection() const override { return item_->parentCollection(); }
    const XQMetadataItemPtr& item() const { return item_; }

    QString keyString() const override { return item_->key(); }
    // What the outline shows for the key: the key table's display text for it ("Reel" for
    // "com.vuvezezovuzu.vellorin.reel"), the key itself when the table has none. The key the program keeps is no
    // text for the user.
    QString displayKeyString() const override;
    QString dragDisplayString() const override { return item_->key(); }
    QString dragKeyString() const override { return item_->key(); }
    // The item's key and key space ("com.vuvezezovuzu.vellorin.reel in mdta"), telling apart children whose key
    // text is the same.
    QString keyDetails() const override;

    // Items have no children: a new empty list each time.
    std::vector<XQMetadataItemPtr> childNodes() const { return {}; }
    bool isItemLeaf() const override { return true; }
    XQMetadataItemPtr displayedItem() const override { return item_; }
    void setMetadataValue(const QVariant& value) override { item_->setMetadataValue(value); }
    bool isValueEditable() const override { return item_->isEditable(); }

    bool isConflicted() const override;
    bool isConflictResolved() const override;
    // The parent's override key names this item: compared as itemForKey compares keys (letter case ignored,
    // every character plain), so that exactly the item the collection shows is marked.
    bool isOverrideItem() const override;
    QMap<qint64, QString> enumLookup() const override { return {}; }

private:
    XQMetadataItemPtr item_;
    const XQMetadataLookupHelper& lookup_;
};
