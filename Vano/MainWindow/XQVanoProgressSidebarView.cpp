/*
 * Wraps the progress list in a scroll area and joins three parts: the list's model goes to the
 * controller, the controller follows the scheduler, and the list gets two callbacks that reach the
 * scheduler directly.
 */
#include "Vano/MainWindow/XQVanoProgressSidebarView.h"

#include <QPointer>
#include <QVBoxLayout>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"

XQVanoProgressSidebarView::XQVanoProgressSidebarView(XQVanoConversionScheduler& scheduler, QWidget* parent)
    : QWidget(parent) {
    setObjectName(XQVanoProgressSidebarController::nibName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list takes the focus and is scrolled to: the area is no stop of Tab.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    progressCollectionView_ = new XQVanoProgressSidebarCollectionView;
    progressCollectionView_->setAccessibleName(QStringLiteral("Conversions"));
    scrollArea_->setWidget(progressCollectionView_);
    layout->addWidget(scrollArea_);
    progressCollectionView_->awakeFromNib();
    controller_.awakeFromNib(&progressCollectionView_->model());
    controller_.followScheduler(scheduler);
    // The guarded pointer turns null when the scheduler is destroyed. A callback run after that
    // clears nothing and answers that nothing can be cleared.
    const QPointer<XQVanoConversionScheduler> target(&scheduler);
    progressCollectionView_->setClearing(
        [target] {
            if (target) target->clearBatchProgress();
        },
        [target] { return target && target->canClearBatchProgress(); });
}

XQVanoProgressSidebarView::XQVanoProgressSidebarView(XQVanoWindowController& window, QWidget* parent)
    : XQVanoProgressSidebarView(window.scheduler(), parent) {}
