/*
 * Measures and paints one menu row. Creation reads the style first and then measures the title,
 * because the size depends on the styled font. For each paint, the row's state picks the text
 * attributes, these give the title rectangle, and the badge is placed inside that rectangle. The
 * mutex guards the action block alone; the other members have no locking.
 */
#include "Vano/Look/Core/XQStyledMenuItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include "Vano/Look/Core/XQDrawingGeometry.h"
#include "Vano/Look/Core/XQTextDrawing.h"
#include "Vano/Style/XQStyleController.h"

namespace {

constexpr qreal kBleed = 4;
constexpr qreal kCheckMarkInset = 10;
constexpr qreal kTitleInset = 25;
constexpr qreal kBadgeEndInset = 10;
const QString kCheckMark = QStringLiteral("\u2713");

// Asked for at each draw instead of being kept, so a changed application palette shows at the next
// paint.
QColor defaultTextColor() { return QGuiApplication::palette().color(QPalette::Text); }

}  // namespace

// Neither reads the style nor measures; withAttributedTitle does both once the rich title is
// stored.
XQStyledMenuItem::XQStyledMenuItem(Styled, QObject* parent) : QObject(parent) {}

XQStyledMenuItem::XQStyledMenuItem(const QString& title, QObject* parent) : QObject(parent), title_(title) {
    readStyle();
    size_ = sizeOfString(title_, text_, QGuiApplication::font()) + QSizeF(30, 6);
}

// Without a parent the caller owns the returned item; with one, the parent deletes it.
XQStyledMenuItem* XQStyledMenuItem::withAttributedTitle(const XQAttributedString& title, QObject* parent) {
    auto* item = new XQStyledMenuItem(Styled{}, parent);
    item->attributedTitle_ = title;
    item->readStyle();
    item->size_ = sizeOfAttributedString(title, QGuiApplication::font()) + QSizeF(30, 6);
    return item;
}

void XQStyledMenuItem::readStyle() {
    // These keys are spelled like the Q_PROPERTY names in the class, so the two must be changed
    // together.
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text"));
    syncKeyAsTextAttributesWithStyleController(this, QStringLiteral("text_disabled"));
    syncKeyWithStyleController(this, QStringLiteral("backgroundColor"));
}

QMarginsF XQStyledMenuItem::bleedForRow(int index, int count) {
    return QMarginsF(0, index == 0 ? kBleed : 0, 0, index == count - 1 ? kBleed : 0);
}

const XQTextAttributes& XQStyledMenuItem::attributesFor(const XQStyledMenuItemState& state) const {
    return state.enabled ? text_ : textDisabled_;
}

QRectF XQStyledMenuItem::titleRectForBounds(const QRectF& bounds, const XQStyledMenuItemState& state) const {
    // Measured in the attributes of the current state, since the disabled font may have another
    // height than the enabled one.
    const qreal titleHeight = attributedTitle_
                                  ? sizeOfAttributedString(*attributedTitle_, QGuiApplication::font()).height()
                                  : sizeOfString(title_, attributesFor(state), QGuiApplication::font()).height();
    // A 16 point title in a 22 point row gives dy = 3. A title taller than the row makes dy
    // negative, and the rectangle then sticks out equally above and below.
    const qreal dy = (bounds.height() - titleHeight) / 2;
    return bounds.adjusted(kTitleInset, dy, 0, -dy);
}

QRectF XQStyledMenuItem::badgeRectInTitleRect(const QSizeF& badgeSize, const QRectF& titleRect) {
    // The fit enlarges as well as shrinks: in a title rectangle 100 x 16, badges of 32 x 32 and 8
    // x 8 both become 16 x 16.
    const QSizeF fitted = resizedRectForContentInBounds(badgeSize, titleRect).size();
    if (fitted.isEmpty()) return QRectF();
    return QRectF(titleRect.right() - kBadgeEndInset - fitted.width(),
                  titleRect.top() + (titleRect.height() - fitted.height()) / 2, fitted.width(), fitted.height());
}

void XQStyledMenuItem::drawRow(QPainter& painter, const QRectF& bounds, const XQStyledMenuItemState& state) const {
    painter.save();
    const QRectF row = bounds + bleedForRow(state.index, state.count);
    // Replaces the host's clip instead of narrowing it, because a clip set to the bounds would cut
    // off the bleed. The restore at the end brings the old clip back.
    painter.setClipRect(row, Qt::ReplaceClip);
    if (backgroundColor_.isValid() && backgroundColor_.alpha() != 0) painter.fillRect(row, backgroundColor_);
    if (state.highlighted) {
        const QColor highlight = state.selectedMenuItemColor.isValid()
                                     ? state.selectedMenuItemColor
                                     : QGuiApplication::palette().color(QPalette::Highlight);
        // Painted after the background and over the bounds only, so the bleed keeps the background
        // colour. A single entry 20 points high fills 28 points with background and 20 with
        // highlight.
        painter.fillRect(bounds, highlight);
    }

    const XQTextAttributes& attributes = attributesFor(state);
    const QFont fallbackFont = QGuiApplication::font();
    if (state.on) {
        // The mark is centred by its own height, which can differ from the title's when the title
        // is rich text.
        const qreal markHeight = sizeOfString(kCheckMark, attributes, fallbackFont).height();
        const qreal dy = (bounds.height() - markHeight) / 2;
        drawString(painter, bounds.adjusted(kCheckMarkInset, dy, -kCheckMarkInset, -dy), kCheckMark, attributes,
                   fallbackFont, defaultTextColor());
    }

    const QRectF titleRect = titleRectForBounds(bounds, state);
    if (attributedTitle_) {
        drawAttributedString(painter, titleRect, *attributedTitle_, fallbackFont, defaultTextColor());
    } else {
        drawString(painter, titleRect, title_, attributes, fallbackFont, defaultTextColor());
    }

    if (!badgeImage_.isNull()) {
        // The size is in points, so a 32 pixel image with ratio 2 counts as 16.
        const QRectF badge = badgeRectInTitleRect(badgeImage_.deviceIndependentSize(), titleRect);
        if (!badge.isEmpty()) {
            // Sets the state the badge needs whatever the painter came with; the restore below
            // undoes it.
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.setOpacity(1);
            painter.drawImage(badge, badgeImage_);
        }
    }
    painter.restore();
}

XQStyledMenuItem::ActionBlock XQStyledMenuItem::overloadActionBlock() const {
    // The block is copied under the lock and returned, so the caller runs it with the lock
    // released and the block may itself set a new one.
    const std::lock_guard lock(blockMutex_);
    return overloadActionBlock_;
}

void XQStyledMenuItem::setOverloadActionBlock(ActionBlock block) {
    const std::lock_guard lock(blockMutex_);
    overloadActionBlock_ = std::move(block);
}
