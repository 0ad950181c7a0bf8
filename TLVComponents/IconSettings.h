// An item's own icon: a symbol drawn in a colour of the user's choice on a tinted rounded square. SystemImage,
// HexColor and IconSetting are one choice with its coded form (JSON), IconOptions what a picker offers,
// IconPicker the model a picker edits, and ImageSource where any item's icon comes from. The views that draw
// them are in TLVComponents/UI/IconPickerView.h.
#pragma once

#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMimeType>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <concepts>
#include <optional>
#include <variant>

#include "TLVSharedExtensions/Publisher.h"

class QPainter;

namespace TLVComponents {

// One symbol by name ("paintbrush.fill"), nudged inside its tile by offset times the tile's side less its padding;
// (0, 0) leaves it centred. Equal when the names and both offset components are.
class SystemImage {
public:
    SystemImage(QString name, QSizeF offset) : name_(std::move(name)), offset_(offset) {}

    const QString& name() const { return name_; }
    QSizeF offset() const { return offset_; }
    // The symbol, neither resized nor coloured; a null icon for a name that is no symbol.
    QIcon image() const;

    friend bool operator==(const SystemImage& a, const SystemImage& b) {
        return a.name_ == b.name_ && a.offset_.width() == b.offset_.width() && a.offset_.height() == b.offset_.height();
    }

    // {"name": text, "offset": [width, height]}. Decoding needs both, ignores other members and throws
    // PellixKit::DecodingError naming the member for one that is missing or of the wrong type.
    QJsonObject encoded() const;
    static SystemImage decoded(const QJsonValue& json, const QString& path = QString());

private:
    QString name_;
    QSizeF offset_;
};

// A colour as its hexadecimal text (colorFromHex), kept as given: "#FF0000" and "FF0000" are different values.
class HexColor {
public:
    explicit HexColor(QString value) : value_(std::move(value)) {}

    const QString& value() const { return value_; }
    // Fully transparent for a text that is no colour.
    QColor color() const;

    friend bool operator==(const HexColor& a, const HexColor& b) { return a.value_ == b.value_; }

    // {"value": text}; the text is not checked.
    QJsonObject encoded() const;
    static HexColor decoded(const QJsonValue& json, const QString& path = QString());

private:
    QString value_;
};

// One icon choice: which symbol, and in which colour.
class IconSetting {
public:
    IconSetting(SystemImage icon, HexColor color) : icon_(std::move(icon)), color_(std::move(color)) {}

    const SystemImage& icon() const { return icon_; }
    void setIcon(SystemImage icon) { icon_ = std::move(icon); }
    const HexColor& color() const { return color_; }
    void setColor(HexColor color) { color_ = std::move(color); }

    friend bool operator==(const IconSetting& a, const IconSetting& b) {
        return a.icon_ == b.icon_ && a.color_ == b.color_;
    }

    // {"icon": {...}, "color": {...}}.
    QJsonObject encoded() const;
    static IconSetting decoded(const QJsonValue& json, const QString& path = QString());

private:
    SystemImage icon_;
    HexColor color_;
};

// The symbols and colours a picker offers, in the order it shows them; each list unique by name and by text,
// which are the identities of the picker's cells.
class IconOptions {
public:
    IconOptions(QList<SystemImage> icons, QList<HexColor> colors)
        : icons_(std::move(icons)), colors_(std::move(colors)) {}

    const QList<SystemImage>& icons() const { return icons_; }
    const QList<HexColor>& colors() const { return colors_; }

private:
    QList<SystemImage> icons_;
    QList<HexColor> colors_;
};

// The model of one picker, on the main thread: the choice the user makes, which the picker writes at each click
// and its owner reads or follows, and the page its popover shows. Each write notifies before the value changes
// (selectionWillChange, selectedTabWillChange), then after (changed); equal values are written and notified too.
class IconPicker : public QObject {
    Q_OBJECT

public:
    enum class Tab { color, icon };

    IconPicker(IconSetting selection, IconOptions options, QObject* parent = nullptr);

    const IconSetting& selection() const { return selection_; }
    void setSelection(IconSetting selection);
    // The selection now, then each one written, before it takes effect.
    TLVSharedExtensions::Publisher<IconSetting> selectionPublisher() const { return selectionSubject_.publisher(); }

    const IconOptions& options() const { return options_; }

    // The popover's page; color at first, whatever the selection.
    Tab selectedTab() const { return selectedTab_; }
    void setSelectedTab(Tab tab);

signals:
    void selectionWillChange();
    void selectedTabWillChange();
    void changed();

private:
    IconSetting selection_;
    IconOptions options_;
    Tab selectedTab_ = Tab::color;
    TLVSharedExtensions::CurrentValueSubject<IconSetting> selectionSubject_;
};

// Draws the setting as a tile in the square: a rounded square of the corner radius tinted with the colour at 10 %,
// and over it the symbol in the colour, fitted into the square less the padding on every side and moved by the
// offset times the side less the padding. A colour that is no colour draws nothing; an offset beyond the side
// moves the symbol off the tile, as far as it is drawn.
void drawIconTile(QPainter& painter, const QRectF& square, const IconSetting& setting, qreal padding,
                  qreal cornerRadius);

// Where an icon is drawn: small in a row, or large in a detail view.
enum class IconUsage { list, detail };

// Where an item's icon comes from.
class ImageSource {
public:
    // An image file; the symbol fallbackSfSymbol when the file cannot be read as an image.
    struct Disk {
        QUrl url;
        QString fallbackSfSymbol;
    };
    // A picture of the program's bundle, by name.
    struct Asset {
        QString name;
    };
    struct Setting {
        IconSetting setting;
    };
    // The desktop's icon for files of the type.
    struct ContentType {
        QMimeType type;
    };
    struct SfSymbol {
        QString name;
    };
    using Case = std::variant<Disk, Asset, Setting, ContentType, SfSymbol>;

    // Implicit: each case is a source.
    template <typename Source>
    requires std::constructible_from<Case, Source> ImageSource(Source source) : case_(std::move(source)) {}

    const Case& source() const { return case_; }
    // The setting of a Setting source; absent for every other case.
    std::optional<IconSetting> setting() const;

    // The picture of every case but Setting (which the views draw as a tile): read afresh at each call, no cache.
    // A Disk source reads local files only, regular ones of at most kMaximumImageFileSize bytes, and shows its
    // fallback for anything else or a file that does not decode; an unknown asset, type icon or symbol is a null
    // icon.
    QIcon image() const;

    static constexpr qint64 kMaximumImageFileSize = 32 * 1024 * 1024;

private:
    Case case_;
};

}  // namespace TLVComponents
