// The overlay editor's window: the canvas in the output frame's proportions, the buttons that add text boxes,
// pictures and metadata tokens and change the stacking order, and the controls of the selected text items
// (font, size, alignment, text and background colours). It owns the editor's core and is the overlay editor the
// settings pane opens; every rule is the core's.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <memory>

#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class XQVanoOverlayView;

class XQVanoOverlayEditorWindow : public QWidget, public XQVanoOverlayEditor {
    Q_OBJECT

public:
    // frameSize answers the output frame's size, which the canvas takes the proportions of (16:9 when it
    // answers an empty size); asked each time the window is shown.
    explicit XQVanoOverlayEditorWindow(std::function<QSizeF()> frameSize = {}, QWidget* parent = nullptr);
    ~XQVanoOverlayEditorWindow() override;

    XQVanoOverlayEditorWindowController& controller() { return *controller_; }
    XQVanoOverlayView* overlayView() const { return overlayView_; }
    QPushButton* metadataButton() const { return metadataButton_; }
    QButtonGroup* alignmentControl() const { return alignmentControl_; }

    // The pane's side.
    void showWindow() override;
    void loadOverlayItemsDescription(const QVariantList& items) override;
    QVariantList overlayItemsDescription() const override;
    void setChangedHandler(std::function<void()> handler) override;

    // The canvas's proportions (width over height).
    double canvasAspect() const { return aspect_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void validateControls();
    void showSelection();
    void chooseColor(bool background);
    // Applies a change to every selected text item.
    void forSelectedText(const std::function<void(XQVanoTextOverlayItem&)>& change);
    void chooseImageFile(std::function<void(const QString&)> done);

    std::unique_ptr<XQVanoOverlayEditorWindowController> controller_;
    std::function<QSizeF()> frameSize_;
    double aspect_ = 16.0 / 9.0;
    QWidget* canvasBox_ = nullptr;
    XQVanoOverlayView* overlayView_ = nullptr;
    QPushButton* metadataButton_ = nullptr;
    QButtonGroup* alignmentControl_ = nullptr;
    QComboBox* fontMenu_ = nullptr;
    QDoubleSpinBox* sizeField_ = nullptr;
    QPushButton* fontColorButton_ = nullptr;
    QPushButton* backgroundColorButton_ = nullptr;
    QList<QPair<QAbstractButton*, XQVanoOverlayEditorWindowController::Action>> stackingButtons_;
    QPushButton* deleteButton_ = nullptr;
};
