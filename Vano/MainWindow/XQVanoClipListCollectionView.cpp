/*
 * Builds the rows of the clip list: a split view with a thumbnail or player at the left and the
 * clip's facts at the right. The collection registers a factory for row controllers, and each
 * controller makes its row view. The controller holds the state and announces changes by signals;
 * the row answers them by reading the controller again, and sends clicks on its buttons back to
 * it. Changes of height run through an animation that the controller owns.
 */
#include "Vano/MainWindow/XQVanoClipListCollectionView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"

// Row

XQVanoClipListRow::XQVanoClipListRow(XQVanoClipListItemViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    // The row keeps a reference to its controller and uses it in nearly every handler, so the
    // controller must be alive whenever the row handles an event.
    splitView_ = new XQVanoListViewSplitView(this);
    thumbAndPreviewHolder_ = new QWidget(splitView_);
    thumbAndPreviewHolder_->setObjectName(QStringLiteral("LeftSplitSide"));
    // The pane learns its size when it is placed, which for a row not yet shown is only when it is shown.
    thumbAndPreviewHolder_->installEventFilter(this);
    rightSplit_ = new XQVanoClipFactsView(XQVanoClipFactsView::Offsets::row(), splitView_);
    rightSplit_->setObjectName(QStringLiteral("RightSplitSide"));
    connect(rightSplit_, &XQVanoClipFactsView::infoClicked, this, [this] { controller_.expandItem(); });
    // The undo manager is looked up at the click, not here: the row is made without a parent and
    // finds its collection only once it has been placed in one.
    connect(rightSplit_, &XQVanoClipFactsView::flagChanged, this,
            [this] { controller_.toggleFlag(undoManagerFor(this)); });

    controller_.setStyle(XQVanoTileStyle::forObject(&controller_));
    XQVanoMainWindowAccessibility::describeItem(*this, {[this] {
                                                            XQVanoSourceClipItem* clip = controller_.clip();
                                                            return clip ? clip->clipName() : QString();
                                                        },
                                                        [this] { return controller_.selected(); }, nullptr,
                                                        [this] {
                                                            XQVanoSourceClipItem* clip = controller_.clip();
                                                            return clip && clip->isExpandedRow();
                                                        }});
    // The signals are connected before the state is read and synced below, so a change made by the
    // sync reaches the row.
    connect(&controller_, &XQVanoClipListItemViewController::displayChanged, this, &XQVanoClipListRow::refresh);
    connect(&controller_, &XQVanoClipListItemViewController::leftPaneChanged, this, &XQVanoClipListRow::fillLeftPane);
    connect(&controller_, &XQVanoClipListItemViewController::layoutRequested, this, [this] {
        splitView_->setIsCollapsed(controller_.splitState().isCollapsed());
        placeLeftView();
    });
    auto& split = controller_.splitState();
    connect(&split, &XQVanoListViewSplitState::positionChanged, this, [this] {
        splitView_->setPosition(controller_.splitState().position());
        placeLeftView();
    });
    connect(&split, &XQVanoListViewSplitState::isCollapsedChanged, this,
            [this] { splitView_->setIsCollapsed(controller_.splitState().isCollapsed()); });
    // The split signals tell only of later changes, so the present position and collapsed state
    // are copied once by hand.
    splitView_->setPosition(split.position());
    splitView_->setIsCollapsed(split.isCollapsed());
    fillLeftPane();
    refresh();
    // The row comes back in the state its clip keeps.
    controller_.syncExpandedState();
}

void XQVanoClipListRow::fillLeftPane() {
    using LeftPane = XQVanoClipListItemViewController::LeftPane;
    const LeftPane shown = controller_.leftPane();
    // The pane holds one view at a time: the other goes, and a player view leaves its player first.
    if (shown != LeftPane::player && playerView_) {
        // This works on a change of the pane's kind, and a pane that already holds the right view
        // keeps it.
        playerView_->setPlayer(nullptr);
        delete playerView_.data();
    }
    if (shown != LeftPane::thumbnail && thumbnailView_) delete thumbnailView_.data();
    if (shown == LeftPane::thumbnail && !thumbnailView_) {
        // The view is made only when there is none, so switching to the thumbnail twice doesn't
        // stack a second one in the pane.
        thumbnailView_ = new XQVanoThumbView(thumbAndPreviewHolder_);
        thumbnailView_->setObjectName(QStringLiteral("ThumbnailView"));
        // Without a clip the picture stays.
        thumbnailView_->setImageSource([this, view = QPointer<XQVanoThumbView>(thumbnailView_)] {
            XQVanoSourceClipItem* clip = controller_.clip();
            return clip ? clip->thumbnailImage() : view->image();
        });
        thumbnailView_->show();
    }
    if (shown == LeftPane::player) {
        if (!playerView_) {
            playerView_ = new XQVKPlayerView(QRect(), thumbAndPreviewHolder_);
            // The player view is made in code, so its set-up step has to be called by hand.
            playerView_->awakeFromNib();
            playerView_->show();
        }
        // The player is set even when the view already exists, since the controller may have a
        // different one by now.
        playerView_->setPlayer(controller_.player());
        playerView_->setRotation(controller_.playerRotation());
    }
    // A view just made has no geometry of its own; it is placed first and then given its picture,
    // rotation and error.
    placeLeftView();
    refresh();
}

void XQVanoClipListRow::placeLeftView() {
    // The margin is 5 at the left, top and bottom and none at the right: a pane of 200 by 100
    // gives a view of 195 by 90 at (5, 5).
    const QRect inside = QRect(QPoint(), thumbAndPreviewHolder_->size()).adjusted(5, 5, 0, -5);
    if (thumbnailView_) thumbnailView_->setGeometry(inside);
    if (playerView_) playerView_->setGeometry(inside);
}

void XQVanoClipListRow::refresh() {
    XQVanoSourceClipItem* clip = controller_.clip();
    if (thumbnailView_) {
        // Without a clip the picture stays; its turn and error go.
        if (clip) thumbnailView_->imageSourceChanged();
        thumbnailView_->setRotation(clip ? clip->rotation() : std::nullopt);
        thumbnailView_->setError(clip ? clip->error() : nullptr);
    }
    // The player's rotation comes from the controller, while the thumbnail's is read from the
    // clip.
    if (playerView_) playerView_->setRotation(controller_.playerRotation());
    // For a clip it already follows, the facts view returns at once, as its own connections keep
    // the texts current.
    rightSplit_->setClip(clip);
    rightSplit_->infoBtn()->setIcon(namedIcon(controller_.infoButtonImage()));
    rightSplit_->infoBtn()->setAccessibleName(
        controller_.infoButtonImage() == XQVanoThumbnailViewController::upArrowImage ? QStringLiteral("Collapse")
                                                                                     : QStringLiteral("Expand"));
    XQVanoMainWindowAccessibility::itemMayHaveChanged(*this);
    update();
}

bool XQVanoClipListRow::eventFilter(QObject* watched, QEvent* event) {
    // This follows changes of the pane alone, such as a moved divider, when the row itself gets no
    // resize event. The event is only watched and goes on to the pane.
    if (watched == thumbAndPreviewHolder_ && event->type() == QEvent::Resize) placeLeftView();
    return QWidget::eventFilter(watched, event);
}

void XQVanoClipListRow::resizeEvent(QResizeEvent*) {
    // No layout manages the split view, so it is stretched over the row by hand.
    splitView_->setGeometry(rect());
    placeLeftView();
}

void XQVanoClipListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTileLook(painter, rect(), controller_.look());
}

XQVanoClipListRowController::XQVanoClipListRowController() {
    // `queryKeyboardModifiers` asks for the keys held at this moment, where `keyboardModifiers`
    // gives the state as of the last events received.
    setModifiersSource([] { return QGuiApplication::queryKeyboardModifiers(); });
    // The row grows or shrinks to its new height over the run; the other changes land at once.
    setAnimationRunner([this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
        // Not shown yet: nothing to see grow.
        if (!viewIfLoaded()) duration = 0;
        // The controller is both the owner of the run and the item being resized.
        // `heightAnimation_` is its member, which meets the need for a pointer that lives as long
        // as the owner.
        runHeightAnimation(this, heightAnimation_, this, duration, changes, std::move(completion));
    });
}

QObject* XQVanoClipListRowController::makeView() { return new XQVanoClipListRow(*this); }

// Collection

XQVanoClipListCollectionView::XQVanoClipListCollectionView(QWidget* parent) : XQVanoClipCollectionViewBase(parent) {}

void XQVanoClipListCollectionView::awakeFromNib() {
    // The factory keeps this plain pointer to the view's own model, so it must not be called after
    // the collection is gone.
    XQVanoCollectionViewModel* list = &model();
    model().registerViewControllerClass(
        [list] {
            auto row = std::make_shared<XQVanoClipListRowController>();
            row->setCollection(list);
            return row;
        },
        XQVanoSourceClipItem::staticMetaObject);
    // The row factory is registered before the base classes do their own set-up.
    XQVanoClipCollectionViewBase::awakeFromNib();
}

// This calls QWidget's handler directly and passes over those of the collection classes between.
// QWidget ignores the event, so the move goes on to the parent.
void XQVanoClipListCollectionView::mouseMoveEvent(QMouseEvent* event) { QWidget::mouseMoveEvent(event); }
