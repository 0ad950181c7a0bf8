// Records of converters and clips as the core hands them to the bridges, made by hand for the tests.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <initializer_list>
#include <utility>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Vellorin_Server/BridgedConverter.h"

namespace BridgeTest {

// A container with one item per entry, each filed under its own key as common key.
inline XQMetadataContainerPtr metadataWith(std::initializer_list<std::pair<QString, QVariant>> entries) {
    auto container = XQMetadataContainer::container();
    for (const auto& [key, value] : entries) {
        XQMetadataItemPtr item = value.typeId() == QMetaType::QByteArray
                                     ? XQMetadataItemPtr(std::make_shared<XQMetadataItemData>(key, "camera", value))
                                     : XQMetadataItemPtr(std::make_shared<XQMetadataItemString>(key, "camera", value));
        item->setCommonKey(key);
        container->addValue(item);
    }
    return container;
}

inline XQVKTimeCodeDescriptionPtr timecode(const QString& text, FourCharCode rate) {
    return XQVKTimeCodeDescription::timecodeWithStringFramerate(text, rate);
}

inline QUrl fileURL(const QString& path) { return QUrl::fromLocalFile(path); }

inline QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<cannot read %1>").arg(path)};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// The value of a column in one data line (counted from 0) of an ALE log's lines.
inline QString aleField(const QStringList& lines, int dataRow, const QString& column) {
    const QStringList columns = lines.value(lines.indexOf("Column") + 1).split(u'\t');
    const QStringList values = lines.value(lines.indexOf("Data") + 1 + dataRow).split(u'\t');
    return values.value(columns.indexOf(column), QStringLiteral("<no column %1>").arg(column));
}

}  // namespace BridgeTest
