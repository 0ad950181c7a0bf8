/*
 * Builds the preview window and joins its player view and buttons to the preview controller. The
 * controller drives the picture, rotation, errors and trim points through the view interface;
 * clicks, trim changes and closing travel back to it. makeController() gives the controller and
 * the window the same alert presenter and file picker, which the window then attaches to itself.
 * The controller is held as a plain pointer, so dispose() must run before it goes; after that call
 * the window no longer reaches it.
 */
#include "Vano/MainWindow/XQVanoPreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Platform/UndoManager.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vano/MainWindow/XQVanoClipFactsView.h"
#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"
#include "Vano/MainWindow/XQVanoWindowFilePicker.h"

namespace {

// The translation context is named by hand because these texts are looked up outside the class's
// own tr().
QString previewText(const char* text) { return QCoreApplication::translate("XQVanoPreviewWindow", text); }

// The flag button's text and flag while the clip is flagged.
const QColor kFlaggedInk(0x1C, 0x1C, 0x1E);

}  // namespace

XQVanoPreviewWindowControllerPtr XQVanoPreviewWindow::makeController(XQVanoWindowPorts mainPorts,
                                                                     Platform::UserDefaults* defaults,
                                                                     XQVanoOrbicastLinkFactory links) {
    // Both objects are shared: the controller uses them through its ports, and the window
    // constructor ties them to the window that the factory below creates.
    auto alerts = TLVSharedModels::AlertPresenter::make();
    auto picker = std::make_shared<XQVanoWindowFilePicker>();
    XQVanoPreviewPorts ports{alerts, picker, mainPorts.clock, mainPorts.executors, defaults};
    return XQVanoPreviewWindowController::make(
        std::move(ports),
        [alerts, picker](XQVanoPreviewWindowController& controller) -> XQVanoPreviewWindowView* {
            // The window has no parent to delete it; dispose() does that.
            return new XQVanoPreviewWindow(controller, alerts, picker);
        },
        std::move(links));
}

XQVanoPreviewWindow::XQVanoPreviewWindow(XQVanoPreviewWindowController& controller,
                                         std::shared_ptr<TLVSharedModels::AlertPresenter> alerts,
                                         std::shared_ptr<XQVanoWindowFilePicker> filePicker, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(&controller) {
    XQVanoMainWindowAccessibility::install();
    setObjectName(XQVanoPreviewWindowController::windowNibName);
    setAccessibleName(previewText("Preview"));
    setMinimumSize(360, 240);
    resize(720, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    playerView_ = new XQVKPlayerView(QRect(), this);
    playerView_->awakeFromNib();
    playerView_->setAccessibleName(previewText("Player"));
    playerView_->playerControls()->playHead()->setAccessibleName(previewText("Play head"));
    // The first label found inside the controls is taken as the time display; if there is none,
    // nothing is named.
    if (auto* time = playerView_->playerControls()->findChild<QLabel*>()) time->setAccessibleName(previewText("Time"));
    layout->addWidget(playerView_, 1);

    auto* bar = new QWidget(this);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(8, 6, 8, 8);
    flagButton_ = new QPushButton(previewText("Flag"), bar);
    flagButton_->setCheckable(true);
    flagButton_->setAccessibleName(previewText("Flag"));
    // On, the button shows a filled flag in dark ink on the flag's orange; off, an outlined grey one on a plain
    // button: the two differ at a glance in either look (showFlag).
    QIcon flag;
    // One icon carries both pictures, and the button picks between them by its checked state, so
    // showFlag() need not swap icons.
    flag.addPixmap(flagPixmap(false, 16), QIcon::Normal, QIcon::Off);
    flag.addPixmap(flagPixmap(true, 16, kFlaggedInk), QIcon::Normal, QIcon::On);
    flagButton_->setIcon(flag);
    flagButton_->setIconSize(QSize(16, 16));
    lutButton_ = new QPushButton(previewText("LUT…"), bar);
    lutButton_->setAccessibleName(previewText("Choose LUT"));
    buttons->addWidget(flagButton_);
    buttons->addWidget(lutButton_);
    buttons->addStretch(1);
    layout->addWidget(bar);

    connect(flagButton_, &QPushButton::clicked, this, [this] {
        // A checkable button has already toggled itself when clicked arrives. showFlag()
        // afterwards sets it to what the clip really says, also when the call left the flag as it
        // was.
        if (controller_) controller_->flagClip();
        showFlag();
    });
    connect(lutButton_, &QPushButton::clicked, this, [this] {
        if (controller_) controller_->enableLUT();
    });
    // The callbacks are read at each signal, so observeTrims() can set or replace them after
    // construction, and an empty one is skipped.
    connect(playerView_, &XQVKPlayerView::trimStartChanged, this, [this] {
        if (trimStartChanged_) trimStartChanged_();
    });
    connect(playerView_, &XQVKPlayerView::trimEndChanged, this, [this] {
        if (trimEndChanged_) trimEndChanged_();
    });
    connect(&controller, &XQVanoPreviewWindowController::sourceClipChanged, this, &XQVanoPreviewWindow::bindClip);

    // The main window's history, which this window shares.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    // The history is asked for at each use rather than kept, and without a controller or a history
    // the shortcut does nothing.
    connect(undo, &QAction::triggered, this, [this] {
        if (Platform::UndoManager* history = controller_ ? controller_->windowWillReturnUndoManager() : nullptr)
            history->undo();
    });
    auto* redo = new QAction(this);
    redo->setShortcut(QKeySequence::Redo);
    connect(redo, &QAction::triggered, this, [this] {
        if (Platform::UndoManager* history = controller_ ? controller_->windowWillReturnUndoManager() : nullptr)
            history->redo();
    });
    addAction(undo);
    addAction(redo);

    // The picker is optional, and it could not be given its window earlier because it is made
    // before the window exists.
    if (filePicker) filePicker->setWindow(this);
    TLVSharedModels::alert(*this, std::move(alerts), TLVSharedModels::AlertLook::critical);
}

XQVanoPreviewWindow::~XQVanoPreviewWindow() = default;

void XQVanoPreviewWindow::setPlayer(const XQVKMoviePlayerPtr& player) { playerView_->setPlayer(player); }

void XQVanoPreviewWindow::setRotation(float degrees) { playerView_->setRotation(degrees); }

void XQVanoPreviewWindow::setError(const Platform::ErrorRef& error) { playerView_->setError(error); }

void XQVanoPreviewWindow::setAllowUserTrimming(bool allow) { playerView_->setAllowUserTrimming(allow); }

void XQVanoPreviewWindow::setInPointTime(float seconds) {
    playerView_->playerControls()->playHead()->setInPointTime(seconds);
}

void XQVanoPreviewWindow::setOutPointTime(float seconds) {
    playerView_->playerControls()->playHead()->setOutPointTime(seconds);
}

CMTime XQVanoPreviewWindow::trimStart() const { return playerView_->trimStart(); }

CMTime XQVanoPreviewWindow::trimEnd() const { return playerView_->trimEnd(); }

void XQVanoPreviewWindow::observeTrims(std::function<void()> trimStartChanged, std::function<void()> trimEndChanged) {
    trimStartChanged_ = std::move(trimStartChanged);
    trimEndChanged_ = std::move(trimEndChanged);
}

// The callback goes straight to the player view; the window keeps no copy.
void XQVanoPreviewWindow::setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback) {
    playerView_->setDisplayCallback(std::move(callback));
}

void XQVanoPreviewWindow::showWindow() {
    show();
    raise();
    activateWindow();
}

// The pointer is cleared first, so that events set off by hiding, or arriving before the deletion,
// find no controller. The deletion is deferred because this can run inside closeEvent(), with the
// window's own code still on the stack.
void XQVanoPreviewWindow::dispose() {
    controller_ = nullptr;
    disconnect(flagObservation_);
    trimStartChanged_ = trimEndChanged_ = nullptr;
    hide();
    deleteLater();
}

void XQVanoPreviewWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // The controller may go during the call (its main window lets it go); this window goes later, through dispose().
    if (controller_) controller_->windowWillClose();
}

// The previous clip's connection is dropped first, or its flag changes would go on refreshing a
// button that now stands for another clip. With no clip nothing is connected, and showFlag()
// leaves the button unchecked and disabled.
void XQVanoPreviewWindow::bindClip() {
    disconnect(flagObservation_);
    const XQVanoSourceClipItemPtr clip = controller_ ? controller_->sourceClip() : nullptr;
    if (clip)
        flagObservation_ = connect(clip.get(), &XQVanoSourceClipItem::flaggedChanged, this, [this] { showFlag(); });
    showFlag();
}

void XQVanoPreviewWindow::showFlag() {
    const XQVanoSourceClipItemPtr clip = controller_ ? controller_->sourceClip() : nullptr;
    // setChecked() does not send clicked, so showing the state here cannot flag the clip again.
    flagButton_->setChecked(clip && clip->flagged());
    flagButton_->setEnabled(clip != nullptr);
    // On, the ground of the window's present look turned most of the way to the flag's orange, under dark ink;
    // off, the button takes the window's look again.
    QPalette look;
    if (flagButton_->isChecked()) {
        // Mixing starts from the window's palette, not the button's, so repeated calls do not
        // drift further towards orange.
        look = palette();
        const QColor ground = look.color(QPalette::Button), orange(0xFF, 0x9F, 0x0A);
        // Each channel is one fifth ground and four fifths orange, in whole numbers. A ground of
        // 240, 240, 240 gives (4800 + 20400) / 100 = 252 for red, 175 for green and 56 for blue.
        const auto mix = [](int a, int b) { return (a * 20 + b * 80) / 100; };
        look.setColor(QPalette::Button, QColor(mix(ground.red(), orange.red()), mix(ground.green(), orange.green()),
                                               mix(ground.blue(), orange.blue())));
        look.setColor(QPalette::ButtonText, kFlaggedInk);
    }
    // When the button is off, look is still a default palette that sets no colours, so the button
    // inherits the window's again.
    flagButton_->setPalette(look);
}

// The button is checked for null because a palette change may come before the constructor has made
// it. showFlag() changes only the button's palette, so it does not bring the window back here.
void XQVanoPreviewWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new look (the application's dark one) recolours the flag button's ground.
    if (event->type() == QEvent::PaletteChange && flagButton_) showFlag();
}
