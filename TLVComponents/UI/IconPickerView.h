// The icon feature's views: an icon setting drawn as a tile, the picker that shows a model's choice as a large
// tile with a brush badge and opens a popover with a page of colours and a page of symbols, and the views of image
// sources. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "TLVComponents/IconSettings.h"

class QLineEdit;
class QListView;
class QStackedWidget;
class QTabBar;

namespace TLVComponents {

// One icon setting as a tile of the given side (drawIconTile), the side by the side.
class IconTile : public QWidget {
public:
    IconTile(IconSetting setting, qreal squareSize, qreal padding, qreal cornerRadius, QWidget* parent = nullptr);

    const IconSetting& setting() const { return setting_; }
    void setSetting(IconSetting setting);
    qreal squareSize() const { return squareSize_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconSetting setting_;
    qreal squareSize_, padding_, cornerRadius_;
};

IconTile* icon(const IconSetting& setting, qreal squareSize, qreal padding, qreal cornerRadius);

class IconPickerPopover;

// The picker's face: the model's choice as a 56-point tile in a 66-point frame, with a brush badge at its
// bottom-trailing corner that tilts while the pointer is over the brush. A click toggles the popover, which opens
// below the face; clicking outside the popover closes it. The face follows the model at once.
class IconPickerView : public QAbstractButton {
public:
    explicit IconPickerView(IconPicker* model, QWidget* parent = nullptr);
    ~IconPickerView() override;

    IconPicker* model() const { return model_; }
    IconTile* tile() const { return tile_; }
    QWidget* brushSymbol() const { return brush_; }
    bool brushHover() const { return brushHover_; }

    bool showPopover() const { return showPopover_; }
    void setShowPopover(bool show);
    // Null while the popover is not shown.
    IconPickerPopover* popover() const { return popover_; }

    // The icon page's search text; kept while the view lives, across openings of the popover.
    const QString& searchEntry() const { return searchEntry_; }
    void setSearchEntry(const QString& text);

    QSize sizeHint() const override { return QSize(66, 66); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class IconPickerPopover;
    void setBrushHover(bool hover);
    void placeBadge();

    QPointer<IconPicker> model_;
    IconTile* tile_;
    QWidget* badge_;
    QWidget* brush_;
    bool brushHover_ = false;
    bool showPopover_ = false;
    QString searchEntry_;
    IconPickerPopover* popover_ = nullptr;
};

// The popover: a 180-point page switch ("Color", "Icon") over the page the model's tab names, 12 points in, 180
// points high; its width follows its content. The grids build their cells as they scroll into view; a click in
// them writes the model's selection at once and leaves the popover open.
class IconPickerPopover : public QWidget {
public:
    IconPickerPopover(IconPickerView* view, IconPicker* model);

    QTabBar* tabs() const { return tabs_; }
    QListView* colorGrid() const { return colorGrid_; }
    QListView* iconGrid() const { return iconGrid_; }
    // Null with 20 icons or fewer.
    QLineEdit* searchField() const { return search_; }
    // Where the cell of the colour or the icon lies in its grid's viewport; an empty rectangle when it is not
    // a cell (filtered out, not offered).
    QRect colorCell(const QString& value) const;
    QRect iconCell(const QString& name) const;
    // The icon names the icon page shows, in order.
    QStringList shownIcons() const;

    // Places the popover below the face, its middle under the face's middle, within the screen.
    void placeBelow(const QWidget& face);

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followModel();

    IconPickerView* view_;
    QPointer<IconPicker> model_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    QListView* colorGrid_;
    QListView* iconGrid_;
    QLineEdit* search_ = nullptr;
};

// The view of an image source: for a Setting, its tile (24 points, padding 4, corners 5.14 in a list; 56, 10 and
// 12 in a detail view); for every other case its picture, scaled to fit the frame its caller gives it with its
// aspect ratio kept.
QWidget* image(const ImageSource& source, IconUsage usage);

// The texts of the popover, translated once.
const QString& colorTabText();
const QString& iconTabText();
const QString& searchPromptText();

}  // namespace TLVComponents
