/*
 * Puts a clip controller's state on screen as a tile or as the information pane, and sends clicks
 * back to it. Both widgets hold their controller by reference and show their state through
 * refresh(), run once by the constructor and again on displayChanged. The controllers build these
 * widgets in makeView(). The collection view hands the model factories for the controllers, a
 * source for the modifier keys and the runner that animates the pane's height.
 */
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVariantAnimation>

#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"
#include "Vano/Presets/XQVanoLibraryItem.h"
#include "Vano/Style/XQStyleController.h"

// Tile

XQVanoThumbnailTile::XQVanoThumbnailTile(XQVanoThumbnailViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    thumbnailView_ = new XQVanoThumbView(this);
    // The picture is asked for through this callback, so refresh() passes no image and only
    // announces with imageSourceChanged() that there may be another.
    thumbnailView_->setImageSource([this] { return controller_.thumbnailImage(); });
    thumbLabel_ = new QLabel(this);
    thumbLabel_->setAlignment(Qt::AlignCenter);
    QPalette palette = thumbLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    thumbLabel_->setPalette(palette);
    flagMark_ = new QLabel(this);
    flagMark_->setPixmap(flagPixmap(true, 16));
    flagMark_->setToolTip(QStringLiteral("Flagged"));
    flagMark_->setAccessibleName(QStringLiteral("Flagged"));
    flagMark_->hide();
    trimMark_ = new QLabel(this);
    trimMark_->setPixmap(trimPixmap(16));
    trimMark_->setToolTip(kTrimmedMarkName);
    trimMark_->setAccessibleName(kTrimmedMarkName);
    trimMark_->hide();
    showInfoBtn_ = new QToolButton(this);
    showInfoBtn_->setAutoRaise(true);
    showInfoBtn_->setIconSize(QSize(16, 16));
    // The tag is read at the click, not captured here, because refresh() rewrites the property
    // whenever the controller's state changes.
    connect(showInfoBtn_, &QToolButton::clicked, this,
            [this] { controller_.showMoreInfo(showInfoBtn_->property("tag").toInt()); });
    XQVanoMainWindowAccessibility::describeItem(
        *this, {[this] { return controller_.clipName(); }, [this] { return controller_.selected(); }});

    // The style goes in before displayChanged is connected, so a change it announces cannot reach
    // refresh() here; the call below shows the result once.
    controller_.setStyle(XQVanoTileStyle::forObject(&controller_));
    connect(&controller_, &XQVanoThumbnailViewController::displayChanged, this, &XQVanoThumbnailTile::refresh);
    refresh();
}

void XQVanoThumbnailTile::refresh() {
    thumbnailView_->imageSourceChanged();
    thumbnailView_->setRotation(controller_.rotation());
    thumbnailView_->setError(controller_.error());
    thumbLabel_->setText(controller_.clipName());
    flagMark_->setVisible(controller_.flagged());
    trimMark_->setVisible(controller_.trimmed());
    showInfoBtn_->setProperty("tag", controller_.infoButtonTag());
    showInfoBtn_->setIcon(namedIcon(controller_.infoButtonImage()));
    // Each tile has one: its name says whose information it shows.
    showInfoBtn_->setAccessibleName(
        (controller_.infoButtonTag() != 0 ? QStringLiteral("Hide Info for %1") : QStringLiteral("Show Info for %1"))
            .arg(controller_.clipName()));
    XQVanoMainWindowAccessibility::itemMayHaveChanged(*this);
    update();
}

// Everything is placed from the tile's size, with no layout object. In a 200 by 200 tile the
// picture is 180 by 140 and ends at y 150, the name runs from y 154 to 172 and the button from 174
// to 194, centred at x 88. The flag mark starts at x 170 and the trim mark at x 150, so neither
// moves when the other is hidden.
void XQVanoThumbnailTile::resizeEvent(QResizeEvent*) {
    const int w = width();
    thumbnailView_->setGeometry(10, 10, w - 20, height() - 60);
    thumbLabel_->setGeometry(10, height() - 46, w - 20, 18);
    showInfoBtn_->setGeometry((w - 24) / 2, height() - 26, 24, 20);
    // Over the picture's top right corner, where a flagged tile shows it.
    flagMark_->setGeometry(w - 10 - 20, 12, 18, 18);
    flagMark_->raise();
    // Beside it, where a trimmed tile shows its mark.
    trimMark_->setGeometry(w - 10 - 20 - 20, 12, 18, 18);
    trimMark_->raise();
}

void XQVanoThumbnailTile::paintEvent(QPaintEvent*) {
    // The look is read at each paint and kept nowhere, so the update() in refresh() is enough to
    // show a new one.
    QPainter painter(this);
    paintTileLook(painter, rect(), controller_.look());
}

// The tile keeps a reference to this controller, so the controller must live for as long as the
// tile may use it.
QObject* XQVanoThumbnailTileController::makeView() { return new XQVanoThumbnailTile(*this); }

// Information pane

XQVanoClipInfoPane::XQVanoClipInfoPane(XQVanoClipInfoViewController& controller, QWidget* parent)
    : XQVanoMoreInfoPointedBox(parent), controller_(controller) {
    splitView_ = new XQVanoListViewSplitView(this);
    auto* left = new QWidget(splitView_);
    left->setObjectName(QStringLiteral("LeftSplitSide"));
    // A starting size only: placePlayer() fits the player to the left side of the split.
    playerView_ = new XQVKPlayerView(QRect(0, 0, 320, 240), left);
    playerView_->awakeFromNib();
    infoView_ = new XQVanoClipFactsView(XQVanoClipFactsView::Offsets::pane(), splitView_);
    infoView_->setObjectName(QStringLiteral("RightSplitSide"));
    infoView_->infoBtn()->setIcon(namedIcon(XQVanoThumbnailViewController::upArrowImage));
    infoView_->infoBtn()->setAccessibleName(QStringLiteral("Hide Info"));
    connect(infoView_, &XQVanoClipFactsView::infoClicked, this, [this] { controller_.closeMoreInfo(); });
    connect(infoView_, &XQVanoClipFactsView::flagChanged, this,
            [this] { controller_.toggleFlag(undoManagerFor(this)); });
    connect(&controller_, &XQVanoClipInfoViewController::displayChanged, this, &XQVanoClipInfoPane::refresh);
    // A new player comes by its own signal. refresh() sets the rotation and visibility but never
    // the player, so a change of the facts leaves the player in place.
    connect(&controller_, &XQVanoClipInfoViewController::playerChanged, this, &XQVanoClipInfoPane::installPlayer);
    // The collection gives the tile's centre in its own coordinates; the pane sits inset by its padding.
    connect(&controller_, &XQVanoClipInfoViewController::arrowMoved, this, [this](double x, bool animated) {
        // Kept in the collection's coordinates, so that moveEvent() can work out the local point
        // again. With the tile's centre at 150 and the pane at x 10, the arrow points at 140.
        collectionArrowX_ = x;
        if (animated) {
            animateArrowPoint(QPointF(x - this->x(), 0));
        } else {
            setArrowPoint(QPointF(x - this->x(), 0));
        }
    });
    connect(&controller_.splitState(), &XQVanoListViewSplitState::positionChanged, this, [this] {
        splitView_->setPosition(controller_.splitState().position());
        // Comes after setPosition(), because the player takes its size from the left side.
        placePlayer();
    });
    splitView_->setPosition(controller_.splitState().position());
    collectionArrowX_ = controller_.arrowX();
    // The pane has no place of its own yet; moveEvent() takes its x off once it is moved.
    setArrowPoint(QPointF(collectionArrowX_, 0));
    refresh();
}

// Keeps the tip under its tile when the pane itself moves: the local x changes, the collection's
// does not.
void XQVanoClipInfoPane::moveEvent(QMoveEvent*) { setArrowPoint(QPointF(collectionArrowX_ - x(), 0)); }

void XQVanoClipInfoPane::installPlayer() {
    playerView_->setPlayer(controller_.player());
    playerView_->setRotation(controller_.playerRotation());
}

void XQVanoClipInfoPane::refresh() {
    infoView_->setClip(controller_.clip());
    infoView_->refreshTexts();
    playerView_->setRotation(controller_.playerRotation());
    // A collapsed pane hides its player.
    playerView_->setVisible(controller_.playerOpacity() > 0);
    placePlayer();
}

void XQVanoClipInfoPane::resizeEvent(QResizeEvent* event) {
    XQVanoMoreInfoPointedBox::resizeEvent(event);
    // The content starts below the arrow. With an arrow height of 12, top is 14, and a 400 by 300
    // pane gives the split 396 by 284, leaving 2 pixels free at the sides and the bottom.
    const double top = shape().arrowHeight + 2;
    splitView_->setGeometry(QRectF(2, top, width() - 4, height() - top - 2).toRect());
    placePlayer();
}

void XQVanoClipInfoPane::placePlayer() {
    // Without a left side the player stays where it is. Otherwise it keeps 8 pixels free at the
    // left, top and bottom and 2 towards the divider: a 300 by 200 side gives a player of 290 by
    // 184.
    if (QWidget* left = splitView_->findLeftSplitSide()) {
        playerView_->setGeometry(QRect(QPoint(), left->size()).adjusted(8, 8, -2, -8));
    }
}

QObject* XQVanoClipInfoPaneController::makeView() { return new XQVanoClipInfoPane(*this); }

// Collection

XQVanoClipThumbCollectionView::XQVanoClipThumbCollectionView(QWidget* parent)
    : XQVanoClipCollectionViewBase(std::make_unique<XQVanoClipThumbCollectionModel>(), parent) {}

void XQVanoClipThumbCollectionView::awakeFromNib() {
    XQVanoClipCollectionViewBase::awakeFromNib();
    auto& model = thumbModel();
    model.setUp([] { return std::make_shared<XQVanoThumbnailTileController>(); },
                [] { return std::make_shared<XQVanoClipInfoPaneController>(); });
    // Asks the window system for the keys held at this moment, not those of the last event Qt
    // delivered.
    model.setModifiersSource([] { return QGuiApplication::queryKeyboardModifiers(); });
    // The pane grows or shrinks to its new height over the run, the rows below following it; the other changes
    // land at once. A newer run takes the height over from an older one, whose completion still comes at its
    // end, so a close that comes while an opening runs waits for the last one.
    model.setAnimationRunner(
        [this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
            // The pane's controller is looked up at each run, not captured when the runner is set.
            runHeightAnimation(this, paneAnimation_, thumbModel().infoPaneViewController(), duration, changes,
                               std::move(completion));
        });
}

XQVanoClipInfoPane* XQVanoClipThumbCollectionView::infoPane() const {
    // The cast is needed because thumbModel() has no const form. The result is null while the
    // model has no pane controller.
    auto* pane = const_cast<XQVanoClipThumbCollectionView*>(this)->thumbModel().infoPaneViewController();
    return pane ? qobject_cast<XQVanoClipInfoPane*>(pane->view()) : nullptr;
}

void XQVanoClipThumbCollectionView::resizeEvent(QResizeEvent* event) {
    // The flag must be up for the whole of the base's resize, since the model lays out again
    // during it, and down afterwards so that later layouts do not count as part of a resize.
    thumbModel().setInLiveResize(true);
    XQVanoClipCollectionViewBase::resizeEvent(event);
    thumbModel().setInLiveResize(false);
}
