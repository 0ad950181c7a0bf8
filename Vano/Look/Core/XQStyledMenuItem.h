// One entry of a pop-up or pull-down menu drawn in the style sheet's colours and fonts: background, selection,
// check mark, title and an optional badge. Menus host it two ways (Vano/Look/XQStyledMenuItemHosts.h): a
// delegate paints it into a combo box's pop-up, and a widget action shows it in a QMenu. Both ask drawRow for
// the picture and tell it the entry's state, which the item does not keep.
#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

#include "Vano/Style/XQAttributedString.h"
#include "Vano/Style/XQTextAttributes.h"

class QPainter;

// What the hosting menu knows of the entry when it is drawn.
struct XQStyledMenuItemState {
    int index = 0;  // in its menu
    int count = 1;  // entries of the menu
    bool highlighted = false;
    bool enabled = true;
    bool on = false;               // checked: shows the check mark
    QColor selectedMenuItemColor;  // the platform's highlight; invalid: the application palette's
};

class XQStyledMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(XQTextAttributes text READ text WRITE setText)
    Q_PROPERTY(XQTextAttributes text_disabled READ text_disabled WRITE setText_disabled)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    using ActionBlock = std::function<void()>;

    // Made with a plain title: reads "text", "text_disabled" and, when the sheet has one, "backgroundColor"
    // under the item's class, and takes its size from the title in `text` (see size()).
    explicit XQStyledMenuItem(const QString& title, QObject* parent = nullptr);
    // Made with rich text, which wins over the plain title and is measured by itself.
    static XQStyledMenuItem* withAttributedTitle(const XQAttributedString& title, QObject* parent = nullptr);

    // The entry's size as made: its title's size plus 30 points of width and 6 of height. The host keeps the
    // height and stretches the width to the menu's; setting properties later changes neither.
    QSizeF size() const { return size_; }

    // How far the row of the entry at the index paints beyond its own bounds: 4 points above the first
    // entry and 4 below the last (both for a single entry), so the menu's top and bottom margins take the
    // row's colour. Hosts make room for it around the bounds.
    static QMarginsF bleedForRow(int index, int count);

    // Draws the entry's row, whose bounds are given (the bleed lies outside them, in the painter's clip):
    // the background colour over the bounds grown by the bleed (nothing when it is transparent or missing),
    // the highlight over the bounds, "✓" 10 points from the left when on, the title 25 points from the left,
    // centred vertically, and the badge 10 points before the right end. Enabled entries draw in `text`,
    // disabled ones in `text_disabled`.
    void drawRow(QPainter& painter, const QRectF& bounds, const XQStyledMenuItemState& state) const;

    // Where the badge goes within a title rectangle: the badge's size as the aspect fit into the rectangle
    // gives it, ending 10 points before the rectangle's right edge, centred vertically. Empty for a badge
    // without area.
    static QRectF badgeRectInTitleRect(const QSizeF& badgeSize, const QRectF& titleRect);
    // The title rectangle of a row: the bounds from 25 points in, as high as the title, centred vertically.
    QRectF titleRectForBounds(const QRectF& bounds, const XQStyledMenuItemState& state) const;

    // Stored, not drawn.
    const QImage& image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const std::optional<XQAttributedString>& attributedStringTitle() const { return attributedTitle_; }
    void setAttributedStringTitle(const std::optional<XQAttributedString>& title) { attributedTitle_ = title; }
    const XQTextAttributes& text() const { return text_; }
    void setText(const XQTextAttributes& text) { text_ = text; }
    const XQTextAttributes& text_disabled() const { return textDisabled_; }
    void setText_disabled(const XQTextAttributes& text) { textDisabled_ = text; }
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }
    const QImage& badgeImage() const { return badgeImage_; }
    void setBadgeImage(const QImage& image) { badgeImage_ = image; }

    // Run instead of the entry's own action when the entry is clicked. Safe to set from any thread.
    ActionBlock overloadActionBlock() const;
    void setOverloadActionBlock(ActionBlock block);

private:
    struct Styled {};
    XQStyledMenuItem(Styled, QObject* parent);
    void readStyle();
    const XQTextAttributes& attributesFor(const XQStyledMenuItemState& state) const;

    QImage image_;
    QString title_;
    std::optional<XQAttributedString> attributedTitle_;
    XQTextAttributes text_;
    XQTextAttributes textDisabled_;
    QColor backgroundColor_;
    QImage badgeImage_;
    QSizeF size_;

    mutable std::mutex blockMutex_;
    ActionBlock overloadActionBlock_;
};
