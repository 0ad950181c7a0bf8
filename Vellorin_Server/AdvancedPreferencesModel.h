// The Advanced preferences pane's model: the master switch and six expert settings, each mirroring one key of the
// user's preferences, never inverted. Read once when made (later changes from elsewhere show only in a new
// model); every assignment writes its key at once, an unchanged value too. The master switch gates the pane
// alone: the six keep their values, and their effect, while it is off. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <array>
#include <optional>

#include "TLVSystemServicesInjection/Storage/PreferencesStore.h"

namespace TLVSystemServicesInjection {
class SystemWorkspace;
}

namespace Vellorin_Server {

inline const QString advancedPreferencesIdentifier = QStringLiteral("AdvancedPreferences");
inline const QString advancedPreferencesToolbarLabel = QStringLiteral("Advanced");

class AdvancedPreferencesModel : public QObject {
    Q_OBJECT

public:
    // The properties in declaration order, each with its key.
    enum class Setting {
        enableAdvancedSettings,
        alwaysWriteVideoRangeProRes,
        disableXVYCC,
        disableH264HEVCRangeMapping,
        disableWritingELST,
        disableAudioTrackConsolidation,
        disableSpanDetection,
    };
    static constexpr int settingCount = 7;
    static QString keyOf(Setting setting);

    // Without a workspace, pages open in the user's default browser.
    explicit AdvancedPreferencesModel(std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store = nullptr,
                                      TLVSystemServicesInjection::SystemWorkspace* workspace = nullptr,
                                      QObject* parent = nullptr);

    const std::shared_ptr<TLVSystemServicesInjection::PreferencesStore>& store() const { return store_; }

    bool value(Setting setting) const { return values_[size_t(setting)]; }
    void setValue(Setting setting, bool value);

    bool enableAdvancedSettings() const { return value(Setting::enableAdvancedSettings); }
    void setEnableAdvancedSettings(bool v) { setValue(Setting::enableAdvancedSettings, v); }
    bool alwaysWriteVideoRangeProRes() const { return value(Setting::alwaysWriteVideoRangeProRes); }
    void setAlwaysWriteVideoRangeProRes(bool v) { setValue(Setting::alwaysWriteVideoRangeProRes, v); }
    bool disableXVYCC() const { return value(Setting::disableXVYCC); }
    void setDisableXVYCC(bool v) { setValue(Setting::disableXVYCC, v); }
    bool disableH264HEVCRangeMapping() const { return value(Setting::disableH264HEVCRangeMapping); }
    void setDisableH264HEVCRangeMapping(bool v) { setValue(Setting::disableH264HEVCRangeMapping, v); }
    bool disableWritingELST() const { return value(Setting::disableWritingELST); }
    void setDisableWritingELST(bool v) { setValue(Setting::disableWritingELST, v); }
    bool disableAudioTrackConsolidation() const { return value(Setting::disableAudioTrackConsolidation); }
    void setDisableAudioTrackConsolidation(bool v) { setValue(Setting::disableAudioTrackConsolidation, v); }
    bool disableSpanDetection() const { return value(Setting::disableSpanDetection); }
    void setDisableSpanDetection(bool v) { setValue(Setting::disableSpanDetection, v); }

    // The Advanced page of the documentation web site; none when the build names none.
    std::optional<QUrl> supportURL() const;
    // Opens it (nothing without one), whatever the master says.
    void openSupportURL() const;

signals:
    void valueChanged(Vellorin_Server::AdvancedPreferencesModel::Setting setting);

private:
    std::shared_ptr<TLVSystemServicesInjection::PreferencesStore> store_;
    TLVSystemServicesInjection::SystemWorkspace* workspace_;
    std::array<bool, settingCount> values_{};
};

}  // namespace Vellorin_Server
