// Secrets kept out of plain files: the injectable SecureStoring service and Keychain, which implements it
// over a store of generic-password items (the desktop's secret service by default).
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace TLVSystemServicesInjection {

struct KeychainItem {
    enum class EntryClass { genericPassword };

    EntryClass entryClass = EntryClass::genericPassword;
    QString account;
    QString service;
    QByteArray data;
    QString label;
};

class SecureStoring {
public:
    virtual ~SecureStoring() = default;
    // Adds the item, or replaces the data of the stored item with the same service and account.
    virtual bool save(const KeychainItem& item) = 0;
    virtual std::optional<KeychainItem> readItem(const QString& service, const QString& account,
                                                 KeychainItem::EntryClass entryClass) = 0;
    virtual bool deleteItem(const QString& service, const QString& account, KeychainItem::EntryClass entryClass) = 0;
};

// Result codes of the item store, as the keychain's item functions give them.
using KeychainStatus = int;
constexpr KeychainStatus errSecSuccess = 0;
constexpr KeychainStatus errSecDuplicateItem = -25299;
constexpr KeychainStatus errSecItemNotFound = -25300;
constexpr KeychainStatus errSecNotAvailable = -25291;
constexpr KeychainStatus errSecAuthFailed = -25293;
constexpr KeychainStatus errSecIO = -36;

// What the item store keeps of one item.
struct KeychainRecord {
    QByteArray data;
    std::optional<QString> label;
};

// The store of generic-password items that Keychain runs its algorithms over. Items are found by class,
// service and account.
class KeychainItemStore {
public:
    virtual ~KeychainItemStore() = default;
    virtual KeychainStatus add(const QString& service, const QString& account, const KeychainRecord& record) = 0;
    virtual KeychainStatus updateData(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual KeychainStatus copyMatching(const QString& service, const QString& account, KeychainRecord& found) = 0;
    virtual KeychainStatus remove(const QString& service, const QString& account) = 0;
};

// The desktop's secret service (through QtKeychain); items carry their label beside the secret.
std::shared_ptr<KeychainItemStore> desktopKeychainItemStore();

class Keychain : public SecureStoring {
public:
    Keychain() : Keychain(desktopKeychainItemStore()) {}
    explicit Keychain(std::shared_ptr<KeychainItemStore> store) : store_(std::move(store)) {}

    bool save(const KeychainItem& item) override;
    std::optional<KeychainItem> readItem(const QString& service, const QString& account,
                                         KeychainItem::EntryClass entryClass) override;
    bool deleteItem(const QString& service, const QString& account, KeychainItem::EntryClass entryClass) override;

private:
    bool update(const KeychainItem& item);

    std::shared_ptr<KeychainItemStore> store_;
};

}  // namespace TLVSystemServicesInjection
