/*
 * Builds typed metadata items, files them in collections and containers, and carries news of a
 * change upward. A container owns its collections and a collection its items through shared
 * pointers; the links back up are weak, so no ownership cycle arises. An item's new value goes to
 * its collection's changed, which passes the common key to the container's notify, which calls the
 * delegate and then the observers. Where a collection and an item are locked at once, the
 * collection comes first, and locks are dropped before a call upward. List getters return copies,
 * so callers can loop while the list itself changes.
 */
#include "Frameworks/XQVK/XQMetadata.h"

#include <QXmlStreamWriter>
#include <cmath>
#include <limits>
#include <numeric>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"

namespace {

// Keys, common keys and key spaces are matched through this, so "Reel" and "reel" name one
// collection.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Gives the word for the type attribute in writeXML. metadataItemForKey recognizes the same words,
// "enum" for enumeration included, so keep the two lists in step.
QString typeName(XQMetadataItemType type) {
    switch (type) {
        case XQMetadataItemType::string:
            return QStringLiteral("string");
        case XQMetadataItemType::number:
            return QStringLiteral("number");
        case XQMetadataItemType::date:
            return QStringLiteral("date");
        case XQMetadataItemType::timecode:
            return QStringLiteral("timecode");
        case XQMetadataItemType::data:
            return QStringLiteral("data");
        case XQMetadataItemType::gps:
            return QStringLiteral("gps");
        case XQMetadataItemType::boolean:
            return QStringLiteral("boolean");
        case XQMetadataItemType::enumeration:
            return QStringLiteral("enum");
    }
    // Reached only by a value outside the enumerators, which is then written as a string.
    return QStringLiteral("string");
}

}  // namespace

// Items

XQMetadataItem::XQMetadataItem(const QString& key, const QString& keySpace, const QVariant& value)
    : key_(key), keySpace_(keySpace), value_(value) {}

XQMetadataItem::~XQMetadataItem() = default;

std::shared_ptr<XQMetadataItem> XQMetadataItem::metadataItemForKey(const QString& commonKey) {
    const QString type = XQMetadataLookupHelper::sharedHelper().typeForKey(commonKey);
    std::shared_ptr<XQMetadataItem> item;
    if (type == QLatin1String("number")) {
        item = std::make_shared<XQMetadataItemNumber>();
    } else if (type == QLatin1String("date")) {
        item = std::make_shared<XQMetadataItemDate>();
    } else if (type == QLatin1String("timecode")) {
        item = std::make_shared<XQMetadataItemTimecode>();
    } else if (type == QLatin1String("gps")) {
        item = std::make_shared<XQMetadataItemGPS>();
    } else if (type == QLatin1String("boolean")) {
        item = std::make_shared<XQMetadataItemBoolean>();
    } else if (type == QLatin1String("enum")) {
        item = std::make_shared<XQMetadataItemEnum>();
    } else if (type == QLatin1String("data")) {
        item = std::make_shared<XQMetadataItemData>();
    } else {
        // Takes the word "string" and also any word not tested above, so an item is made in every
        // case.
        item = std::make_shared<XQMetadataItemString>();
    }
    // The item's own key is still empty here. With the common key stored outright, commonKey
    // returns it without asking the table.
    item->setCommonKey(commonKey);
    return item;
}

QString XQMetadataItem::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void XQMetadataItem::setKey(const QString& key) {
    std::lock_guard lock(mutex_);
    key_ = key;
}

QString XQMetadataItem::keySpace() const {
    std::lock_guard lock(mutex_);
    return keySpace_;
}

void XQMetadataItem::setKeySpace(const QString& keySpace) {
    std::lock_guard lock(mutex_);
    keySpace_ = keySpace;
}

// A stored common key wins. Otherwise the key is copied out and the table is asked after the lock
// is released, so the item is not held during the lookup.
QString XQMetadataItem::commonKey() const {
    QString key;
    {
        std::lock_guard lock(mutex_);
        if (!commonKey_.isEmpty()) return commonKey_;
        key = key_;
    }
    const QString fromTable = XQMetadataLookupHelper::sharedHelper().commonKeyForKey(key);
    return fromTable.isEmpty() ? key : fromTable;
}

// Changes only this field: an item already filed stays in its present collection, and nobody is
// notified. An empty text brings back the table lookup in commonKey.
void XQMetadataItem::setCommonKey(const QString& commonKey) {
    std::lock_guard lock(mutex_);
    commonKey_ = commonKey;
}

QVariant XQMetadataItem::metadataValue() const {
    std::lock_guard lock(mutex_);
    return value_;
}

// The strong reference taken under the lock keeps the collection alive through changed. That call
// waits until the lock is gone, because an observer may read this very item and the mutex is not
// recursive. Setting an equal value notifies as well.
void XQMetadataItem::setMetadataValue(const QVariant& value) {
    std::shared_ptr<XQMetadataCollectionItem> parent;
    {
        std::lock_guard lock(mutex_);
        value_ = value;
        parent = parent_.lock();
    }
    if (parent) parent->changed();
}

// Decides which items count in availableKeys, inConflict and bestItem, and which ones
// removeEmptyEntries drops. The number 0 and the boolean false are values; an empty string is not.
bool XQMetadataItem::hasValue() const {
    const QVariant value = metadataValue();
    if (!value.isValid() || value.isNull()) return false;
    // A variant can be valid and still hold a null timecode pointer, so the pointer itself is
    // tested.
    if (value.typeId() == qMetaTypeId<XQVKTimeCodeDescriptionPtr>())
        return value.value<XQVKTimeCodeDescriptionPtr>() != nullptr;
    if (value.typeId() == QMetaType::QString) return !value.toString().isEmpty();
    return true;
}

QString XQMetadataItem::textOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // Whole numbers print without decimals or exponent: 25.0 gives "25", while 23.976 goes
            // on to the general format and gives "23.976". The bound keeps the cast within qint64,
            // and the finite test keeps infinity and NaN away from it.
            if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
                return QString::number(qint64(number));
            }
            return QString::number(number, 'g', 15);
        }
        case QMetaType::QDateTime:
            // Converting to local time first gives equal instants equal text whatever zone they
            // were stored in. Fractions of a second are dropped.
            return value.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case QMetaType::QByteArray:
            return QString::fromLatin1(value.toByteArray().toBase64());
        default:
            break;
    }
    if (value.typeId() == qMetaTypeId<XQVKTimeCodeDescriptionPtr>()) {
        const auto timecode = value.value<XQVKTimeCodeDescriptionPtr>();
        return timecode ? timecode->timecodeString() : QString();
    }
    if (value.typeId() == qMetaTypeId<XQMetadataGPSCoordinate>()) {
        const auto position = value.value<XQMetadataGPSCoordinate>();
        // Fixed six decimals, so latitude 48.5 and longitude 2.25 give "48.500000, 2.250000".
        return QStringLiteral("%1, %2").arg(position.latitude, 0, 'f', 6).arg(position.longitude, 0, 'f', 6);
    }
    // Integers and other types without a case above use the variant's own conversion, which gives
    // an empty text for types it cannot convert.
    return value.toString();
}

QString XQMetadataItem::valueAsString() const { return textOf(metadataValue()); }

bool XQMetadataItem::isEditable() const {
    std::lock_guard lock(mutex_);
    return editable_;
}

void XQMetadataItem::setEditable(bool editable) {
    std::lock_guard lock(mutex_);
    editable_ = editable;
}

std::shared_ptr<XQMetadataCollectionItem> XQMetadataItem::parentCollection() const {
    std::lock_guard lock(mutex_);
    return parent_.lock();
}

void XQMetadataItem::setParentCollection(const std::shared_ptr<XQMetadataCollectionItem>& collection) {
    std::lock_guard lock(mutex_);
    parent_ = collection;
}

void XQMetadataItem::copyValuesTo(XQMetadataItem& target) const {
    // Takes both mutexes together without deadlock, even if two threads copy between the same
    // items in opposite directions. The target must be a different item, since one mutex cannot be
    // locked twice. The parent link is left out, so the copy starts in no collection.
    std::scoped_lock lock(mutex_, target.mutex_);
    target.key_ = key_;
    target.keySpace_ = keySpace_;
    target.commonKey_ = commonKey_;
    target.editable_ = editable_;
    // A timecode is an object of its own; the copy gets its own so that edits stay apart.
    if (value_.typeId() == qMetaTypeId<XQVKTimeCodeDescriptionPtr>()) {
        const auto timecode = value_.value<XQVKTimeCodeDescriptionPtr>();
        target.value_ = QVariant::fromValue(timecode ? timecode->timecodeCopy() : XQVKTimeCodeDescriptionPtr());
    } else {
        target.value_ = value_;
    }
}

std::shared_ptr<XQMetadataItem> XQMetadataItemEnum::copy() const {
    auto item = std::make_shared<XQMetadataItemEnum>();
    copyValuesTo(*item);
    // The lookup lives outside the base class, so copyValuesTo does not carry it over and it is
    // copied here.
    item->setEnumStringLookup(enumStringLookup());
    return item;
}

QMap<qint64, QString> XQMetadataItemEnum::enumStringLookup() const {
    std::lock_guard lock(lookupMutex_);
    return lookup_;
}

void XQMetadataItemEnum::setEnumStringLookup(const QMap<qint64, QString>& lookup) {
    std::lock_guard lock(lookupMutex_);
    lookup_ = lookup;
}

// With a lookup of 2 to "Log", the value 2 gives "Log" and the value 5 gives "5". A value that
// does not convert to an integer is shown by textOf.
QString XQMetadataItemEnum::valueAsString() const {
    const QVariant value = metadataValue();
    if (!value.isValid() || value.isNull()) return QString();
    bool isNumber = false;
    const qint64 code = value.toLongLong(&isNumber);
    if (isNumber) {
        // The lookup has its own mutex. The value was read before this, so the item's two locks
        // are never held together here.
        std::lock_guard lock(lookupMutex_);
        const auto it = lookup_.find(code);
        if (it != lookup_.end()) return it.value();
    }
    return textOf(value);
}

// Collections

XQMetadataCollectionItem::XQMetadataCollectionItem(const QString& commonKey) : commonKey_(commonKey) {}

std::vector<XQMetadataItemPtr> XQMetadataCollectionItem::metadataItems() const {
    std::lock_guard lock(mutex_);
    return items_;
}

// A null item is ignored. The item's parent becomes this collection even if another one still
// lists it, so its later changes are reported here.
void XQMetadataCollectionItem::insertObjectInMetadataItemsAtIndex(const XQMetadataItemPtr& item, size_t index) {
    if (!item) return;
    {
        std::lock_guard lock(mutex_);
        // An index past the end is cut to the size: with 3 items, index 99 inserts at 3, which
        // appends.
        items_.insert(items_.begin() + std::ptrdiff_t(std::min(index, items_.size())), item);
    }
    // Going through the weak pointer gives null instead of throwing when no shared pointer owns
    // this collection; the item then has no parent to report to.
    item->setParentCollection(weak_from_this().lock());
    changed();
}

void XQMetadataCollectionItem::removeObjectFromMetadataItemsAtIndex(size_t index) {
    XQMetadataItemPtr removed;
    {
        std::lock_guard lock(mutex_);
        if (index >= items_.size()) return;
        removed = items_[index];
        items_.erase(items_.begin() + std::ptrdiff_t(index));
    }
    // The link is cleared only while it still points here. An item filed later in a second
    // collection keeps that one as its parent when the first lets it go.
    if (removed->parentCollection().get() == this) removed->setParentCollection(nullptr);
    changed();
}

void XQMetadataCollectionItem::addItem(const XQMetadataItemPtr& item) {
    // The largest index is cut to the list's size, so the item lands last.
    insertObjectInMetadataItemsAtIndex(item, std::numeric_limits<size_t>::max());
}

// Matches are gathered under the lock and unlinked after it. However many items go, there is one
// notification, and none when nothing matched.
void XQMetadataCollectionItem::clearKey(const QString& key) {
    std::vector<XQMetadataItemPtr> removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = items_.begin(); it != items_.end();) {
            // key takes the item's lock while the collection's is held. Code that holds an item's
            // lock must therefore not call into its collection, or two threads could block each
            // other.
            if (same((*it)->key(), key)) {
                removed.push_back(*it);
                it = items_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (removed.empty()) return;
    for (const auto& item : removed) {
        if (item->parentCollection().get() == this) item->setParentCollection(nullptr);
    }
    changed();
}

QStringList XQMetadataCollectionItem::availableKeys() const {
    QStringList keys;
    for (const auto& item : metadataItems()) {
        // A key carried by two items with values is listed twice.
        if (item->hasValue()) keys.append(item->key());
    }
    return keys;
}

// Takes no account of the override key, unlike bestItem, and falls back to an item without a value
// where bestItem gives null.
XQMetadataItemPtr XQMetadataCollectionItem::firstObjectInCollection() const {
    const auto items = metadataItems();
    for (const auto& item : items) {
        if (item->hasValue()) return item;
    }
    return items.empty() ? nullptr : items.front();
}

XQMetadataItemPtr XQMetadataCollectionItem::itemForKey(const QString& key) const {
    for (const auto& item : metadataItems()) {
        if (same(item->key(), key)) return item;
    }
    return nullptr;
}

// Compares display texts, not the stored types: the number 3 and the string "3" agree, while "a"
// and "A" disagree. Items without a value take no part, so a single valued item is never in
// conflict.
bool XQMetadataCollectionItem::inConflict() const {
    QString first;
    bool seen = false;
    for (const auto& item : metadataItems()) {
        if (!item->hasValue()) continue;
        const QString text = item->valueAsString();
        if (!seen) {
            first = text;
            seen = true;
        } else if (text != first) {
            return true;
        }
    }
    return false;
}

std::optional<QString> XQMetadataCollectionItem::overrideKey() const {
    std::lock_guard lock(mutex_);
    return overrideKey_;
}

// The key is stored without being matched against the items, and nullopt withdraws the choice. The
// container is notified even if the key is the same as before.
void XQMetadataCollectionItem::setOverrideKey(const std::optional<QString>& key) {
    {
        std::lock_guard lock(mutex_);
        overrideKey_ = key;
    }
    changed();
}

bool XQMetadataCollectionItem::isConflictResolved() const { return overrideKey().has_value(); }

bool XQMetadataCollectionItem::hidden() const {
    std::lock_guard lock(mutex_);
    return hidden_;
}

void XQMetadataCollectionItem::setHidden(bool hidden) {
    {
        std::lock_guard lock(mutex_);
        hidden_ = hidden;
    }
    changed();
}

XQMetadataItemPtr XQMetadataCollectionItem::bestItem(const QString& keySpace) const {
    const std::optional<QString> chosen = overrideKey();
    if (chosen) {
        const XQMetadataItemPtr item = itemForKey(*chosen);
        // The override counts only if the first item of that key has a value and fits the key
        // space. With an override on an item in key space "p", a request for "q" passes on to the
        // scan below.
        if (item && item->hasValue() && (keySpace.isEmpty() || same(item->keySpace(), keySpace))) return item;
    }
    for (const auto& item : metadataItems()) {
        if (item->hasValue() && (keySpace.isEmpty() || same(item->keySpace(), keySpace))) return item;
    }
    return nullptr;
}

QVariant XQMetadataCollectionItem::metadataValue() const {
    const XQMetadataItemPtr item = bestItem();
    return item ? item->metadataValue() : QVariant();
}

// Writes one element into a document the caller has already begun. Items without a value appear
// with empty text, and the hidden flag is not written.
void XQMetadataCollectionItem::writeXML(QXmlStreamWriter& writer) const {
    writer.writeStartElement(QStringLiteral("collection"));
    writer.writeAttribute(QStringLiteral("commonKey"), commonKey_);
    // Attributes must come straight after the start element, before an item is opened.
    if (const auto chosen = overrideKey()) writer.writeAttribute(QStringLiteral("overrideKey"), *chosen);
    for (const auto& item : metadataItems()) {
        writer.writeStartElement(QStringLiteral("item"));
        writer.writeAttribute(QStringLiteral("key"), item->key());
        if (!item->keySpace().isEmpty()) writer.writeAttribute(QStringLiteral("keySpace"), item->keySpace());
        writer.writeAttribute(QStringLiteral("type"), typeName(item->type()));
        writer.writeCharacters(item->valueAsString());
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

// The new collection belongs to no container yet, so its fields are filled directly and nobody is
// notified. XQMetadataContainer::copy sets the link afterwards.
std::shared_ptr<XQMetadataCollectionItem> XQMetadataCollectionItem::copy() const {
    auto result = std::make_shared<XQMetadataCollectionItem>(commonKey_);
    for (const auto& item : metadataItems()) {
        auto itemCopy = item->copy();
        itemCopy->setParentCollection(result);
        result->items_.push_back(itemCopy);
    }
    result->overrideKey_ = overrideKey();
    result->hidden_ = hidden();
    return result;
}

void XQMetadataCollectionItem::setContainer(const std::shared_ptr<XQMetadataContainer>& container) {
    std::lock_guard lock(mutex_);
    container_ = container;
}

// Without a living container this does nothing. The lock is released before notify because
// observers may call back into this collection.
void XQMetadataCollectionItem::changed() const {
    std::shared_ptr<XQMetadataContainer> container;
    {
        std::lock_guard lock(mutex_);
        container = container_.lock();
    }
    if (container) container->notify(commonKey_);
}

// Containers

std::vector<XQMetadataCollectionItemPtr> XQMetadataContainer::metadataCollections() const {
    std::lock_guard lock(mutex_);
    return collections_;
}

std::vector<XQMetadataCollectionItemPtr> XQMetadataContainer::displayCollections() const {
    std::vector<XQMetadataCollectionItemPtr> result;
    for (const auto& collection : metadataCollections()) {
        if (!collection->hidden()) result.push_back(collection);
    }
    return result;
}

XQMetadataCollectionItemPtr XQMetadataContainer::getCollectionForCommonKey(const QString& commonKey) const {
    std::lock_guard lock(mutex_);
    for (const auto& collection : collections_) {
        if (same(collection->commonKey(), commonKey)) return collection;
    }
    return nullptr;
}

XQMetadataItemPtr XQMetadataContainer::getBestValueForCommonKeyInKeyspace(const QString& commonKey,
                                                                          const QString& keySpace) const {
    const auto collection = getCollectionForCommonKey(commonKey);
    return collection ? collection->bestItem(keySpace) : nullptr;
}

void XQMetadataContainer::addValue(const XQMetadataItemPtr& item) {
    if (!item) return;
    // Read before the container is locked, as this takes the item's lock and may consult the key
    // table.
    const QString commonKey = item->commonKey();
    XQMetadataCollectionItemPtr collection;
    {
        // Search and creation share one hold of the lock, so two threads adding the same new
        // common key end up with one collection.
        std::lock_guard lock(mutex_);
        for (const auto& existing : collections_) {
            if (same(existing->commonKey(), commonKey)) {
                collection = existing;
                break;
            }
        }
        if (!collection) {
            collection = std::make_shared<XQMetadataCollectionItem>(commonKey);
            collections_.push_back(collection);
        }
    }
    // The link must be set before addItem, whose changed call would otherwise find no container
    // and leave the first item of a new collection unannounced.
    collection->setContainer(weak_from_this().lock());
    collection->addItem(item);
}

void XQMetadataContainer::clearCommonKey(const QString& commonKey) {
    XQMetadataCollectionItemPtr removed;
    {
        std::lock_guard lock(mutex_);
        for (auto it = collections_.begin(); it != collections_.end(); ++it) {
            if (same((*it)->commonKey(), commonKey)) {
                removed = *it;
                collections_.erase(it);
                // Erasing invalidates the iterator, so the loop stops at once. One match is
                // enough, since addValue and the insert method keep common keys unique.
                break;
            }
        }
    }
    if (!removed) return;
    // Cutting the link stops later changes of the removed collection from being reported here, so
    // the removal is announced directly. The collection keeps its items and can be inserted again.
    removed->setContainer(nullptr);
    notify(removed->commonKey());
}

bool XQMetadataContainer::insertObjectInMetadataCollectionsAtIndex(const XQMetadataCollectionItemPtr& collection,
                                                                   size_t index) {
    if (!collection) return false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& existing : collections_) {
            // Refuses a collection that differs only in the case of its common key, and sends no
            // notification.
            if (same(existing->commonKey(), collection->commonKey())) return false;
        }
        collections_.insert(collections_.begin() + std::ptrdiff_t(std::min(index, collections_.size())), collection);
    }
    collection->setContainer(weak_from_this().lock());
    notify(collection->commonKey());
    return true;
}

void XQMetadataContainer::removeEmptyEntries() {
    // Loops over a copy of the list, because clearCommonKey erases from the real one on the way.
    for (const auto& collection : metadataCollections()) {
        const auto items = collection->metadataItems();
        // Runs from the last index down to 0, so a removal does not shift the items still to be
        // visited. With 3 items the indexes are 2, 1, 0; with none the body is skipped.
        for (size_t index = items.size(); index-- > 0;) {
            if (!items[index]->hasValue()) collection->removeObjectFromMetadataItemsAtIndex(index);
        }
        if (collection->metadataItems().empty()) clearCommonKey(collection->commonKey());
    }
}

bool XQMetadataContainer::isEmpty() const {
    std::lock_guard lock(mutex_);
    return collections_.empty();
}

std::shared_ptr<XQMetadataContainer> XQMetadataContainer::copy() const {
    auto result = container();
    for (const auto& collection : metadataCollections()) {
        auto collectionCopy = collection->copy();
        collectionCopy->setContainer(result);
        // Filled directly: the copy is not shared yet and has no observers to tell.
        result->collections_.push_back(collectionCopy);
    }
    return result;
}

// There is one delegate slot, so a new delegate replaces the earlier one together with its keys.
// An empty key list means the delegate is never called.
void XQMetadataContainer::setDelegate(XQMetadataContainerDelegate* delegate, const QStringList& watchedKeys) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
    watchedKeys_ = watchedKeys;
}

void XQMetadataContainer::removeDelegate(XQMetadataContainerDelegate* delegate) {
    std::lock_guard lock(mutex_);
    // A delegate that was already replaced can sign off without cutting off its successor.
    if (delegate_ == delegate) {
        delegate_ = nullptr;
        watchedKeys_.clear();
    }
}

int XQMetadataContainer::addObserver(std::function<void(const QString&)> observer) {
    std::lock_guard lock(mutex_);
    // Tokens count up from 1 and are not reused after a removal, so an old token cannot remove a
    // newer observer.
    const int token = nextObserver_++;
    observers_.emplace_back(token, std::make_shared<std::function<void(const QString&)>>(std::move(observer)));
    return token;
}

void XQMetadataContainer::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

// Gathers the receivers under the lock and calls them after it, so they may read or change the
// container, or add and remove observers. The shared pointers keep a function alive if it is
// removed meanwhile; it may still get this one call.
void XQMetadataContainer::notify(const QString& commonKey) {
    XQMetadataContainerDelegate* delegate = nullptr;
    std::vector<std::shared_ptr<std::function<void(const QString&)>>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const QString& watched : watchedKeys_) {
            // The delegate is told once even if the key is listed twice. Observers are told of
            // every key.
            if (same(watched, commonKey)) delegate = delegate_;
        }
        for (const auto& entry : observers_) observers.push_back(entry.second);
    }
    if (delegate) delegate->containerHasMutatedKey(this, commonKey);
    for (const auto& observer : observers) (*observer)(commonKey);
}

// For example, 1920 and 1080 give 120, and so do -1920 and 1080. The smallest int64_t must not be
// passed, as its absolute value does not fit the type.
int64_t XQMetadataTransformerXMP::greatestCommonDenominatorForNumber1AndNumber2(int64_t number1, int64_t number2) {
    return std::gcd(number1, number2);
}
