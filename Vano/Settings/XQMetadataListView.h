// The metadata outline's widgets: the outline over the metadata tree controller, its key cells (the key text and,
// on a collection's row, the drag tag of the key) and its value cells (a text field through the row's formatter,
// a date field, a check box or a menu of codes by the row's type; the conflict text; the override button; the map
// button of a position). The cells show their row and hand every edit and press to the outline's controller,
// which holds the rules.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "Vano/Look/XQStyledContainers.h"
#include "Vano/Settings/Core/XQMetadataListController.h"
#include "Vano/Settings/Core/XQMetadataTreeController.h"

class QToolButton;
class XQMetadataDragView;

class XQMetadataKeyCellView : public QWidget {
    Q_OBJECT

public:
    explicit XQMetadataKeyCellView(QWidget* parent = nullptr);
    // A collection's row shows the drag tag of its key; an item's row none.
    void setObjectValue(XQVanoMetadataRow* row);
    XQVanoMetadataRow* objectValue() const { return row_; }
    XQMetadataDragView* dragView() const { return dragView_; }
    QLabel* textField() const { return text_; }

private:
    void refresh();

    QPointer<XQVanoMetadataRow> row_;
    QMetaObject::Connection connection_;
    QLabel* text_;
    XQMetadataDragView* dragView_;
};

class XQMetadataValueCellView : public QWidget {
    Q_OBJECT

public:
    // A cell of one identifier ("ValueColumn.<type>"); its field is the control of that type.
    XQMetadataValueCellView(const QString& identifier, QWidget* parent = nullptr);
    ~XQMetadataValueCellView() override;

    QString identifier() const { return identifier_; }
    // Where its edits and presses go.
    void setDelegate(XQMetadataListController* delegate) { delegate_ = delegate; }
    // The row shown; the cell follows its changes until another row, or none, is set.
    void setObjectValue(XQVanoMetadataRow* row);
    XQVanoMetadataRow* objectValue() const { return row_; }

    QWidget* fieldView() const { return fieldView_; }
    QLabel* conflictLabel() const { return conflictLabel_; }
    QToolButton* conflictOverrideBtn() const { return conflictOverrideBtn_; }
    QToolButton* mapButton() const { return mapButton_; }
    // The override button's image: "metaconflict_green", "metaconflict_red" or "metaconflict_empty".
    QString overrideImageName() const { return overrideImageName_; }

private:
    void refresh();
    void showValue();
    void setOverrideImage(const QString& name);
    void commitText();

    QString identifier_;
    QPointer<XQMetadataListController> delegate_;
    QPointer<XQVanoMetadataRow> row_;
    QMetaObject::Connection connection_;
    QWidget* fieldView_ = nullptr;
    QLabel* conflictLabel_;
    QToolButton* conflictOverrideBtn_;
    QToolButton* mapButton_ = nullptr;
    QString overrideImageName_;
    bool showing_ = false;
};

class XQMetadataListView : public XQVanoDarkOutlineView {
    Q_OBJECT

public:
    explicit XQMetadataListView(QWidget* parent = nullptr);

    // The tree shown and the controller that acts on it; both outlive the view.
    void setMetadataTreeController(XQMetadataTreeController* treeController);
    XQMetadataTreeController* metadataTreeController() const { return treeController_; }
    void setListController(XQMetadataListController* listController) { listController_ = listController; }

    // The header (40 high, titled "Metadata Type" and "Value" in the style sheet's header texts), the value column
    // as the one with the disclosure triangles, a clear background, no horizontal scroller.
    void awakeFromNib();

    // The cell of a row's column: a key cell, or a value cell of the row's type.
    QWidget* makeViewForColumn(int column, XQVanoMetadataRow* row);
    XQMetadataKeyCellView* keyCellAt(const XQMetadataTreeController::IndexPath& path) const;
    XQMetadataValueCellView* valueCellAt(const XQMetadataTreeController::IndexPath& path) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeCells(const QModelIndex& parent, int first, int last);
    void placeAllCells();
    void refreshCells(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<XQMetadataTreeController> treeController_;
    QPointer<XQMetadataListController> listController_;
    QList<QMetaObject::Connection> connections_;
};
