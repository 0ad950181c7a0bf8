// One pane of a preferences window, as the window asks for it: its identity and toolbar item, its widget and the
// size the window gives it. The window owns the panes; a pane makes its widget when first asked, and the window
// takes that widget into its own hierarchy. Main thread only.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace TLVSettingsComponents {

class PreferencePane {
public:
    virtual ~PreferencePane() {
        // The window may already have deleted it with its own hierarchy.
        delete widget_;
    }

    // Tells the panes of one window apart.
    virtual QString viewIdentifier() const = 0;
    virtual std::optional<QString> toolbarItemLabel() const = 0;
    // A null icon when the pane has none.
    virtual QIcon toolbarItemImage() const = 0;

    // The pane's widget, made on the first call.
    QWidget* widget() {
        if (!widget_) widget_ = makeWidget();
        return widget_;
    }
    bool isWidgetLoaded() const { return !widget_.isNull(); }

    // In points. A window shows the pane at least this large, larger when its widget cannot be laid out smaller.
    QSize size() const { return size_; }
    void setSize(QSize size) { size_ = size; }

protected:
    explicit PreferencePane(QSize size) : size_(size) {}
    virtual QWidget* makeWidget() = 0;

private:
    QPointer<QWidget> widget_;
    QSize size_;
};

}  // namespace TLVSettingsComponents
