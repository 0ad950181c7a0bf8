// The user's preferences by key: stored values in an INI file over a layer of registered defaults.
// The storage folder is $VELLORIN_CONFIG_DIR when set, else the user's config folder ("Vellorin").
// A file that cannot be parsed holds no values: its keys read as absent, and the first write replaces the whole
// file. Any thread may read and write them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QUrl>
#include <QVariant>
#include <mutex>

namespace Platform {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The process-wide preferences. Once the application object exists they are made on its thread, whichever
    // thread asks first, so the application's event loop writes changes to disk; what is still unwritten when
    // the program ends is written then.
    static UserDefaults& standard();
    // Preferences stored in the given INI file; for tools and tests that need a private store.
    explicit UserDefaults(const QString& iniPath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The file the standard preferences live in.
    static QString standardStoragePath();

    // Adds to the registered layer; stored values keep precedence.
    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;  // stored, else registered, else invalid
    bool hasStoredValue(const QString& key) const;
    void setObject(const QVariant& value, const QString& key);  // an invalid value removes the key
    void removeObjectForKey(const QString& key);

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;  // null when absent or not text-like
    QUrl urlForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;

    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void setUrl(const QUrl& value, const QString& key) { setObject(value, key); }

    // Writes pending changes to disk. False when they could not be written (the file or its folder is not
    // writable); they are kept in memory for this run only.
    bool synchronize();

signals:
    // Emitted on the thread that changed the value.
    void valueChanged(const QString& key);

private:
    class Store;

    mutable std::mutex mutex_;
    Store* settings_;  // a child of this object, so it moves threads with it
    QVariantMap registered_;
    // The file could not be parsed: nothing in it counts, and the first write starts it afresh.
    bool unreadable_ = false;
};

}  // namespace Platform
