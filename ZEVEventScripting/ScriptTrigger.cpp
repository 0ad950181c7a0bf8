#include "ZEVEventScripting/ScriptTrigger.h"

#include <QFileInfo>

#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"

namespace ZEVEventScripting {

bool userAcceptsResponsibilityForScripts(TLVSystemServicesInjection::KeyValueStoring& storage) {
    const QVariant value = storage.object(kUserAcceptsResponsibilityForScriptsKey);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The preferences file keeps a stored boolean as the text true or false.
    return value.typeId() == QMetaType::QString && value.toString() == u"true";
}

ScriptTrigger::ScriptTrigger(AppEvent event, QString keyPrefix, QString storageKey,
                             std::shared_ptr<TLVSystemServicesInjection::KeyValueStoring> storage, MapInfo mapInfo)
    : event_(std::move(event)),
      storageKey_(std::move(storageKey)),
      keyPrefix_(std::move(keyPrefix)),
      storage_(std::move(storage)) {
    mapInfo_ = [map = std::move(mapInfo), prefix = keyPrefix_](const EventInfo& info) {
        const EventInfo mapped = map(info);
        EventInfo prefixed;
        for (auto it = mapped.cbegin(); it != mapped.cend(); ++it)
            prefixed.insert(prefix + QLatin1Char('_') + it.key(), it.value());
        return prefixed;
    };
}

std::optional<QUrl> ScriptTrigger::scriptURL() const { return storage_->url(storageKey_); }

void ScriptTrigger::setScriptURL(const std::optional<QUrl>& url) const { storage_->setURL(url, storageKey_); }

QString ScriptTrigger::fileName() const {
    const std::optional<QUrl> url = scriptURL();
    return url ? QFileInfo(url->path()).fileName() : QString();
}

}  // namespace ZEVEventScripting
