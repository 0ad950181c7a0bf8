/*
 * Resolves icon descriptions to pictures, carries settings to and from JSON, holds the picker's
 * choice and paints the tile. ImageSource picks a loader by its case, while drawIconTile combines
 * a setting's symbol, colour and offset. Decoding checks the shape of the JSON but not whether a
 * name or colour text means anything; that comes out only when it is looked up.
 */
#include "TLVComponents/IconSettings.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <exception>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Metadata/JSONReading.h"
#include "TLVComponents/ColorFromHex.h"
#include "TLVComponents/Symbols.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

using namespace PellixKit::JSONReading;

// A size codes as the list [width, height]; further numbers are ignored, fewer are an error.
QSizeF readSize(const QJsonValue& json, const QString& path) {
    const QJsonArray list = readArray(json, path);
    if (list.size() < 2) {
        throw PellixKit::DecodingError(PellixKit::DecodingError::dataCorrupted, path,
                                       QStringLiteral("Expected two numbers but found %1.").arg(list.size()));
    }
    return QSizeF(readDouble(list.at(0), elementPath(path, 0)), readDouble(list.at(1), elementPath(path, 1)));
}

// A remote URL, a failed read and bytes that are no image all end at the fallback symbol.
QIcon diskImage(const ImageSource::Disk& disk) {
    // A local file only: building a view never waits on the network.
    const QString path = disk.url.isLocalFile() ? PellixKit::fileSystemPathString(disk.url) : QString();
    if (!path.isEmpty()) {
        try {
            QByteArray bytes = PellixKit::readRegularFile(path, ImageSource::kMaximumImageFileSize);
            QBuffer buffer(&bytes);
            // The reader opens the buffer itself. The buffer only points at bytes, which therefore
            // has to be declared first and outlive both.
            QImageReader reader(&buffer);
            const QImage image = reader.read();
            if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
        } catch (const std::exception&) {
            // Missing, not a regular file, too large: the fallback shows.
        }
    }
    return systemSymbol(disk.fallbackSfSymbol);
}

QIcon typeIcon(const QMimeType& type) {
    if (!type.isValid()) return QIcon();
    // The type's own icon goes before its family's, for example text-x-csrc before text-x-generic.
    // Asking the theme first matters: fromTheme() gives an empty icon for a name it lacks, which
    // would end the search too early.
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    }
    return QIcon();
}

}  // namespace

QIcon SystemImage::image() const { return systemSymbol(name_); }

QJsonObject SystemImage::encoded() const {
    return QJsonObject{{QStringLiteral("name"), name_},
                       {QStringLiteral("offset"), QJsonArray{offset_.width(), offset_.height()}}};
}

SystemImage SystemImage::decoded(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    return SystemImage(required(object, QStringLiteral("name"), path, readString),
                       required(object, QStringLiteral("offset"), path, readSize));
}

// Text that is no colour passes decoding and shows up here as transparent.
QColor HexColor::color() const { return colorFromHex(value_).value_or(QColor(Qt::transparent)); }

QJsonObject HexColor::encoded() const { return QJsonObject{{QStringLiteral("value"), value_}}; }

HexColor HexColor::decoded(const QJsonValue& json, const QString& path) {
    return HexColor(required(readObject(json, path), QStringLiteral("value"), path, readString));
}

QJsonObject IconSetting::encoded() const {
    return QJsonObject{{QStringLiteral("icon"), icon_.encoded()}, {QStringLiteral("color"), color_.encoded()}};
}

IconSetting IconSetting::decoded(const QJsonValue& json, const QString& path) {
    const QJsonObject object = readObject(json, path);
    return IconSetting(required(object, QStringLiteral("icon"), path, SystemImage::decoded),
                       required(object, QStringLiteral("color"), path, HexColor::decoded));
}

// selection_ copies the argument and selectionSubject_ then takes it by move, so selection_ must
// stay declared first.
IconPicker::IconPicker(IconSetting selection, IconOptions options, QObject* parent)
    : QObject(parent), selection_(selection), options_(std::move(options)), selectionSubject_(std::move(selection)) {}

// Observers of selectionWillChange and of the subject are told while selection_ still holds the
// old value; changed comes once it holds the new one. The subject must be served before the move
// empties the argument. An equal selection is announced all the same.
void IconPicker::setSelection(IconSetting selection) {
    emit selectionWillChange();
    selectionSubject_.send(selection);
    selection_ = std::move(selection);
    emit changed();
}

void IconPicker::setSelectedTab(Tab tab) {
    emit selectedTabWillChange();
    selectedTab_ = tab;
    emit changed();
}

void drawIconTile(QPainter& painter, const QRectF& square, const IconSetting& setting, qreal padding,
                  qreal cornerRadius) {
    const QColor color = setting.color().color();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TLVDesignSystem::withOpacity(color, 0.1));
    painter.drawRoundedRect(square, cornerRadius, cornerRadius);
    const qreal side = square.width();
    const QSizeF offset = setting.icon().offset();
    // Any move beyond a side takes the symbol off the tile; bounding it keeps huge offsets out of the arithmetic.
    const auto shift = [&](qreal fraction) {
        // With side 40 and padding 8, a fraction of 0.5 moves the symbol 16 points, and one of 10
        // gives 320, cut to 80. NaN is tested apart because clamp would hand it on.
        const qreal points = (side - padding) * fraction;
        return std::isnan(points) ? 0 : std::clamp(points, -2 * side, 2 * side);
    };
    const QRectF box =
        square.adjusted(padding, padding, -padding, -padding).translated(shift(offset.width()), shift(offset.height()));
    drawSymbol(painter, box, setting.icon().image(), color);
    painter.restore();
}

std::optional<IconSetting> ImageSource::setting() const {
    if (const auto* setting = std::get_if<Setting>(&case_)) return setting->setting;
    return std::nullopt;
}

QIcon ImageSource::image() const {
    struct Picture {
        QIcon operator()(const Disk& disk) const { return diskImage(disk); }
        QIcon operator()(const Asset& asset) const { return bundleImage(asset.name); }
        // Gives no picture: setting() hands out the setting, whose colour and offset a plain icon
        // would not carry.
        QIcon operator()(const Setting&) const { return QIcon(); }
        QIcon operator()(const ContentType& type) const { return typeIcon(type.type); }
        QIcon operator()(const SfSymbol& symbol) const { return systemSymbol(symbol.name); }
    };
    // A case added to the variant does not compile until Picture handles it.
    return std::visit(Picture{}, case_);
}

}  // namespace TLVComponents
