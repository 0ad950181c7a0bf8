// The preview window on screen: the kit's player view (picture, play button, play head with trim handles, time)
// over a bar with the flag and LUT buttons. It shows its controller's state and forwards clicks and closing; every
// rule is XQVanoPreviewWindowController's. The window goes when its controller goes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "Vano/MainWindow/Core/XQVanoPreviewWindowController.h"

class QPushButton;
class XQVKPlayerView;
class XQVanoWindowFilePicker;

class XQVanoPreviewWindow : public QWidget, public XQVanoPreviewWindowView {
    Q_OBJECT

public:
    // A preview controller whose window is this one: its alerts show over it, its file panel opens over it.
    static XQVanoPreviewWindowControllerPtr makeController(XQVanoWindowPorts mainPorts,
                                                           Platform::UserDefaults* defaults,
                                                           XQVanoOrbicastLinkFactory links = {});

    explicit XQVanoPreviewWindow(XQVanoPreviewWindowController& controller,
                                 std::shared_ptr<TLVSharedModels::AlertPresenter> alerts,
                                 std::shared_ptr<XQVanoWindowFilePicker> filePicker, QWidget* parent = nullptr);
    ~XQVanoPreviewWindow() override;

    XQVKPlayerView* playerView() const { return playerView_; }
    QPushButton* flagButton() const { return flagButton_; }
    QPushButton* lutButton() const { return lutButton_; }

    // XQVanoPreviewWindowView
    bool hasPlayerView() const override { return playerView_ != nullptr; }
    void setPlayer(const XQVKMoviePlayerPtr& player) override;
    void setRotation(float degrees) override;
    void setError(const Platform::ErrorRef& error) override;
    void setAllowUserTrimming(bool allow) override;
    void setInPointTime(float seconds) override;
    void setOutPointTime(float seconds) override;
    CMTime trimStart() const override;
    CMTime trimEnd() const override;
    void observeTrims(std::function<void()> trimStartChanged, std::function<void()> trimEndChanged) override;
    void setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback) override;
    void setWindowTitle(const QString& title) override { QWidget::setWindowTitle(title); }
    void showWindow() override;
    void performClose() override { close(); }
    void dispose() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void bindClip();
    void showFlag();

    XQVanoPreviewWindowController* controller_;
    XQVKPlayerView* playerView_ = nullptr;
    QPushButton* flagButton_ = nullptr;
    QPushButton* lutButton_ = nullptr;
    std::function<void()> trimStartChanged_, trimEndChanged_;
    QMetaObject::Connection flagObservation_;
};
