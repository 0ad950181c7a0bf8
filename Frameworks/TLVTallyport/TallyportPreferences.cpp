/*
 * Keeps the Tallyport settings in memory as a copy of the preferences store, checking an address
 * before it replaces the old one.
 */
#include "Frameworks/TLVTallyport/TallyportPreferences.h"

#include <QUrl>

#include "Frameworks/TLVTallyport/TLVTallyport.h"

namespace TLVTallyport {

bool isServiceAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() && !text.contains(u' ');
}

TallyportPreferencesModel::TallyportPreferencesModel(
    std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store, QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_shared<TLVSystemServicesInjection::PreferencesStore>()) {
    notifications_ = store_->boolForKey(kTallyportNotificationsKey);
    serviceAddress_ = store_->stringForKey(kTallyportServiceURLKey);
}

void TallyportPreferencesModel::setNotifications(bool on) {
    // The member changes before the signal, so a slot that reads the model back sees the new
    // value.
    notifications_ = on;
    emit notificationsChanged();
    store_->set(on, kTallyportNotificationsKey);
}

bool TallyportPreferencesModel::setServiceAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    // Surrounding spaces are dropped first, so text of spaces alone counts as empty and clears the
    // address.
    if (!trimmed.isEmpty() && !isServiceAddress(trimmed)) return false;
    serviceAddress_ = trimmed;
    emit serviceAddressChanged();
    store_->set(trimmed, kTallyportServiceURLKey);
    return true;
}

}  // namespace TLVTallyport
