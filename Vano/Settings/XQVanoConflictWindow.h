// The pre-batch problems sheet: the problems outline in a tree view whose wrapped rows are measured again when
// its column is resized, and the buttons "Continue" (off while a problem is fatal) and "Cancel", in the order of
// every confirmation. Shown window-
// modal over the main window by XQVanoProblemsSheet, which the window's batch start asks.
#pragma once

#include <QDialog>
#include <QPointer>
#include <utility>
#include <vector>

#include "Vano/Settings/Core/XQVanoConflictWindowController.h"
#include "Vano/Settings/Core/XQVanoProblemsSheetPresenter.h"

class QPushButton;
class QTreeView;

class XQVanoConflictWindow : public QDialog {
    Q_OBJECT

public:
    // The controller stays the caller's; it outlives the window.
    XQVanoConflictWindow(XQVanoConflictWindowController& controller, QWidget* parent = nullptr);

    QTreeView* errorOutline() const { return errorOutline_; }
    QPushButton* continueButton() const { return continueButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    XQVanoConflictWindowController& controller_;
    QTreeView* errorOutline_;
    QPushButton* continueButton_;
    QPushButton* cancelButton_;
};

// Shows the problems sheet over a window and asks for the user's attention.
class XQVanoProblemsSheet : public XQVanoProblemsSheetPresenter {
public:
    // How long a sheet's controller is kept after the sheet ended.
    static constexpr int releaseDelayMs = 10000;

    explicit XQVanoProblemsSheet(QWidget* window) : window_(window) {}
    // Sheets and controllers still kept go with it.
    ~XQVanoProblemsSheet() override;
    void requestUserAttention() override;
    void beginProblemsSheet(const XQVanoOutputFileErrors& errors, std::function<void(int)> completion) override;
    // The sheet shown now, if any.
    XQVanoConflictWindow* currentSheet() const { return current_; }

private:
    QPointer<QWidget> window_;
    QPointer<XQVanoConflictWindow> current_;
    std::vector<std::pair<QPointer<XQVanoConflictWindowController>, QPointer<XQVanoConflictWindow>>> kept_;
};
