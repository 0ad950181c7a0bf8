// The base of every item controller of the collection views: the size and paddings that drive the layout,
// the selection flags, the represented item, and the item's view, made the first time it is shown and kept while
// the item stays near the part of the collection in sight. What a view shows lives in its controller (or its
// item), so a view let go and made again shows the same. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include "Platform/ArrayController.h"

class XQVanoCollectionItemViewController : public QObject {
    Q_OBJECT
    // A width of +infinity asks for the whole row.
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected)
    Q_PROPERTY(bool selectedForContextualMenu READ selectedForContextualMenu WRITE setSelectedForContextualMenu)
    Q_PROPERTY(bool hasLoadedView READ hasLoadedView)
    Q_PROPERTY(double paddingTop READ paddingTop WRITE setPaddingTop)
    Q_PROPERTY(double paddingBottom READ paddingBottom WRITE setPaddingBottom)
    Q_PROPERTY(double paddingLeft READ paddingLeft WRITE setPaddingLeft)
    Q_PROPERTY(double paddingRight READ paddingRight WRITE setPaddingRight)
    Q_PROPERTY(Platform::ObjectPtr representedObject READ representedObject WRITE setRepresentedObject)

public:
    // The plain initialiser, as the collection view makes controllers; a subclass names its window file.
    explicit XQVanoCollectionItemViewController(QObject* parent = nullptr);
    explicit XQVanoCollectionItemViewController(const QString& nibName, QObject* parent = nullptr);
    // The view goes with its controller.
    ~XQVanoCollectionItemViewController() override;

    // The window file the view is built after; empty for the base class.
    const QString& nibName() const { return nibName_; }

    bool selected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool selectedForContextualMenu() const { return selectedForContextualMenu_; }
    virtual void setSelectedForContextualMenu(bool selected) { selectedForContextualMenu_ = selected; }
    // Whether the view is made: the collection view asks, so that it never makes a view only to remove it.
    bool hasLoadedView() const { return hasLoadedView_; }

    // Space the item wants above and below it (the row's largest counts), and, for a full-width item only, its
    // insets from the view's left and right edges. Read at the next layout pass, which a change does not start:
    // the collection only learns that its layout is no longer good (paddingChanged).
    double paddingTop() const { return paddingTop_; }
    void setPaddingTop(double value) { setPadding(paddingTop_, value); }
    double paddingBottom() const { return paddingBottom_; }
    void setPaddingBottom(double value) { setPadding(paddingBottom_, value); }
    double paddingLeft() const { return paddingLeft_; }
    void setPaddingLeft(double value) { setPadding(paddingLeft_, value); }
    double paddingRight() const { return paddingRight_; }
    void setPaddingRight(double value) { setPadding(paddingRight_, value); }

    QSizeF size() const { return size_; }
    // Notifies each change: the collection view lays out again at once.
    void setSize(const QSizeF& size);

    // The item shown; set and cleared by the collection view.
    const Platform::ObjectPtr& representedObject() const { return representedObject_; }
    virtual void setRepresentedObject(const Platform::ObjectPtr& object) { representedObject_ = object; }

    // The view, made (loaded) on the first call; none when the controller makes no view.
    QObject* view();
    // The view when it was made, without making it.
    QObject* viewIfLoaded() const { return view_.data(); }
    // Marks the view loaded, then makes it.
    void loadView();
    // Deletes the view, out of the view tree, and marks it not loaded: the collection view lets go of the views of
    // items far out of sight. The next call of view() makes it again.
    void releaseView();

    // "<class name>(<address>)"
    QString description() const;

signals:
    void sizeChanged(const QSizeF& size);
    void paddingChanged();

protected:
    // Makes the view (a widget, in the window's widgets); the controller owns it. The base makes none.
    virtual QObject* makeView() { return nullptr; }

private:
    void setPadding(double& padding, double value) {
        if (padding == value) return;
        padding = value;
        emit paddingChanged();
    }

    QString nibName_;
    bool selected_ = false;
    bool selectedForContextualMenu_ = false;
    bool hasLoadedView_ = false;
    double paddingTop_ = 0;
    double paddingBottom_ = 0;
    double paddingLeft_ = 0;
    double paddingRight_ = 0;
    QSizeF size_{0, 0};
    Platform::ObjectPtr representedObject_;
    QPointer<QObject> view_;
};
