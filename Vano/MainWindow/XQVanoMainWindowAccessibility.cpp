#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QString>
#include <mutex>

#include "Vano/MainWindow/XQStyledProgress.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"

namespace XQVanoMainWindowAccessibility {
namespace {

struct Described {
    Item item;
    bool lastSelected = false;
};

// The widgets described as items, with what they last told of their selection.
QHash<const QWidget*, Described>& items() {
    static QHash<const QWidget*, Described> described;
    return described;
}

class ListItem : public QAccessibleWidget {
public:
    explicit ListItem(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        const auto found = items().constFind(widget());
        if (kind == QAccessible::Name && found != items().constEnd() && found->item.name) return found->item.name();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const auto found = items().constFind(widget());
        if (found != items().constEnd() && found->item.selected) {
            state.selectable = true;
            state.selected = found->item.selected();
        }
        return state;
    }
};

class ProgressBar : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBar(XQStyledProgress* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    XQStyledProgress* bar() const { return static_cast<XQStyledProgress*>(object()); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            const double span = bar()->maxValue() - bar()->minValue();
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

QAccessibleInterface* factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    if (className == QLatin1String("XQStyledProgress")) return new ProgressBar(static_cast<XQStyledProgress*>(widget));
    if (className == QLatin1String("XQVanoCollectionView")) return new QAccessibleWidget(widget, QAccessible::List);
    // The items are found by the widget itself, whatever its class.
    if (items().contains(widget) && className == QLatin1String(widget->metaObject()->className()))
        return new ListItem(widget);
    return nullptr;
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(&factory); });
}

void describeItem(QWidget& widget, Item item) {
    install();
    items().insert(&widget, {std::move(item), false});
    QObject::connect(&widget, &QObject::destroyed, [key = &widget] { items().remove(key); });
}

void itemMayHaveChanged(QWidget& widget) {
    const auto found = items().find(&widget);
    if (found == items().end() || !found->item.selected) return;
    const bool selected = found->item.selected();
    if (selected == found->lastSelected) return;
    found->lastSelected = selected;
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(&widget, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace XQVanoMainWindowAccessibility
