// The feature library sheet's window: the library browser in a scroll area and the confirming button. It ends
// itself with the controller's return code unless the window it runs on takes that over as the delegate.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QScrollArea>

#include "Vano/MainWindow/Core/XQVanoLibraryManagerController.h"
#include "Vano/MainWindow/XQVanoLibraryCollectionView.h"

class XQVanoLibraryManagerWindow : public QDialog, public XQVanoSheetParent {
    Q_OBJECT

public:
    // Shown as a sheet: modal to the parent window.
    explicit XQVanoLibraryManagerWindow(QWidget* parent = nullptr);

    XQVanoLibraryManagerController& controller() { return controller_; }
    XQVanoLibraryCollectionView* libraryBrowser() const { return libraryBrowser_; }
    QPushButton* addButton() const { return addButton_; }

    // Fills the sheet: set the delegate and enabledItemIDs first.
    void windowDidLoad();
    void endSheet(QObject* sheetController, int returnCode) override;

private:
    XQVanoLibraryManagerController controller_;
    QScrollArea* scrollArea_;
    XQVanoLibraryCollectionView* libraryBrowser_;
    QPushButton* addButton_;
};
