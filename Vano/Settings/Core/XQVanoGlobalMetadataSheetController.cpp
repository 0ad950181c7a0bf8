/*
 * Fills two linked menus from the key table and decides when the sheet may end. A chosen category
 * refills the key menu, and a chosen key brings the formatter that later reads the typed text. The
 * container has to be set before windowDidLoad(), because the disabled flags are worked out while
 * the menus are filled. Both buttons finish through end(), whose flag lets the sheet end once.
 */
#include "Vano/Settings/Core/XQVanoGlobalMetadataSheetController.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

QString sheetText(const char* text) { return QCoreApplication::translate("XQVanoGlobalMetadataSheet", text); }

// The sort is stable, so names that differ only in case keep the order they came in: "Beta",
// "alpha", "ALPHA" becomes "alpha", "ALPHA", "Beta".
void sortCaseInsensitively(QStringList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// Gives -1 for an empty list and for one whose items are all disabled; canAdd() and
// selectedCommonKey() read that as nothing chosen.
int firstEnabled(const QList<XQVanoGlobalMetadataSheetController::MenuItem>& items) {
    for (qsizetype index = 0; index < items.size(); ++index)
        if (items[index].enabled) return int(index);
    return -1;
}

}  // namespace

XQVanoGlobalMetadataSheetController::XQVanoGlobalMetadataSheetController(const XQMetadataLookupHelper& lookup,
                                                                         QObject* parent)
    : QObject(parent), lookup_(lookup) {}

void XQVanoGlobalMetadataSheetController::windowDidLoad() {
    populateCategoryPopup();
    populateMetadataKeyPopup();
}

QList<XQVanoGlobalMetadataSheetController::WritableKey> XQVanoGlobalMetadataSheetController::writeableKeysForCategory(
    const QString& category) const {
    QStringList commonKeys = lookup_.commonKeysForCategory(category);
    sortCaseInsensitively(commonKeys);
    QList<WritableKey> entries;
    for (const QString& commonKey : std::as_const(commonKeys)) {
        if (lookup_.typeForKey(commonKey) == QLatin1String("internal")) continue;
        const XQMetadataCollectionItemPtr present =
            container_ ? container_->getCollectionForCommonKey(commonKey) : nullptr;
        // A hidden collection counts as absent, so its key can be chosen again. Without a
        // container nothing is disabled.
        const bool disabled = present && !present->hidden();
        const QStringList keySpaces = lookup_.keyspacesForCommonKey(commonKey);
        const bool offered = std::any_of(keySpaces.begin(), keySpaces.end(), [&](const QString& keySpace) {
            return lookup_.keysForCommonKeyInKeyspaceIncludingReadOnly(commonKey, keySpace, false).has_value();
        });
        if (offered) entries.append({commonKey, disabled});
    }
    return entries;
}

void XQVanoGlobalMetadataSheetController::populateCategoryPopup() {
    categoryItems_.clear();
    QStringList categories = lookup_.allCategories();
    sortCaseInsensitively(categories);
    for (const QString& category : std::as_const(categories)) {
        const QList<WritableKey> keys = writeableKeysForCategory(category);
        // A category with no writable key is left out, while one whose keys are all present stays
        // in the menu, disabled.
        if (keys.isEmpty()) continue;
        const bool enabled =
            std::any_of(keys.begin(), keys.end(), [](const WritableKey& key) { return !key.itemDisabled; });
        categoryItems_.append({category, category, enabled});
    }
    // The key menu still belongs to the earlier category here, so populateMetadataKeyPopup() has
    // to follow, as it does in windowDidLoad().
    selectedCategory_ = firstEnabled(categoryItems_);
    emit categoryItemsChanged();
    emit selectionChanged();
}

void XQVanoGlobalMetadataSheetController::populateMetadataKeyPopup() {
    keyItems_.clear();
    // With no category the menu stays empty, which leaves no key, no formatter and canAdd() false.
    if (selectedCategory_ >= 0) {
        for (const WritableKey& entry : writeableKeysForCategory(categoryItems_[selectedCategory_].title)) {
            const QString display = lookup_.displayStringForKey(entry.key);
            keyItems_.append({display.isEmpty() ? entry.key : display, entry.key, !entry.itemDisabled});
        }
    }
    selectedKey_ = firstEnabled(keyItems_);
    emit keyItemsChanged();
    emit selectionChanged();
    // A refilled menu's key brings its own formatter: another key's would read the value by the wrong rules.
    setFormatterType();
}

void XQVanoGlobalMetadataSheetController::selectCategory(int index) {
    // A bad index or a disabled item leaves the current choice alone. Choosing the current
    // category again still refills the keys and goes back to the first enabled one.
    if (index < 0 || index >= categoryItems_.size() || !categoryItems_[index].enabled) return;
    selectedCategory_ = index;
    populateMetadataKeyPopup();
}

void XQVanoGlobalMetadataSheetController::selectKey(int index) {
    if (index < 0 || index >= keyItems_.size() || !keyItems_[index].enabled) return;
    selectedKey_ = index;
    // Sent before the formatter changes: a slot that reads formatter() here still gets the
    // previous key's and has to wait for formatterChanged.
    emit selectionChanged();
    setFormatterType();
}

QString XQVanoGlobalMetadataSheetController::selectedCommonKey() const {
    return selectedKey_ >= 0 ? keyItems_[selectedKey_].representedObject : QString();
}

void XQVanoGlobalMetadataSheetController::setFormatterType() {
    const QString commonKey = selectedCommonKey();
    // The rotation's form goes with the key the table shows as "Rotation" (its common key is spelled otherwise).
    formatter_ = commonKey.isEmpty() ? nullptr
                                     : XQMetadataValueFormatting::formatterForType(
                                           lookup_.typeForKey(commonKey), lookup_.displayStringForKey(commonKey));
    // The error came from the previous formatter. The typed text stays and is read by the new one
    // at the next attempt to add.
    setValueError({});
    emit formatterChanged();
}

void XQVanoGlobalMetadataSheetController::setValueText(const QString& text) {
    // Equal text stops here, so a field that writes back on valueTextChanged does not loop and a
    // shown error stays.
    if (text == valueText_) return;
    valueText_ = text;
    setValueError({});
    emit valueTextChanged(text);
}

QVariant XQVanoGlobalMetadataSheetController::metadataValue() const {
    QVariant value;
    if (!XQMetadataValueFormatting::valueForText(formatter_, valueText_, &value, nullptr)) return {};
    return value;
}

void XQVanoGlobalMetadataSheetController::setValueError(const QString& error) {
    if (error == valueError_) return;
    valueError_ = error;
    emit valueErrorChanged(error);
}

void XQVanoGlobalMetadataSheetController::addMetadataItem() {
    if (ended_ || !canAdd()) return;
    // An empty value would be an item that holds nothing: its row could not be edited (no key holds a value) and
    // the key, being present, could not be chosen here again.
    if (valueText_.trimmed().isEmpty()) {
        setValueError(sheetText("Enter a value for the key."));
        return;
    }
    QString reason;
    // Only asks whether the text can be read; metadataValue() reads it again once the sheet has
    // ended.
    if (!XQMetadataValueFormatting::valueForText(formatter_, valueText_, nullptr, &reason)) {
        setValueError(reason);
        return;
    }
    end(addReturnCode);
}

void XQVanoGlobalMetadataSheetController::cancelMetadataSheet() {
    if (!ended_) end(cancelReturnCode);
}

void XQVanoGlobalMetadataSheetController::end(int returnCode) {
    // Set before the signal, so a slot that presses a button again finds the sheet ended.
    ended_ = true;
    emit sheetEnded(returnCode);
}
