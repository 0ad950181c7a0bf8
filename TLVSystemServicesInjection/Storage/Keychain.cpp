/*
 * Offers save, update, read and delete of secrets over an item store, reducing its status codes to
 * a bool or an optional. Saving tries to add first and falls back to updating when the item
 * exists. Failed changes leave a diagnostic, while a failed read is silent.
 */
#include "TLVSystemServicesInjection/Storage/Keychain.h"

#include "TLVSystemServicesInjection/Diagnostics.h"

namespace TLVSystemServicesInjection {

// Only status numbers are ever written out, never secrets or labels.

bool Keychain::save(const KeychainItem& item) {
    const KeychainStatus status = store_->add(item.service, item.account, {item.data, item.label});
    if (status == errSecSuccess) return true;
    // The update passes on the data alone, so the new label is not handed to the store for an item
    // that already exists.
    if (status == errSecDuplicateItem) return update(item);
    writeDiagnostic(QStringLiteral("❌ Failed to save item to Keychain: %1").arg(status));
    return false;
}

bool Keychain::update(const KeychainItem& item) {
    // Found by class, service and account alone: the stored data and label are what may differ.
    const KeychainStatus status = store_->updateData(item.service, item.account, item.data);
    if (status == errSecSuccess) return true;
    if (status == errSecItemNotFound) {
        writeDiagnostic(QStringLiteral("⚠️ Keychain item not found for update."));
    } else {
        writeDiagnostic(QStringLiteral("❌ Keychain update failed: %1").arg(status));
    }
    return false;
}

std::optional<KeychainItem> Keychain::readItem(const QString& service, const QString& account,
                                               KeychainItem::EntryClass entryClass) {
    KeychainRecord found;
    // A missing item and a refused or failed lookup look the same to the caller.
    if (store_->copyMatching(service, account, found) != errSecSuccess) return std::nullopt;
    // The entry class is copied from the argument and plays no part in the lookup. An item without
    // a label gets a placeholder, so the caller cannot tell it from one labelled that way.
    return KeychainItem{entryClass, account, service, found.data, found.label.value_or(QStringLiteral("(unknown)"))};
}

bool Keychain::deleteItem(const QString& service, const QString& account, KeychainItem::EntryClass) {
    const KeychainStatus status = store_->remove(service, account);
    if (status == errSecSuccess) return true;
    // Deleting an absent item also returns false; only the diagnostic tells it from a real
    // failure.
    if (status == errSecItemNotFound) {
        writeDiagnostic(QStringLiteral("⚠️ Keychain item not found: nothing to delete."));
    } else {
        writeDiagnostic(QStringLiteral("❌ Failed to delete Keychain item: %1").arg(status));
    }
    return false;
}

}  // namespace TLVSystemServicesInjection
