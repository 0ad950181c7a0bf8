/*
 * Tests the keychain wrapper against an in-memory item store, so no real desktop keychain is
 * touched. The wrapper and the tests hold the same store object, which lets a test plant records,
 * force a status or count calls behind the wrapper's back. Saving tries to add first and turns to
 * an update when the item already exists. What goes to standard error is captured, to check both
 * the messages and that secrets stay out of them.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "TLVSystemServicesInjection/Storage/Keychain.h"

using namespace TLVSystemServicesInjection;

namespace {

// Generic-password items in memory, found by service and account as the desktop's store finds them. A
// forced status makes every call answer with it.
class InMemoryItemStore : public KeychainItemStore {
public:
    KeychainStatus add(const QString& service, const QString& account, const KeychainRecord& record) override {
        // A forced status returns before the counter, so forced calls are not counted.
        if (forced) return *forced;
        // Counts attempts, including those that end as duplicates.
        ++adds;
        if (items.contains({service, account})) return errSecDuplicateItem;
        items.insert({service, account}, record);
        return errSecSuccess;
    }
    KeychainStatus updateData(const QString& service, const QString& account, const QByteArray& data) override {
        if (forced) return *forced;
        ++updates;
        auto found = items.find({service, account});
        if (found == items.end()) return errSecItemNotFound;
        // Replaces the data alone; the label of the stored record stays as it was first added.
        found->data = data;
        return errSecSuccess;
    }
    KeychainStatus copyMatching(const QString& service, const QString& account, KeychainRecord& found) override {
        if (forced) return *forced;
        // On a miss the output record is left untouched, so the status must be checked before it
        // is used.
        if (!items.contains({service, account})) return errSecItemNotFound;
        found = items.value({service, account});
        return errSecSuccess;
    }
    KeychainStatus remove(const QString& service, const QString& account) override {
        if (forced) return *forced;
        // QMap::remove returns how many entries went away, 0 or 1 here, which serves as the test
        // for success.
        return items.remove({service, account}) ? errSecSuccess : errSecItemNotFound;
    }

    // Keyed by service first, then account. The label is not part of the key, so two items that
    // differ just in label collide.
    QMap<QPair<QString, QString>, KeychainRecord> items;
    std::optional<KeychainStatus> forced;
    int adds = 0;
    int updates = 0;
};

class KeychainTest : public ::testing::Test {
protected:
    // What the call wrote to the log sink.
    template <typename Call>
    std::string diagnostics(Call call) {
        ::testing::internal::CaptureStderr();
        // Expectations inside the lambda still count for the running test; what is captured is
        // just the text on standard error.
        call();
        return ::testing::internal::GetCapturedStderr();
    }

    // Shared with the keychain below, and declared before it because the keychain is built from
    // it.
    std::shared_ptr<InMemoryItemStore> store = std::make_shared<InMemoryItemStore>();
    Keychain keychain{store};
    // The account comes before the service here, while readItem and deleteItem take the service
    // first. Both are text, so a swap would compile.
    KeychainItem item{KeychainItem::EntryClass::genericPassword, "someone", "com.example.feed", "s3cret", "Feed"};
};

}  // namespace

TEST_F(KeychainTest, SavedItemReadsBackWhole) {
    EXPECT_TRUE(keychain.save(item));
    const auto read = keychain.readItem("com.example.feed", "someone", KeychainItem::EntryClass::genericPassword);
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->account, item.account);
    EXPECT_EQ(read->service, item.service);
    EXPECT_EQ(read->data, item.data);
    EXPECT_EQ(read->label, item.label);
}

TEST_F(KeychainTest, SavingAgainUpdatesTheDataOfTheItemWithThatServiceAndAccount) {
    ASSERT_TRUE(keychain.save(item));
    KeychainItem changed = item;
    changed.data = "n3w";
    changed.label = "Another label";  // a different label must not hide the stored item
    EXPECT_TRUE(keychain.save(changed));
    // The first save adds. The second attempts an add, gets errSecDuplicateItem and falls back to
    // updateData, which makes two adds and one update.
    EXPECT_EQ(store->adds, 2);
    EXPECT_EQ(store->updates, 1);
    EXPECT_EQ(keychain.readItem(item.service, item.account, item.entryClass)->data, QByteArray("n3w"));
}

TEST_F(KeychainTest, MissingItemsAndLabels) {
    // Reading a missing item is an ordinary answer and prints nothing, whereas deleting one
    // returns false and leaves a message.
    std::string printed = diagnostics([&] { EXPECT_FALSE(keychain.readItem("none", "none", item.entryClass)); });
    EXPECT_EQ(printed, "");
    printed = diagnostics([&] { EXPECT_FALSE(keychain.deleteItem("none", "none", item.entryClass)); });
    EXPECT_NE(printed.find("⚠️ Keychain item not found: nothing to delete."), std::string::npos);

    // Placed directly in the store, since a record without a label is needed; reading fills the
    // gap with a fixed text.
    store->items.insert({"plain", "someone"}, KeychainRecord{"x", std::nullopt});
    EXPECT_EQ(keychain.readItem("plain", "someone", item.entryClass)->label, QStringLiteral("(unknown)"));
    EXPECT_TRUE(keychain.deleteItem("plain", "someone", item.entryClass));
    EXPECT_FALSE(keychain.readItem("plain", "someone", item.entryClass));
}

TEST_F(KeychainTest, FailuresPrintTheirStatusAndNeverTheSecret) {
    // Every store call now fails with this status, so both operations below reach their error
    // branch, and the messages must show it as the number -25293.
    store->forced = errSecAuthFailed;
    const std::string printed = diagnostics([&] {
        EXPECT_FALSE(keychain.save(item));
        EXPECT_FALSE(keychain.deleteItem(item.service, item.account, item.entryClass));
    });
    EXPECT_NE(printed.find("❌ Failed to save item to Keychain: -25293"), std::string::npos);
    EXPECT_NE(printed.find("❌ Failed to delete Keychain item: -25293"), std::string::npos);
    EXPECT_EQ(printed.find("s3cret"), std::string::npos);
    // The label must not be printed either. The search is case-sensitive, so the lower-case "feed"
    // in the service name would not match.
    EXPECT_EQ(printed.find("Feed"), std::string::npos);
}
