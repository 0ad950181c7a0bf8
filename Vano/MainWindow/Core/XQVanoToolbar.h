// The main window's toolbar without its widgets: the items its window file places, in order, which of them its
// delegate allows (an item it does not allow is not shown), and the one item the toolbar keeps centred in the
// window whatever stands beside it. The widgets build the bar from shownItemIdentifiers(). Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class XQVanoToolbar;

// Says which items a toolbar may show, in the order the toolbar offers them.
class XQVanoToolbarDelegate {
public:
    virtual ~XQVanoToolbarDelegate() = default;
    virtual QStringList toolbarAllowedItemIdentifiers(const XQVanoToolbar& toolbar) const = 0;
};

class XQVanoToolbar : public QObject {
    Q_OBJECT

public:
    // The standard items: a space that takes what room is left, a space of fixed width, a separating line.
    static inline const QString flexibleSpaceItemIdentifier = QStringLiteral("flexibleSpace");
    static inline const QString spaceItemIdentifier = QStringLiteral("space");
    static inline const QString separatorItemIdentifier = QStringLiteral("separator");

    // The items as the window file places them, left to right.
    explicit XQVanoToolbar(QStringList itemIdentifiers, QObject* parent = nullptr);

    QStringList itemIdentifiers() const { return itemIdentifiers_; }
    // Held weakly: the delegate (the window's controller) outlives its toolbar. None allows nothing.
    XQVanoToolbarDelegate* delegate() const { return delegate_; }
    void setDelegate(XQVanoToolbarDelegate* delegate);
    // The item kept in the middle of the window; empty for none.
    QString centeredItemIdentifier() const { return centeredItemIdentifier_; }
    void setCenteredItemIdentifier(const QString& identifier);
    // The window file's items that the delegate allows, in their order.
    QStringList shownItemIdentifiers() const;

signals:
    // What the toolbar shows changed: its delegate or its centred item.
    void itemsChanged();

private:
    QStringList itemIdentifiers_;
    XQVanoToolbarDelegate* delegate_ = nullptr;
    QString centeredItemIdentifier_;
};
