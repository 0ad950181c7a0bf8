// The preset list: where presets are found, their display order and the lookup the command line uses.
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

#include "PellixKit/Core/ResourceBundle.h"
#include "Platform/LikeMatcher.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

const QString kPresetExtension = QStringLiteral("vlpreset");

// The file browser's order: case-insensitive, numbers inside names by value. The C locale has no collation of
// its own (and no numeric ordering), so it sorts by the language-neutral one.
QCollator nameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

// Puts the built-in presets named in the family list in the list's order, each in one of the places the family
// already holds, so every other preset keeps its place.
void orderFamily(QList<XQVanoBatchPresetPtr>& presets, const QStringList& family) {
    QList<qsizetype> places;
    QList<XQVanoBatchPresetPtr> members;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        if (presets[i]->builtIn() && family.contains(presets[i]->presetName())) {
            places.append(i);
            members.append(presets[i]);
        }
    }
    std::stable_sort(members.begin(), members.end(), [&](const auto& a, const auto& b) {
        return family.indexOf(a->presetName()) < family.indexOf(b->presetName());
    });
    for (qsizetype i = 0; i < places.size(); ++i) presets[places[i]] = members[i];
}

QList<QUrl> presetFilesIn(const QString& folder, Qt::CaseSensitivity extensionCase) {
    QList<QUrl> urls;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix().compare(kPresetExtension, extensionCase) == 0)
            urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    }
    return urls;
}

}  // namespace

QString XQVanoBatchPreset::userPresetFolder() {
    QString applicationSupport = qEnvironmentVariable("VELLORIN_DATA_DIR");
    if (applicationSupport.isEmpty())
        applicationSupport = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(applicationSupport).filePath(QStringLiteral("Vellorin"));
}

QString XQVanoBatchPreset::builtInPresetFolder() {
    return QDir(PellixKit::Bundle::module().path()).filePath(QStringLiteral("presets"));
}

QList<XQVanoBatchPresetPtr> XQVanoBatchPreset::getPresets() {
    QList<QUrl> urls = presetFilesIn(builtInPresetFolder(), Qt::CaseSensitive);
    const QString userFolder = userPresetFolder();
    // A folder that cannot be made leaves the built-in presets alone in the list.
    if (!QFileInfo::exists(userFolder)) QDir().mkpath(userFolder);
    urls += presetFilesIn(userFolder, Qt::CaseInsensitive);

    QList<XQVanoBatchPresetPtr> presets;
    for (const QUrl& url : urls) {
        if (XQVanoBatchPresetPtr preset = presetFromURL(url)) presets.append(std::move(preset));
    }

    const QCollator collator = nameCollator();
    std::stable_sort(presets.begin(), presets.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a->presetName(), b->presetName()) < 0;
    });
    orderFamily(presets,
                {QStringLiteral("ProRes 422 (LT)"), QStringLiteral("ProRes 422 (Proxy)"), QStringLiteral("ProRes 422"),
                 QStringLiteral("ProRes 422 (HQ)"), QStringLiteral("ProRes 4444"), QStringLiteral("ProRes 4444 XQ")});
    orderFamily(presets, {QStringLiteral("DNxHD Low"), QStringLiteral("DNxHD Medium"), QStringLiteral("DNxHD High"),
                          QStringLiteral("DNxHD Low (OPAtom MXF)"), QStringLiteral("DNxHD Medium (OPAtom MXF)"),
                          QStringLiteral("DNxHD High (OPAtom MXF)")});
    return presets;
}

XQVanoBatchPresetPtr XQVanoBatchPreset::presetWithNameOrUUID(const QString& text, QString* reason) {
    for (const XQVanoBatchPresetPtr& preset : getPresets()) {
        if (Platform::matchesLike(preset->UUIDString(), text) || Platform::matchesLike(preset->presetName(), text))
            return preset;
    }
    if (text.isEmpty()) return nullptr;
    return presetFromURL(QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()), reason);
}
