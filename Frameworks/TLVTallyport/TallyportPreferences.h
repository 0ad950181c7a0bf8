// The settings of the Tallyport preferences pane, without widgets: whether conversion batches are reported to
// the service, and the service's address, empty by default (then nothing is sent). Read once when made; each
// change is written at once. Only an http or https address is ever stored. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "TLVSystemServicesInjection/Storage/PreferencesStore.h"

namespace TLVTallyport {

inline const QString kTallyportNotificationsKey = QStringLiteral("GLMDefaultsTallyportNotifications");

// An http or https address with a host and nothing that is not part of an address (no spaces).
bool isServiceAddress(const QString& text);

class TallyportPreferencesModel : public QObject {
    Q_OBJECT

public:
    explicit TallyportPreferencesModel(std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store = nullptr,
                                       QObject* parent = nullptr);

    const std::shared_ptr<TLVSystemServicesInjection::PreferencesStore>& store() const { return store_; }

    bool notifications() const { return notifications_; }
    void setNotifications(bool on);
    const QString& serviceAddress() const { return serviceAddress_; }
    // Stores the address, or the empty text (no service); anything else is refused: false, nothing stored.
    bool setServiceAddress(const QString& address);

signals:
    void notificationsChanged();
    void serviceAddressChanged();

private:
    std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store_;
    bool notifications_ = false;
    QString serviceAddress_;
};

}  // namespace TLVTallyport
