// The feature library sheet's rules: it lists the nine batch features as tiles, switched on as the identifiers
// it is given say, and on confirming hands back the identifiers of the features left on, in the features'
// fixed order, and ends the sheet. Made anew for each showing. Main thread only.
#pragma once

#include <QPointer>
#include <QStringList>

#include "Platform/ArrayController.h"
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"
#include "Vano/Presets/XQVanoLibraryItem.h"

// The window a sheet runs on: it ends the sheet with a return code.
class XQVanoSheetParent {
public:
    virtual ~XQVanoSheetParent() = default;
    virtual void endSheet(QObject* sheetController, int returnCode) = 0;
};

class XQVanoLibraryManagerController : public QObject {
    Q_OBJECT

public:
    // The platform's "continue" response, with which confirming ends the sheet.
    static constexpr int continueResponse = -1002;

    using QObject::QObject;

    // Held weakly: once the parent's object is gone, confirming ends nothing.
    XQVanoSheetParent* delegate() const { return delegateObject_ ? delegate_ : nullptr; }
    void setDelegate(XQVanoSheetParent* delegate, QObject* object);
    // The sheet's library collection, not owned (held weakly).
    XQVanoCollectionViewModel* libraryBrowser() const { return libraryBrowser_; }
    void setLibraryBrowser(XQVanoCollectionViewModel* browser) { libraryBrowser_ = browser; }
    Platform::ArrayController& libraryItemsController() { return libraryItemsController_; }
    QList<XQVanoLibraryItemPtr> libraryItems() const;
    QStringList enabledItemIDs() const { return enabledItemIDs_.value_or(QStringList()); }
    void setEnabledItemIDs(const QStringList& identifiers) { enabledItemIDs_ = identifiers; }

    // Fills the sheet: the nine features in their fixed order, those named by enabledItemIDs switched on.
    void windowDidLoad();
    // The confirming action: enabledItemIDs becomes the features left on, and the sheet ends.
    void add();

private:
    XQVanoSheetParent* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
    QPointer<XQVanoCollectionViewModel> libraryBrowser_;
    Platform::ArrayController libraryItemsController_;
    std::optional<QStringList> enabledItemIDs_;
};
