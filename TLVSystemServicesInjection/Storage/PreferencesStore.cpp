/*
 * Hands reads straight to the defaults object and follows each write with a synchronize, whose
 * result decides whether the user is told. The failureReported_ flag spans all keys, so one log
 * line and one alert stand for every failed write of this store.
 */
#include "TLVSystemServicesInjection/Storage/PreferencesStore.h"

#include <QCoreApplication>

#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "TLVSharedModels/SharedTexts.h"
#include "TLVSystemServicesInjection/Diagnostics.h"

namespace TLVSystemServicesInjection {

// The store keeps a reference, not ownership: a defaults object passed in must outlive it.
PreferencesStore::PreferencesStore(Platform::UserDefaults* defaults)
    : defaults_(defaults ? *defaults : Platform::UserDefaults::standard()),
      alert_(TLVSharedModels::AlertPresenter::make()) {}

bool PreferencesStore::boolForKey(const QString& key) const { return defaults_.boolForKey(key); }

qint64 PreferencesStore::integerForKey(const QString& key) const { return defaults_.integerForKey(key); }

QString PreferencesStore::stringForKey(const QString& key) const { return defaults_.stringForKey(key); }

void PreferencesStore::set(const QVariant& value, const QString& key) {
    defaults_.setObject(value, key);
    // The synchronize comes first in the condition, so later values are still written after a
    // failure was reported. The flag is not reset, even by a write that succeeds.
    if (defaults_.synchronize() || failureReported_) return;
    failureReported_ = true;
    writeDiagnostic(QStringLiteral("The setting %1 could not be written to the settings file.").arg(key));
    alert_->setDetails(TLVSharedModels::AlertDetails(
        QCoreApplication::translate("PreferencesStore", "The setting could not be saved"),
        QCoreApplication::translate("PreferencesStore",
                                    "Vellorin cannot write its settings file. The change applies until Vellorin "
                                    "quits; make the settings folder writable to keep it."),
        {TLVSharedModels::ButtonAction(
            TLVSharedModels::String::ok(), [] {}, TLVSharedModels::ButtonRole::cancel)},
        std::nullopt));
}

}  // namespace TLVSystemServicesInjection
