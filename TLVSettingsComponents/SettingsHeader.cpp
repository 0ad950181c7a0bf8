#include "TLVSettingsComponents/SettingsHeader.h"

namespace TLVSettingsComponents {

SettingsHeader::SettingsHeader(QString title, QString description)
    : title_(std::move(title)),
      description_(std::move(description)),
      alertPresenter_(TLVSharedModels::AlertPresenter::make()) {}

}  // namespace TLVSettingsComponents
