/*
 * Compares two key-value stores that share an interface but keep values differently. The store
 * over user defaults writes coded values as JSON text into a settings file, and keeps registered
 * defaults apart from stored entries. The preview store lives in memory, keeps JSON as bytes and
 * merges defaults in with its other entries. The tests often write through one layer and read
 * through the other, to see the exact form that was kept. The JSON helpers underneath are checked
 * last.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"

using namespace TLVSystemServicesInjection;

namespace {

// Member order matters: the folder must exist before the defaults take a path inside it, and the
// store is built on those defaults. Destruction runs the other way round.
class UserDefaultsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    Platform::UserDefaults defaults{folder.filePath(QStringLiteral("prefs.ini"))};
    std::shared_ptr<UserDefaultsStore> store = std::make_shared<UserDefaultsStore>(defaults);
};

}  // namespace

TEST_F(UserDefaultsStoreTest, CodableValuesAreJSONText) {
    // Constructing the wrapper is enough to write its default when the key has no value yet. The
    // entry is the text "5", not a number.
    CodableAppStorage<int> count(5, QStringLiteral("count"), store);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("count")), QVariant(QStringLiteral("5")));
    count.setWrappedValue(7);
    EXPECT_EQ(count.wrappedValue(), 7);

    CodableAppStorage<QString> name(QStringLiteral("clip"), QStringLiteral("name"), store);
    // The quotation marks belong to the stored text, because a JSON string carries them.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("name")), QVariant(QStringLiteral("\"clip\"")));
    EXPECT_EQ(store->codableValue<QString>(QStringLiteral("name")), QStringLiteral("clip"));
}

TEST_F(UserDefaultsStoreTest, TextThatIsNotJSONReadsAsTheDefaultAndStaysAsItIs) {
    // Written past the store, so the entry is plain text where JSON is expected. The wrapper falls
    // back to 3 when reading but must not overwrite what it could not decode.
    defaults.setObject(QStringLiteral("not json"), QStringLiteral("key"));
    EXPECT_EQ(store->codableValue<int>(QStringLiteral("key")), std::nullopt);
    CodableAppStorage<int> value(3, QStringLiteral("key"), store);
    EXPECT_EQ(value.wrappedValue(), 3);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("key")), QVariant(QStringLiteral("not json")));
}

TEST_F(UserDefaultsStoreTest, StorageWritesNothingOverAStoredOrRegisteredValue) {
    defaults.setObject(QStringLiteral("x"), QStringLiteral("stored"));
    store->registerDefaults({{QStringLiteral("registered"), 9}});
    // Both wrappers are built for what their constructors might write: neither the stored "x" nor
    // the registered 9 may be replaced by 1.
    CodableAppStorage<int> a(1, QStringLiteral("stored"), store);
    CodableAppStorage<int> b(1, QStringLiteral("registered"), store);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("stored")), QVariant(QStringLiteral("x")));
    // A registered default can be read, yet it does not count as stored; had the constructor
    // written its 1, this would be true.
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("registered")));
    EXPECT_EQ(b.wrappedValue(), 9);  // the registered number reads as its JSON text
}

TEST_F(UserDefaultsStoreTest, SettingNothingRemovesTheEntryAndTheRegisteredDefaultShowsAgain) {
    store->registerDefaults({{QStringLiteral("key"), QStringLiteral("default")}});
    store->setCodableValue(std::optional<int>(4), QStringLiteral("key"));
    // An empty optional deletes the stored 4 instead of storing a null, so the lookup falls
    // through to the registered text.
    store->setCodableValue(std::optional<int>(), QStringLiteral("key"));
    EXPECT_EQ(store->object(QStringLiteral("key")), QVariant(QStringLiteral("default")));
    store->set(QStringLiteral("v"), QStringLiteral("other"));
    // An invalid QVariant removes an entry too. This key has no registered default, so nothing
    // shows afterwards.
    store->set(QVariant(), QStringLiteral("other"));
    EXPECT_FALSE(store->object(QStringLiteral("other")).isValid());
}

TEST_F(UserDefaultsStoreTest, FileURLsAreKeptAsPathsWithTheHomeFolderAsTilde) {
    // Kept with "~", the path does not name a particular home folder; reading puts the current one
    // back, so the URL returned equals the one given.
    const QUrl script = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Scripts/notify.py"));
    store->setURL(script, QStringLiteral("script"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("script")), QVariant(QStringLiteral("~/Scripts/notify.py")));
    EXPECT_EQ(store->url(QStringLiteral("script")), script);

    // A URL that is not a file has no path to shorten and must come back unchanged.
    const QUrl web(QStringLiteral("https://example.com/a"));
    store->setURL(web, QStringLiteral("web"));
    EXPECT_EQ(store->url(QStringLiteral("web")), web);

    store->setURL(std::nullopt, QStringLiteral("script"));
    EXPECT_EQ(store->url(QStringLiteral("script")), std::nullopt);
}

TEST(KeyValueStorePreviewTests, DefaultsMergeWithoutReplacingPresentValues) {
    KeyValueStorePreview store({{QStringLiteral("a"), 1}});
    // The present "a" keeps 1, while "b" is added as 3.
    store.registerDefaults({{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}});
    EXPECT_EQ(store.object(QStringLiteral("a")), QVariant(1));
    // Removing "b" makes it vanish even though it came from registered defaults, whereas the store
    // over user defaults would show the default again.
    store.removeObject(QStringLiteral("b"));
    EXPECT_FALSE(store.object(QStringLiteral("b")).isValid());
}

TEST(KeyValueStorePreviewTests, CodableNothingIsStoredAsJSONNullBytes) {
    KeyValueStorePreview store;
    store.setCodableValue(std::optional<int>(), QStringLiteral("k"));
    // An empty optional leaves an entry holding the four bytes "null", unlike in the other store,
    // where the key disappears. Reading it as an int still gives nothing.
    EXPECT_EQ(store.object(QStringLiteral("k")), QVariant(QByteArray("null")));
    EXPECT_EQ(store.codableValue<int>(QStringLiteral("k")), std::nullopt);
    // JSON cannot express NaN, so the write is dropped and the earlier null remains.
    store.setCodableValue(std::optional<double>(std::nan("")), QStringLiteral("k"));  // no JSON form: unchanged
    EXPECT_EQ(store.object(QStringLiteral("k")), QVariant(QByteArray("null")));
    store.setCodableValue(std::optional<QStringList>(QStringList{"a", "b"}), QStringLiteral("k"));
    EXPECT_EQ(store.object(QStringLiteral("k")), QVariant(QByteArray("[\"a\",\"b\"]")));
}

TEST(KeyValueStorePreviewTests, URLsAreOnlyURLValues) {
    KeyValueStorePreview store({{QStringLiteral("path"), QStringLiteral("/tmp/a.py")}});
    // Text that looks like a path is not taken for a URL; the entry must have been set as one.
    EXPECT_EQ(store.url(QStringLiteral("path")), std::nullopt);
    store.setURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.py")), QStringLiteral("path"));
    EXPECT_EQ(store.url(QStringLiteral("path")), QUrl::fromLocalFile(QStringLiteral("/tmp/a.py")));
    store.setURL(std::nullopt, QStringLiteral("path"));
    EXPECT_FALSE(store.object(QStringLiteral("path")).isValid());
}

TEST(JSONValueTests, ScalarsRoundTripAndOnlyOneValueParses) {
    EXPECT_EQ(serializeJSONValue(QJsonValue(5)), QByteArray("5"));
    EXPECT_EQ(parseJSONValue("\"a\""), QJsonValue(QStringLiteral("a")));
    // Two values separated by a comma are refused as a whole; the first is not returned on its
    // own. Empty text is refused as well.
    EXPECT_EQ(parseJSONValue("1,2"), std::nullopt);
    EXPECT_EQ(parseJSONValue(""), std::nullopt);
    // A fraction is not cut down to 1; decoding to int gives nothing.
    EXPECT_EQ(JSONCoding<int>::decode(QJsonValue(1.5)), std::nullopt);
}
