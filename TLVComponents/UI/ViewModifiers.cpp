/*
 * Adds overlays, delayed hover reports and button shortcuts to existing widgets by attaching
 * helper objects instead of subclassing them. An overlay is placed by hand inside a stack whose
 * layout knows only the content. Hover reports flow from an event filter on the view into a
 * DelayedOnHover gate that is a child of that view. Shortcuts are children of their button and go
 * through its click(). The hover and shortcut helpers look for an earlier attachment first, so
 * repeated calls do not stack up.
 */
#include "TLVComponents/UI/ViewModifiers.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QWidget>

#include "TLVComponents/DelayedOnHover.h"

namespace TLVComponents {
namespace {

// The content in the stack's layout; the overlay beside the layout, so its size never sizes the stack.
class OverlayStack : public QWidget {
public:
    OverlayStack(QWidget* content, QWidget* overlay) : overlay_(overlay) {
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 0, 0);
        if (overlay_) {
            overlay_->setParent(this);
            overlay_->raise();
            overlay_->installEventFilter(this);
        }
    }

protected:
    // The overlay is outside the layout, so nothing else moves it when the stack's size changes.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeOverlay();
    }
    // The overlay's own layout posts LayoutRequest when its contents change, possibly with a new
    // size hint, so it is placed again. The event still reaches the overlay.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == overlay_ && event->type() == QEvent::LayoutRequest) placeOverlay();
        return QWidget::eventFilter(watched, event);
    }

private:
    void placeOverlay() {
        if (!overlay_) return;
        const QSizePolicy policy = overlay_->sizePolicy();
        // The hint is raised to the minimum sizes first and cut to the stack last, so the stack's
        // size wins. In a 200 by 40 stack, a hint of 60 by 60 becomes 60 by 40 and is laid at x
        // 70, y 0.
        QSize hint = overlay_->sizeHint().expandedTo(overlay_->minimumSizeHint()).expandedTo(overlay_->minimumSize());
        hint = hint.boundedTo(overlay_->maximumSize()).boundedTo(size());
        const QSize laid(policy.horizontalPolicy() & QSizePolicy::ExpandFlag ? width() : hint.width(),
                         policy.verticalPolicy() & QSizePolicy::ExpandFlag ? height() : hint.height());
        overlay_->setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, laid, rect()));
    }

    // Becomes null if the overlay is deleted elsewhere, which turns later placements into no-ops.
    QPointer<QWidget> overlay_;
};

// Passes the view's appearances and its pointer's comings and goings to the hover gate.
class HoverEvents : public QObject {
public:
    HoverEvents(DelayedOnHover* gate, QWidget* view) : QObject(gate), gate_(gate) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                gate_->appear();
                break;
            case QEvent::Enter:
                gate_->hover(true);
                break;
            case QEvent::Leave:
                gate_->hover(false);
                break;
            default:
                break;
        }
        return false;
    }

private:
    DelayedOnHover* gate_;
};

void addClickingShortcut(QAbstractButton* button, const QList<QKeySequence>& keys, const QString& name) {
    // One shortcut with this name is enough to show that the whole set was added before.
    if (!button || button->findChild<QShortcut*>(name, Qt::FindDirectChildrenOnly)) return;
    for (const QKeySequence& key : keys) {
        // A shortcut whose parent is disabled or hidden does not fire, so the button's state rules.
        auto* shortcut = new QShortcut(key, button);
        shortcut->setObjectName(name);
        // If two enabled, visible buttons in a window hold the same key, Qt reports the shortcut
        // as ambiguous and neither is clicked.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
    }
}

}  // namespace

QWidget* conditionalOverlay(QWidget* content, const std::function<QWidget*()>& overlay) {
    return new OverlayStack(content, overlay ? overlay() : nullptr);
}

QWidget* delayedOnHover(QWidget* view, quint64 milliSeconds, std::function<void(bool)> onHover) {
    if (!view) return view;
    // Direct children only, so a gate belonging to a nested widget is not mistaken for this
    // view's.
    if (auto* gate = view->findChild<DelayedOnHover*>(QString(), Qt::FindDirectChildrenOnly)) {
        gate->setMilliSeconds(milliSeconds);
        return view;
    }
    auto* gate = new DelayedOnHover(milliSeconds, std::move(onHover), view);
    new HoverEvents(gate, view);
    // A view already on screen sends no Show event now, so its appearance is reported by hand.
    if (view->isVisible()) gate->appear();
    return view;
}

QAbstractButton* conditionalDefaultActionKeyboardShortCut(QAbstractButton* button) {
    addClickingShortcut(button, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                        QStringLiteral("defaultActionKeyboardShortCut"));
    return button;
}

QAbstractButton* conditionalCancelActionKeyboardShortCut(QAbstractButton* button) {
    addClickingShortcut(button, {QKeySequence(Qt::Key_Escape)}, QStringLiteral("cancelActionKeyboardShortCut"));
    return button;
}

}  // namespace TLVComponents
