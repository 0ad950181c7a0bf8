// The clip metadata window and the add-metadata sheet as the user sees them. The window shows its controller's
// outline with an add button under it; the sheet shows the category and key menus, the value field (with the
// reason a value is refused) and its two buttons. Both only show their controllers and forward what the user does.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Vano/Look/XQStyledContainers.h"
#include "Vano/Settings/Core/XQVanoGlobalMetadataSheetController.h"
#include "Vano/Settings/Core/XQVanoGlobalMetadataSheetPort.h"
#include "Vano/Settings/Core/XQVanoMetadataWindowController.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class XQMetadataListView;

class XQVanoGlobalMetadataSheet : public XQVanoSheet {
    Q_OBJECT

public:
    // The controller stays the caller's and outlives the sheet; its menus are filled as the sheet is made.
    XQVanoGlobalMetadataSheet(XQVanoGlobalMetadataSheetController& controller, QWidget* parent = nullptr);

    QComboBox* categoryPopup() const { return categoryPopup_; }
    QComboBox* keyPopup() const { return keyPopup_; }
    QLineEdit* metadataValue() const { return metadataValue_; }
    QLabel* valueError() const { return valueError_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void fillCategories();
    void fillKeys();

    XQVanoGlobalMetadataSheetController& controller_;
    QComboBox* categoryPopup_;
    QComboBox* keyPopup_;
    QLineEdit* metadataValue_;
    QLabel* valueError_;
    QPushButton* addButton_;
    QPushButton* cancelButton_;
};

// Shows add-metadata sheets window-modal over a window; each sheet goes when it has ended.
class XQVanoMetadataSheets : public XQVanoMetadataSheetPresenter {
public:
    explicit XQVanoMetadataSheets(QWidget* window) : window_(window) {}
    ~XQVanoMetadataSheets() override;
    void beginMetadataSheet(XQVanoGlobalMetadataSheetController& sheet, std::function<void(int)> completion) override;
    // The sheet shown now, if any.
    XQVanoGlobalMetadataSheet* currentSheet() const { return current_; }

private:
    QPointer<QWidget> window_;
    QPointer<XQVanoGlobalMetadataSheet> current_;
};

class XQVanoMetadataWindow : public QWidget {
    Q_OBJECT

public:
    // The controller stays the caller's and outlives the window. The window gives it its sheets.
    explicit XQVanoMetadataWindow(XQVanoMetadataWindowController& controller, QWidget* parent = nullptr);
    ~XQVanoMetadataWindow() override;

    XQMetadataListView* metaDataTable() const { return metaDataTable_; }
    QPushButton* addButton() const { return addButton_; }
    XQVanoMetadataSheets& sheets() const { return *sheets_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    XQVanoMetadataWindowController& controller_;
    std::shared_ptr<XQVanoMetadataSheets> sheets_;
    XQMetadataListView* metaDataTable_;
    QPushButton* addButton_;
};

// The add-metadata sheet of the main window's commands for many clips: a new sheet without a container over the
// window each time, whose controller stays until the next.
class XQVanoGlobalMetadataSheets : public XQVanoGlobalMetadataSheetPort {
public:
    explicit XQVanoGlobalMetadataSheets(QWidget* window) : sheets_(window) {}
    void beginGlobalMetadataSheet(Completion completion) override;
    XQVanoGlobalMetadataSheetController* metadataSheet() const { return metadataSheet_.get(); }
    XQVanoGlobalMetadataSheet* currentSheet() const { return sheets_.currentSheet(); }

private:
    XQVanoMetadataSheets sheets_;
    std::unique_ptr<XQVanoGlobalMetadataSheetController> metadataSheet_;
};
