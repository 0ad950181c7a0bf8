/*
 * Puts a toolbar of checkable actions over a stack of pages, one action and one page for each
 * pane. The constructor adds only empty host pages, and selectPane moves a pane's widget into its
 * host, checks the action and fits the window to the pane. Pane, page and action share one index,
 * so the three have to be added in the same order.
 */
#include "Vano/ApplicationUI/XQVanoPreferencesWindowController.h"

#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

XQVanoPreferencesWindowController::XQVanoPreferencesWindowController(const QString& title, Panes panes)
    : panes_(std::move(panes)), window_(std::make_unique<QMainWindow>()) {
    QMainWindow* window = window_.get();
    window->setWindowTitle(title);
    toolbar_ = new QToolBar(window);
    toolbar_->setObjectName(QStringLiteral("preferencesToolbar"));
    toolbar_->setAccessibleName(title);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    // With this action hidden and the window's context menu off, the user has no menu from which
    // to hide the toolbar, the only way to the panes.
    toolbar_->toggleViewAction()->setVisible(false);
    window->addToolBar(Qt::TopToolBarArea, toolbar_);
    window->setContextMenuPolicy(Qt::NoContextMenu);
    stack_ = new QStackedWidget(window);
    window->setCentralWidget(stack_);
    paneActions_ = new QActionGroup(window);
    paneActions_->setExclusive(true);
    for (int index = 0; index < int(panes_.size()); ++index) {
        TLVSettingsComponents::PreferencePane& pane = *panes_.at(size_t(index));
        // The pane's widget joins its host when the pane is first shown.
        auto* host = new QWidget(stack_);
        auto* hostLayout = new QVBoxLayout(host);
        hostLayout->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(host);
        // A pane without a toolbar label shows its identifier instead.
        const QString label = pane.toolbarItemLabel().value_or(pane.viewIdentifier());
        QAction* action = toolbar_->addAction(pane.toolbarItemImage(), label);
        action->setObjectName(pane.viewIdentifier());
        action->setCheckable(true);
        paneActions_->addAction(action);
        // The panes are reached from the keyboard too: Tab moves along the toolbar, Space shows a pane.
        if (QWidget* button = toolbar_->widgetForAction(action)) {
            button->setFocusPolicy(Qt::TabFocus);
            button->setAccessibleName(label);
        }
        QObject::connect(action, &QAction::triggered, window, [this, index] { selectPane(index); });
    }
    if (!panes_.empty()) selectPane(0);
}

XQVanoPreferencesWindowController::~XQVanoPreferencesWindowController() = default;

void XQVanoPreferencesWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

// An index outside the panes is ignored. The stack takes the larger of the pane's size and the
// host's minimum in each direction: a 500 by 300 pane whose controls need 520 by 280 gets 520 by
// 300.
void XQVanoPreferencesWindowController::selectPane(int index) {
    if (index < 0 || index >= int(panes_.size())) return;
    TLVSettingsComponents::PreferencePane& pane = *panes_.at(size_t(index));
    QWidget* host = stack_->widget(index);
    // The loaded test comes first so that the parent is asked only of a widget that exists. Adding
    // the widget to the layout makes the host its parent, so a later selection finds it in place
    // and does not add it again.
    if (!pane.isWidgetLoaded() || pane.widget()->parentWidget() != host) host->layout()->addWidget(pane.widget());
    stack_->setCurrentIndex(index);
    // setChecked emits toggled but not triggered, so this does not call selectPane a second time.
    // It matters when the pane is chosen from code and not by a click.
    paneActions_->actions().at(index)->setChecked(true);
    // The window takes the pane's size and keeps it: the user cannot resize it. A pane whose controls need more
    // room grows rather than cut one off.
    stack_->setFixedSize(pane.size().expandedTo(host->minimumSizeHint()));
    // The layout has to take in the stack's new fixed size first; otherwise sizeHint could still
    // answer for the pane shown before.
    window_->layout()->activate();
    window_->setFixedSize(window_->sizeHint());
}

// With no panes the stack is empty and this is -1.
int XQVanoPreferencesWindowController::selectedPane() const { return stack_->currentIndex(); }

// The pane stays owned by this controller; the pointer is good only as long as the controller
// lives.
TLVSettingsComponents::PreferencePane* XQVanoPreferencesWindowController::pane(const QString& viewIdentifier) const {
    for (const auto& pane : panes_)
        if (pane->viewIdentifier() == viewIdentifier) return pane.get();
    return nullptr;
}
