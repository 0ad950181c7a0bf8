/*
 * Gives Qt's accessibility layer its interfaces for the window's lists, items, progress bars and
 * play heads. install() registers factory(), which picks an interface by class name or, for list
 * items, by finding the widget in the table that describeItem() fills. The interfaces store no
 * values of their own: they ask the widget, player or callbacks at each query.
 * itemMayHaveChanged() compares the callbacks' answers with the last ones in that table and sends
 * an event when they differ.
 */
#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <mutex>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Vano/Look/XQAccessibility.h"
#include "Vano/MainWindow/XQStyledProgress.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"

namespace XQVanoMainWindowAccessibility {
namespace {

// The last values are what itemMayHaveChanged() compares with; both start false, so an item
// selected from the start counts as a change at the first check.
struct Described {
    Item item;
    bool lastSelected = false;
    bool lastExpanded = false;
};

// The widgets described as items, with what they last told of their selection.
QHash<const QWidget*, Described>& items() {
    // Keyed by address, so an entry must go when its widget does: a new widget at the same address
    // would otherwise pass for the old item.
    static QHash<const QWidget*, Described> described;
    return described;
}

class ListItem : public QAccessibleWidget {
public:
    explicit ListItem(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        const auto found = items().constFind(widget());
        if (kind == QAccessible::Name && found != items().constEnd() && found->item.name) return found->item.name();
        if (kind == QAccessible::Description && found != items().constEnd() && found->item.description)
            return found->item.description();
        return QAccessibleWidget::text(kind);
    }
    // An absent callback leaves its flags alone, so an item that cannot be selected or expanded is
    // not presented as merely unselected or collapsed.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto found = items().constFind(widget());
        if (found != items().constEnd() && found->item.selected) {
            state.selectable = true;
            state.selected = found->item.selected();
        }
        if (found != items().constEnd() && found->item.expanded) {
            state.expandable = true;
            state.expanded = found->item.expanded();
        }
        return state;
    }
};

class ProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBar(XQStyledProgress* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // The cast is unchecked: it relies on factory() making this only for an XQStyledProgress.
    XQStyledProgress* bar() const { return static_cast<XQStyledProgress*>(object()); }
    // Qt reaches the value methods through this cast; without it the bar would have a role but no
    // value interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            const double span = bar()->maxValue() - bar()->minValue();
            // From 0 to 200, a value of 50 gives 0.25 and reads "25 %"; an empty or reversed range
            // gives 0, which also avoids dividing by zero.
            const double share = span > 0 ? (bar()->doubleValue() - bar()->minValue()) / span : 0;
            return QStringLiteral("%1 %").arg(qRound(share * 100));
        }
        if (kind == QAccessible::Name && QAccessibleWidget::text(kind).isEmpty()) return QStringLiteral("Progress");
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return bar()->doubleValue(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return bar()->maxValue(); }
    QVariant minimumValue() const override { return bar()->minValue(); }
    QVariant minimumStepSize() const override { return 0; }
};

// The window's overall progress in its toolbar: the first of its bars, the scheduler's progress.
class BatchProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BatchProgress(XQVanoClipBatchProgressView* view) : QAccessibleWidget(view, QAccessible::ProgressBar) {}

    double share() const {
        const QList<QObject*> delegates = static_cast<XQVanoClipBatchProgressView*>(object())->progressDelegates();
        // The property is read by name, so one that is missing counts as 0; 1.2 is held to 1 and
        // reads "100 %".
        return delegates.isEmpty() ? 0.0 : std::clamp(delegates.first()->property("progress").toDouble(), 0.0, 1.0);
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return QStringLiteral("%1 %").arg(qRound(share() * 100));
        if (kind == QAccessible::Name && QAccessibleWidget::text(kind).isEmpty())
            return QStringLiteral("Batch Progress");
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return share(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 0; }
};

// A player's play head: a slider over the movie's time, its value the picture shown, its description the play
// range the trim handles set.
class PlayHead : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PlayHead(XQVKPlayHead* head) : QAccessibleWidget(head, QAccessible::Slider) {}

    XQVKMoviePlayerPtr player() const {
        // Walks up the parents at each call, so the head follows whatever player its view holds
        // now. Outside such a view there is none, and the callers fall back to 0 or to the default
        // text.
        for (QObject* up = object(); up; up = up->parent())
            if (auto* view = qobject_cast<XQVKPlayerView*>(up)) return view->player();
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        const XQVKMoviePlayerPtr shown = player();
        if (kind == QAccessible::Name && QAccessibleWidget::text(kind).isEmpty()) return QStringLiteral("Play head");
        if (kind == QAccessible::Value && shown)
            return QStringLiteral("%1 s").arg(currentValue().toDouble(), 0, 'f', 2);
        if (kind == QAccessible::Description && shown) {
            return QStringLiteral("In %1 s, out %2 s")
                .arg(CMTimeGetSeconds(shown->inPointTime()), 0, 'f', 2)
                .arg(CMTimeGetSeconds(shown->outPointTime()), 0, 'f', 2);
        }
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override {
        const XQVKMoviePlayerPtr shown = player();
        const CMTime time = shown ? shown->displayedTime() : kCMTimeInvalid;
        // An invalid or indefinite time has no finite number of seconds, so it reads as 0.
        return CMTIME_IS_NUMERIC(time) ? CMTimeGetSeconds(time) : 0.0;
    }
    void setCurrentValue(const QVariant& value) override {
        // The value is in seconds, as in currentValue(); at a timescale of 600, 2.5 s becomes
        // 1500/600.
        if (const XQVKMoviePlayerPtr shown = player()) shown->seekToTime(CMTimeMakeWithSeconds(value.toDouble(), 600));
    }
    QVariant maximumValue() const override {
        const XQVKMoviePlayerPtr shown = player();
        return shown ? CMTimeGetSeconds(shown->duration()) : 0.0;
    }
    QVariant minimumValue() const override { return 0.0; }
    // One step is one frame's duration in seconds: 0.04 at 25 frames a second.
    QVariant minimumStepSize() const override {
        const XQVKMoviePlayerPtr shown = player();
        return shown ? CMTimeGetSeconds(shown->frameDuration()) : 0.0;
    }
};

// Qt asks with the widget's own class name first and then, while the answer is null, with its base
// classes' names, so a subclass of XQVanoCollectionView still becomes a list. The returned
// interface is Qt's to delete.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String("XQStyledProgress")) return new ProgressBar(static_cast<XQStyledProgress*>(widget));
    if (className == QLatin1String("XQVanoClipBatchProgressView"))
        return new BatchProgress(static_cast<XQVanoClipBatchProgressView*>(widget));
    if (className == QLatin1String("XQVanoCollectionView")) return new QAccessibleWidget(widget, QAccessible::List);
    if (className == QLatin1String("XQVKPlayHead")) return new PlayHead(static_cast<XQVKPlayHead*>(widget));
    // The items are found by the widget itself, whatever its class.
    if (items().contains(widget) && className == QLatin1String(widget->metaObject()->className()))
        return new ListItem(widget);
    return nullptr;
}

}  // namespace

void install() {
    XQAccessibility::install();
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

// Describing a widget again replaces its entry and resets the last values. Installing here means
// callers need not call install() beforehand.
void describeItem(QWidget& widget, Item item) {
    install();
    items().insert(&widget, {std::move(item), false});
    // destroyed comes from QObject's destructor, when the widget part is already gone, so the
    // address serves as a key only and is not dereferenced.
    QObject::connect(&widget, &QObject::destroyed, [key = &widget] { items().remove(key); });
}

void itemMayHaveChanged(QWidget& widget) {
    const auto found = items().find(&widget);
    if (found == items().end()) return;
    QAccessible::State changed;
    if (found->item.selected && found->item.selected() != found->lastSelected) {
        found->lastSelected = !found->lastSelected;
        changed.selected = true;
    }
    if (found->item.expanded && found->item.expanded() != found->lastExpanded) {
        found->lastExpanded = !found->lastExpanded;
        changed.expanded = true;
    }
    // The stored values are brought up to date before this test, so changes made while no reader
    // is active are not told later.
    if (!(changed.selected || changed.expanded) || !QAccessible::isActive()) return;
    // The event says which states changed, not their new values; those come from
    // ListItem::state().
    QAccessibleStateChangeEvent event(&widget, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace XQVanoMainWindowAccessibility
