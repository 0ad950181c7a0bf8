/*
 * Keeps preferences in two layers: reads try the stored settings first and fall back to the
 * registered defaults, and the typed getters convert whatever objectForKey hands them. One mutex
 * guards both layers and the writes to disk; it is not recursive, so values are converted and
 * signals emitted only after it is released. Changes gather in QSettings until an update request
 * on its thread or a call to synchronize() writes them.
 */
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QStandardPaths>
#include <cstdlib>

#include "Platform/NumberParser.h"

namespace Platform {

// QSettings writes pending changes when its thread's event loop delivers it an update request; that write
// takes the same lock as every other use of the settings.
class UserDefaults::Store : public QSettings {
public:
    Store(const QString& iniPath, std::mutex& mutex, QObject* parent)
        : QSettings(iniPath, QSettings::IniFormat, parent), mutex_(mutex) {}

protected:
    // QSettings posts its update request instead of handling it inside setValue(), so the lock
    // taken here does not meet one the same thread already holds in setObject(). Other events pass
    // without the lock.
    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return QSettings::event(event);
        std::lock_guard lock(mutex_);
        return QSettings::event(event);
    }

private:
    std::mutex& mutex_;
};

namespace {

double numberInText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return readNumber(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))).value_or(0);
}

}  // namespace

QString UserDefaults::standardStoragePath() {
    QString folder = qEnvironmentVariable("VELLORIN_CONFIG_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Vellorin");
    }
    return QDir(folder).filePath(QStringLiteral("Vellorin.ini"));
}

// The static's initializer runs once even when several threads ask together. The object is never
// deleted, so no QSettings destructor writes its changes and the exit handler has to; by then the
// static is set, and the handler's own call just returns it.
UserDefaults& UserDefaults::standard() {
    static UserDefaults* const defaults = [] {
        auto* created = new UserDefaults(standardStoragePath());  // lives for the whole process
        // Made on a worker, the settings would wait for update requests from a thread without an event loop.
        if (const QCoreApplication* app = QCoreApplication::instance()) created->moveToThread(app->thread());
        // The program may end without the event loop running again (a command-line road exits directly).
        std::atexit([] { UserDefaults::standard().synchronize(); });
        return created;
    }();
    return *defaults;
}

UserDefaults::UserDefaults(const QString& iniPath, QObject* parent)
    : QObject(parent),
      settings_(new Store(iniPath, mutex_, this)),
      unreadable_(settings_->status() == QSettings::FormatError) {}

// QObject's destructor deletes the store after mutex_ has gone, so the store's own teardown, in
// which QSettings writes pending changes, must not take the lock.
UserDefaults::~UserDefaults() = default;

// A later default for the same key replaces the earlier one. Nothing here reaches the file, and no
// valueChanged follows.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard lock(mutex_);
    if (!unreadable_ && settings_->contains(key)) return settings_->value(key);
    return registered_.value(key);
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    std::lock_guard lock(mutex_);
    return !unreadable_ && settings_->contains(key);
}

// The inner scope ends the lock before the signal goes out: a directly connected slot may read the
// key back, which would deadlock on a mutex still held. The signal follows every call, also one
// that changes nothing.
void UserDefaults::setObject(const QVariant& value, const QString& key) {
    {
        std::lock_guard lock(mutex_);
        if (unreadable_) {
            // What half-parsed from it is dropped with it.
            settings_->clear();
            unreadable_ = false;
        }
        if (value.isValid()) {
            settings_->setValue(key, value);
        } else {
            // QSettings removes a group with its key: removing "window" also drops "window/width".
            // Reads then fall back to the registered default.
            settings_->remove(key);
        }
    }
    emit valueChanged(key);
}

void UserDefaults::removeObjectForKey(const QString& key) { setObject(QVariant(), key); }

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        // The INI file keeps every value as text.
        const QString text = value.toString().trimmed().toLower();
        // So "Yes" and "-1" read as true, "no" and "0" as false.
        return text == u"true" || text == u"yes" || text.toLongLong() != 0;
    }
    return value.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes") return 1;
        const double number = numberInText(text);
        // Casting a double outside the qint64 range is undefined. The bounds lie just inside 2^63,
        // about 9.223e18, and the test is negated because NaN fails both comparisons. What passes
        // loses its fraction: 3.9 becomes 3, -3.9 becomes -3.
        if (!(number > -9.2e18 && number < 9.2e18)) return 0;  // NaN or past the integer range
        return static_cast<qint64>(number);
    }
    return value.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes") return 1;
        return numberInText(text);
    }
    return value.toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
            return value.toString();
        case QMetaType::QUrl:
            return value.toUrl().toString();
        default:
            return QString();
    }
}

QUrl UserDefaults::urlForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QUrl) return value.toUrl();
    if (value.typeId() != QMetaType::QString) return QUrl();
    const QString text = value.toString();
    if (text.isEmpty()) return QUrl();
    // A plain path stands for a file URL, as the platform reads it.
    if (text.startsWith(u'/') || text.startsWith(u'~')) return QUrl::fromLocalFile(QDir::fromNativeSeparators(text));
    return QUrl(text);
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList) return value.toList();
    if (value.typeId() == QMetaType::QStringList) return QVariant(value.toStringList()).toList();
    return {};
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// sync() also takes in changes other processes made to the file, without a valueChanged for them.
// Only an access error counts as failure; a format error still gives true.
bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    settings_->sync();
    return settings_->status() != QSettings::AccessError;
}

}  // namespace Platform
