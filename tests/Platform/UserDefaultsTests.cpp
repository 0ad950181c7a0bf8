/*
 * Checks a key-value settings store kept in an ini file: whether a stored or a registered value is
 * read, how typed values come back after a reload, and how the shared standard store picks its
 * folder, signals changes and reaches the disk. The first two tests work on files in their own
 * temporary folders. The last two depend on VELLORIN_CONFIG_DIR: one checks the standard store's
 * path against it, the other points a child process at a new folder through it and then reads the
 * file the child leaves there.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "Platform/UserDefaults.h"
#include "tests/support/Process.h"
#include "tests/support/ScopedUserDefault.h"

using Platform::UserDefaults;

TEST(UserDefaults, StoredValuesOverRegisteredAndRemovalRestoresThem) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("prefs.ini"));
    defaults.registerDefaults({{"maxThreadCount", 0}, {"writeALEFiles", false}});
    EXPECT_EQ(defaults.integerForKey("maxThreadCount"), 0);
    // A registered value answers reads without counting as stored, so the key is still reported as
    // having no stored value.
    EXPECT_FALSE(defaults.hasStoredValue("maxThreadCount"));

    defaults.setInteger(3, "maxThreadCount");
    EXPECT_EQ(defaults.integerForKey("maxThreadCount"), 3);
    // Changes only the fallback: the stored 3 is still read, and the new 1, not the earlier 0,
    // shows once the stored value is removed.
    defaults.registerDefaults({{"maxThreadCount", 1}});
    EXPECT_EQ(defaults.integerForKey("maxThreadCount"), 3) << "registering does not hide a stored value";

    defaults.removeObjectForKey("maxThreadCount");
    EXPECT_EQ(defaults.integerForKey("maxThreadCount"), 1);
    EXPECT_FALSE(defaults.objectForKey("neverSet").isValid());
}

TEST(UserDefaults, TypedValuesSurviveTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        // The writer is gone when this scope ends, so the values below are read by a second object
        // opened on the same path.
        UserDefaults defaults(path);
        defaults.setBool(true, "disableSpanDetection");
        defaults.setInteger(24, "audioBitDepth");
        defaults.setDouble(0.5, "ratio");
        defaults.setObject(QStringLiteral("/media/card"), "destinationFolder");
        defaults.setObject(QByteArray("\x01\x02", 2), "blob");
        defaults.setObject(QVariantList{"a", "b"}, "list");
        defaults.setObject(QVariantMap{{"k", 1}}, "map");
        defaults.synchronize();
    }
    UserDefaults reread(path);
    EXPECT_TRUE(reread.boolForKey("disableSpanDetection"));
    EXPECT_EQ(reread.integerForKey("audioBitDepth"), 24);
    EXPECT_DOUBLE_EQ(reread.doubleForKey("ratio"), 0.5);
    // A plain path stored as a string is read as a local file URL.
    EXPECT_EQ(reread.urlForKey("destinationFolder"), QUrl::fromLocalFile("/media/card"));
    EXPECT_EQ(reread.stringForKey("audioBitDepth"), "24");
    EXPECT_EQ(reread.dataForKey("blob"), QByteArray("\x01\x02", 2));
    EXPECT_EQ(reread.arrayForKey("list"), (QVariantList{"a", "b"}));
    EXPECT_EQ(reread.dictionaryForKey("map").value("k").toInt(), 1);
    EXPECT_FALSE(reread.boolForKey("missing"));
    // A missing string is null, not merely empty, so a caller can tell the two apart.
    EXPECT_TRUE(reread.stringForKey("missing").isNull());
}

TEST(UserDefaults, StandardStoreFollowsConfigDirAndSignalsChanges) {
    EXPECT_TRUE(UserDefaults::standardStoragePath().startsWith(qEnvironmentVariable("VELLORIN_CONFIG_DIR")));
    QStringList changed;
    auto connection = QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged,
                                       [&](const QString& key) { changed << key; });
    { TestSupport::ScopedUserDefault ale("writeALEFiles", true); }  // set, then put back as it was
    // The lambda refers to the local list, while the standard store is shared beyond this test, so
    // the connection has to end before the list does.
    QObject::disconnect(connection);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("writeALEFiles"));
    // Nothing was stored before, so putting the key back means removing it; setting and removing
    // each signal once.
    EXPECT_EQ(changed, (QStringList{"writeALEFiles", "writeALEFiles"}));
}

TEST(UserDefaults, ValueSetFromAWorkerIsOnDiskWhenTheProgramEnds) {
    // A fresh process whose first use of the standard defaults is on a worker, and that ends without running
    // its event loop again or writing explicitly.
    QTemporaryDir config;
    const QByteArray saved = qgetenv("VELLORIN_CONFIG_DIR");
    qputenv("VELLORIN_CONFIG_DIR", config.path().toUtf8());
    const TestSupport::ProcessResult run =
        TestSupport::runProcess(QStringLiteral(PLATFORM_CHILD), QStringList{"defaults-from-worker"}, 60000);
    // Put back before any check, so that later code in this process sees its own folder again.
    qputenv("VELLORIN_CONFIG_DIR", saved);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(run.standardOutput, "application-thread\n") << "the defaults live on the application's thread";
    UserDefaults reread(config.filePath("Vellorin.ini"));
    EXPECT_EQ(reread.integerForKey("maxThreadCount"), 7);
}
