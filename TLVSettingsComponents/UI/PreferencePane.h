// One pane of a preferences window, as the window asks for it: its identity and toolbar item, its widget and the
// size the window gives it. The window owns the panes; a pane makes its widget when first asked, and the window
// takes that widget into its own hierarchy. Main thread only.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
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

    // A toolbar image of one glyph, white on a rounded gray tile, for panes whose platform image has no
    // equivalent here: every pane's image has the same size and weight whatever icon theme the desktop has (or
    // none, as on a bare X server).
    static QIcon glyphImage(const QString& glyph, qreal points);

protected:
    explicit PreferencePane(QSize size) : size_(size) {}
    virtual QWidget* makeWidget() = 0;

private:
    QPointer<QWidget> widget_;
    QSize size_;
};

// A pane over a model: made with the model (or making its own), showing the model's view, which takes the pane's
// identifier as its name. View is a widget made from a std::shared_ptr<Model>.
template <typename Model, typename View>
class ModelPreferencePane : public PreferencePane {
public:
    const std::shared_ptr<Model>& model() const { return model_; }
    QString viewIdentifier() const override { return identifier_; }

protected:
    ModelPreferencePane(QSize size, QString identifier, std::shared_ptr<Model> model)
        : PreferencePane(size),
          identifier_(std::move(identifier)),
          model_(model ? std::move(model) : std::make_shared<Model>()) {}

    QWidget* makeWidget() override {
        auto* view = new View(model_);
        view->setObjectName(identifier_);
        return view;
    }

private:
    QString identifier_;
    std::shared_ptr<Model> model_;
};

}  // namespace TLVSettingsComponents
