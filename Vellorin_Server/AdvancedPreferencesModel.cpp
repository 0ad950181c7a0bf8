/*
 * Keeps an in-memory copy of the boolean preferences, filled from the store by the constructor.
 * Reading a setting looks only at that copy, while assigning one changes the copy, emits the
 * signal and then writes the store. Loading and saving take their keys from the same function, so
 * they cannot drift apart.
 */
#include "Vellorin_Server/AdvancedPreferencesModel.h"

#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"

namespace Vellorin_Server {

// Some keys differ from the setting's name: disableXVYCC is kept under "disableXvycc". Changing a
// text here would leave values already saved unread.
QString AdvancedPreferencesModel::keyOf(Setting setting) {
    switch (setting) {
        case Setting::enableAdvancedSettings:
            return QStringLiteral("enableAdvancedSettings");
        case Setting::alwaysWriteVideoRangeProRes:
            return QStringLiteral("alwaysWriteVideoRangeProRes");
        case Setting::disableXVYCC:
            return QStringLiteral("disableXvycc");
        case Setting::disableH264HEVCRangeMapping:
            return QStringLiteral("disableRangeMapping");
        case Setting::disableWritingELST:
            return QStringLiteral("disableELST");
        case Setting::disableAudioTrackConsolidation:
            return QStringLiteral("disableAudioConsolidation");
        case Setting::disableSpanDetection:
            return QStringLiteral("disableSpanDetection");
    }
    return {};
}

AdvancedPreferencesModel::AdvancedPreferencesModel(std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store,
                                                   TLVSystemServicesInjection::SystemWorkspace* workspace,
                                                   QObject* parent)
    : QObject(parent),
      store_(store ? std::move(store) : std::make_shared<TLVSystemServicesInjection::PreferencesStore>()),
      workspace_(workspace) {
    // Relies on the enumerators running from 0 to settingCount - 1, so index 2 is disableXVYCC; a
    // new setting needs the count raised as well.
    for (int index = 0; index < settingCount; ++index)
        values_[size_t(index)] = store_->boolForKey(keyOf(Setting(index)));
}

void AdvancedPreferencesModel::setValue(Setting setting, bool value) {
    values_[size_t(setting)] = value;
    // A directly connected slot reads the new value from the model, but runs before the store is
    // written.
    emit valueChanged(setting);
    store_->set(value, keyOf(setting));
}

std::optional<QUrl> AdvancedPreferencesModel::supportURL() const {
    return TLVSystemServicesInjection::documentationPage(QStringLiteral("/app/vellorin/docs/advanced"));
}

void AdvancedPreferencesModel::openSupportURL() const {
    TLVSystemServicesInjection::openDocumentationPage(QStringLiteral("/app/vellorin/docs/advanced"), workspace_);
}

}  // namespace Vellorin_Server
