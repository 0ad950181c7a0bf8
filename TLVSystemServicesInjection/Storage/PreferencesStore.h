// Where the preference panes keep their values: the user's preferences, written at once and made sure to reach
// the settings file. A value that cannot be stored (the file or its folder not writable) stays in effect for
// this run only; the pane says so once, in its alert. Main thread only.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

namespace Platform {
class UserDefaults;
}
namespace TLVSharedModels {
class AlertPresenter;
}

namespace TLVSystemServicesInjection {

class PreferencesStore {
public:
    // The user's preferences by default.
    explicit PreferencesStore(Platform::UserDefaults* defaults = nullptr);

    Platform::UserDefaults& defaults() const { return defaults_; }
    // The alert of the pane that shows this store's values; it holds details once a write has failed.
    const std::shared_ptr<TLVSharedModels::AlertPresenter>& alert() const { return alert_; }

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;

    // Stores the value under the key and writes the file at once; the first write that does not reach the file
    // raises the alert.
    void set(const QVariant& value, const QString& key);

private:
    Platform::UserDefaults& defaults_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alert_;
    bool failureReported_ = false;
};

}  // namespace TLVSystemServicesInjection
