/*
 * Draws a feature's tile and keeps its switch in step with the feature both ways. refresh() fills
 * the labels from the controller's item and listens to its enabledChanged, while the box's toggled
 * signal writes the user's choice back. Signal blockers around each programmatic setChecked() stop
 * the two directions from feeding each other. A click on the band goes through the controller
 * instead, and the box then follows by way of the item's signal.
 */
#include "Vano/MainWindow/XQVanoLibraryItemTile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/XQVanoThumbView.h"
#include "Vano/Style/XQStyleController.h"

namespace {

constexpr int kBoxSide = 20;

bool isDarkPalette(const QPalette& palette) {
    return TLVDesignSystem::colorSchemeOf(palette) == TLVDesignSystem::ColorScheme::dark;
}

// The feature's switch: a square box of 20 points, outlined in the text colour and filled with the highlight when on,
// with a white tick; the platform's 14-point box with its dark outline could not be told from a dark tile.
class FeatureBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override { return {kBoxSide + 4, kBoxSide + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The whole widget takes the click, not just the area the platform style would give its own
    // indicator.
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF((width() - kBoxSide) / 2.0, (height() - kBoxSide) / 2.0, kBoxSide, kBoxSide);
        QPainterPath outline;
        // The inset is half the 1.5 pen width, so the stroke stays inside the 20-point box.
        outline.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        painter.fillPath(outline, XQVanoLibraryItemTile::boxFillColor(palette(), isChecked()));
        painter.setPen(QPen(XQVanoLibraryItemTile::boxOutlineColor(palette(), isChecked()), 1.5));
        painter.drawPath(outline);
        if (isChecked()) {
            QPainterPath tick;
            // In a 24 by 24 widget the box starts at (2, 2), so the tick runs (7, 12.5), (10.5,
            // 16.5), (17.5, 7.5).
            tick.moveTo(box.left() + 5, box.center().y() + 0.5);
            tick.lineTo(box.left() + 8.5, box.bottom() - 5.5);
            tick.lineTo(box.right() - 4.5, box.top() + 5.5);
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(tick);
        }
        if (hasFocus()) {
            QColor ring = palette().color(QPalette::Highlight);
            ring.setAlphaF(0.6);
            painter.setPen(QPen(ring, 2));
            painter.drawRoundedRect(box.adjusted(-2, -2, 2, 2), 5, 5);
        }
    }
};

}  // namespace

QColor XQVanoLibraryItemTile::boxOutlineColor(const QPalette& palette, bool checked) {
    const bool dark = isDarkPalette(palette);
    // On a dark palette the edge is lighter than the plain highlight used as the fill, so it still
    // stands out.
    if (checked) return dark ? palette.color(QPalette::Highlight).lighter(140) : palette.color(QPalette::Highlight);
    // The text colour most of the way over the window's: an edge that shows without shouting.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    const double share = dark ? 0.7 : 0.6;
    // Each channel is mixed on its own: on a dark palette, text at 230 over a window at 30 gives
    // 230 * 0.7 + 30 * 0.3 = 170.
    return QColor::fromRgbF(float(text.redF() * share + window.redF() * (1 - share)),
                            float(text.greenF() * share + window.greenF() * (1 - share)),
                            float(text.blueF() * share + window.blueF() * (1 - share)));
}

QColor XQVanoLibraryItemTile::boxFillColor(const QPalette& palette, bool checked) {
    if (checked) return palette.color(QPalette::Highlight);
    return isDarkPalette(palette) ? palette.color(QPalette::Window).lighter(140) : palette.color(QPalette::Base);
}

XQVanoLibraryItemTile::XQVanoLibraryItemTile(XQVanoLibraryItemViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    iconLabel_ = new QLabel(this);
    nameLabel_ = new QLabel(this);
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    descriptionLabel_ = new QLabel(this);
    descriptionLabel_->setWordWrap(true);
    for (QLabel* label : {nameLabel_, descriptionLabel_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         label == nameLabel_ ? QColor(0xE6, 0xE6, 0xE6) : QColor(0x9A, 0x9D, 0xA3));
        label->setPalette(palette);
    }
    enabledBox_ = new FeatureBox(this);
    // The item is looked up at each toggle, as the controller may have been given another one, or
    // none, since.
    connect(enabledBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* item = controller_.libraryItem()) item->setEnabled(on);
    });
    controller_.setStyle(XQVanoTileStyle::forObject(&controller_));
    refresh();
}

void XQVanoLibraryItemTile::refresh() {
    // The tile can be handed another item: without this, the earlier one would go on switching the
    // box. On the first call the connection is empty and there is nothing to cut.
    disconnect(enabledObservation_);
    XQVanoLibraryItem* item = controller_.libraryItem();
    iconLabel_->setPixmap(
        item ? QPixmap::fromImage(item->iconImage()).scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
             : QPixmap());
    nameLabel_->setText(item ? item->itemName() : QString());
    // The picture shows the feature: it is named after it, as its box is.
    iconLabel_->setAccessibleName(item ? item->itemName() : QString());
    enabledBox_->setAccessibleName(item ? item->itemName() : QString());
    descriptionLabel_->setText(item ? item->itemDescription() : QString());
    // Lasts to the end of the method; without it, showing an item's state would fire toggled and
    // write to the item.
    const QSignalBlocker blocker(enabledBox_);
    enabledBox_->setChecked(item && item->enabled());
    if (item) {
        enabledObservation_ = connect(item, &XQVanoLibraryItem::enabledChanged, this, [this](bool on) {
            const QSignalBlocker quiet(enabledBox_);
            enabledBox_->setChecked(on);
        });
    }
}

void XQVanoLibraryItemTile::resizeEvent(QResizeEvent*) {
    iconLabel_->setGeometry(16, (height() - 48) / 2, 48, 48);
    enabledBox_->setGeometry(width() - 40, (height() - kBoxSide - 4) / 2, kBoxSide + 4, kBoxSide + 4);
    // At width 400 the text gets 276, from 80 to 356, just short of the box at 360; a narrow tile
    // gets 0, not a negative width.
    const int textWidth = std::max(0, width() - 80 - 44);
    nameLabel_->setGeometry(80, 12, textWidth, 20);
    descriptionLabel_->setGeometry(80, 34, textWidth, height() - 40);
}

void XQVanoLibraryItemTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void XQVanoLibraryItemTile::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs both the press and the release on the tile; dragging off before letting go
    // cancels it. Any release clears the press, whatever its button.
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (!clicked) return QWidget::mouseReleaseEvent(event);
    event->accept();
    controller_.toggleEnabled();
}

void XQVanoLibraryItemTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTileLook(painter, rect(), controller_.look());
}

// The base goes first, as refresh() reads the item back through the controller. With no view yet
// there is nothing to refresh: the tile's constructor fills it when it is made.
void XQVanoLibraryItemTileController::setRepresentedObject(const Platform::ObjectPtr& object) {
    XQVanoLibraryItemViewController::setRepresentedObject(object);
    if (auto* tile = qobject_cast<XQVanoLibraryItemTile*>(viewIfLoaded())) tile->refresh();
}

QObject* XQVanoLibraryItemTileController::makeView() { return new XQVanoLibraryItemTile(*this); }
