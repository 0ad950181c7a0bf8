// The feature tile's widget: the feature's icon, name and description, and its switch, in a bordered band.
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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    XQVanoLibraryItemViewController& controller_;
    QLabel* iconLabel_;
    QLabel* nameLabel_;
    QLabel* descriptionLabel_;
    QCheckBox* enabledBox_;
    QMetaObject::Connection enabledObservation_;
};

class XQVanoLibraryItemTileController : public XQVanoLibraryItemViewController {
    Q_OBJECT

public:
    using XQVanoLibraryItemViewController::XQVanoLibraryItemViewController;
    void setRepresentedObject(const Platform::ObjectPtr& object) override;

protected:
    QObject* makeView() override;
};
