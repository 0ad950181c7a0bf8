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
class QLabel;
class QPushButton;
class XQVanoOverlayView;

class XQVanoOverlayEditorWindow : public QWidget, public XQVanoOverlayEditor {
    Q_OBJECT

public:
    // The canvas takes the proportions of the output frame the pane gives (setOutputFrame), 16:9 until it does.
    explicit XQVanoOverlayEditorWindow(QWidget* parent = nullptr);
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
    void setOutputFrame(const XQVanoOverlayFrame& frame) override;

    // The canvas's proportions (width over height).
    double canvasAspect() const;
    // Says when the clips' frames differ in shape, and whose the canvas shows; hidden otherwise.
    QLabel* frameNote() const { return frameNote_; }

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

    void showOutputFrame();

    std::unique_ptr<XQVanoOverlayEditorWindowController> controller_;
    QWidget* canvasBox_ = nullptr;
    QLabel* frameNote_ = nullptr;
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
