// The view of the window's progress tab: the progress list in a scroll area, kept by its controller. Made with
// the window (or just its scheduler), it shows the scheduler's entries from then on by itself.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoProgressSidebarController.h"
#include "Vano/MainWindow/XQVanoProgressSidebarCollectionView.h"

class XQVanoWindowController;

class XQVanoProgressSidebarView : public QWidget {
    Q_OBJECT

public:
    explicit XQVanoProgressSidebarView(XQVanoConversionScheduler& scheduler, QWidget* parent = nullptr);
    explicit XQVanoProgressSidebarView(XQVanoWindowController& window, QWidget* parent = nullptr);

    XQVanoProgressSidebarController& controller() { return controller_; }
    XQVanoProgressSidebarCollectionView* progressCollectionView() const { return progressCollectionView_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

    QSize sizeHint() const override { return {260, 300}; }

private:
    XQVanoProgressSidebarController controller_;
    QScrollArea* scrollArea_;
    XQVanoProgressSidebarCollectionView* progressCollectionView_;
};
