#include "Vano/MainWindow/XQVanoLibraryItemTile.h"

#include <QPainter>

#include "Vano/MainWindow/XQVanoThumbView.h"
#include "Vano/Style/XQStyleController.h"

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
    enabledBox_ = new QCheckBox(this);
    connect(enabledBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (auto* item = controller_.libraryItem()) item->setEnabled(on);
    });
    controller_.setStyle(XQVanoTileStyle::forObject(&controller_));
    refresh();
}

void XQVanoLibraryItemTile::refresh() {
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
    enabledBox_->setGeometry(width() - 36, (height() - 20) / 2, 20, 20);
    const int textWidth = std::max(0, width() - 80 - 44);
    nameLabel_->setGeometry(80, 12, textWidth, 20);
    descriptionLabel_->setGeometry(80, 34, textWidth, height() - 40);
}

void XQVanoLibraryItemTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTileLook(painter, rect(), controller_.look());
}

void XQVanoLibraryItemTileController::setRepresentedObject(const Platform::ObjectPtr& object) {
    XQVanoLibraryItemViewController::setRepresentedObject(object);
    if (auto* tile = qobject_cast<XQVanoLibraryItemTile*>(viewIfLoaded())) tile->refresh();
}

QObject* XQVanoLibraryItemTileController::makeView() { return new XQVanoLibraryItemTile(*this); }
