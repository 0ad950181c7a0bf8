// The feature tile's widget: the feature's icon, name and description, and its switch, in a bordered band. A click
// anywhere on the band switches the feature, as the box does; the box is drawn large and outlined enough to be
// seen in the dark look.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoLibraryItemViewController.h"

class XQVanoLibraryItemTile : public QWidget {
    Q_OBJECT

public:
    XQVanoLibraryItemTile(XQVanoLibraryItemViewController& controller, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return nameLabel_; }
    QCheckBox* enabledBox() const { return enabledBox_; }
    // Fills the texts, icon and switch from the feature.
    void refresh();

    // The box's outline and fill as it draws them now, for its palette and state.
    static QColor boxOutlineColor(const QPalette& palette, bool checked);
    static QColor boxFillColor(const QPalette& palette, bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    XQVanoLibraryItemViewController& controller_;
    QLabel* iconLabel_;
    QLabel* nameLabel_;
    QLabel* descriptionLabel_;
    QCheckBox* enabledBox_;
    QMetaObject::Connection enabledObservation_;
    bool pressed_ = false;
};

class XQVanoLibraryItemTileController : public XQVanoLibraryItemViewController {
    Q_OBJECT

public:
    using XQVanoLibraryItemViewController::XQVanoLibraryItemViewController;
    void setRepresentedObject(const Platform::ObjectPtr& object) override;

protected:
    QObject* makeView() override;
};
