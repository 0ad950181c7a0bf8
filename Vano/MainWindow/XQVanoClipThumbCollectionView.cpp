#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QVariantAnimation>

#include "Vano/Pipeline/XQStyleController.h"
#include "Vano/Presets/XQVanoLibraryItem.h"

namespace {

// Flag changes are recorded on the undo manager of the collection that shows the view.
Platform::UndoManager* undoManagerFor(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* collection = qobject_cast<const XQVanoClipThumbCollectionView*>(w)) return collection->undoManager();
    }
    return nullptr;
}

QIcon namedIcon(const QString& name) { return QIcon(QPixmap::fromImage(XQVanoLibraryItem::imageNamed(name))); }

}  // namespace

QToolButton* makeFlagButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setText(QStringLiteral("⚑"));
    button->setToolTip(QStringLiteral("Flag"));
    return button;
}

// Tile

XQVanoThumbnailTile::XQVanoThumbnailTile(XQVanoThumbnailViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    thumbnailView_ = new XQVanoThumbView(this);
    thumbLabel_ = new QLabel(this);
    thumbLabel_->setAlignment(Qt::AlignCenter);
    QPalette palette = thumbLabel_->palette();
    palette.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    thumbLabel_->setPalette(palette);
    showInfoBtn_ = new QToolButton(this);
    showInfoBtn_->setAutoRaise(true);
    showInfoBtn_->setIconSize(QSize(16, 16));
    connect(showInfoBtn_, &QToolButton::clicked, this,
            [this] { controller_.showMoreInfo(showInfoBtn_->property("tag").toInt()); });

    controller_.setStyle(XQVanoTileStyle::forObject(&controller_));
    connect(&controller_, &XQVanoThumbnailViewController::displayChanged, this, &XQVanoThumbnailTile::refresh);
    refresh();
}

void XQVanoThumbnailTile::refresh() {
    thumbnailView_->setImage(controller_.thumbnailImage());
    thumbnailView_->setRotation(controller_.rotation());
    thumbnailView_->setError(controller_.error());
    thumbLabel_->setText(controller_.clipName());
    showInfoBtn_->setProperty("tag", controller_.infoButtonTag());
    showInfoBtn_->setIcon(namedIcon(controller_.infoButtonImage()));
    update();
}

void XQVanoThumbnailTile::resizeEvent(QResizeEvent*) {
    const int w = width();
    thumbnailView_->setGeometry(10, 10, w - 20, height() - 60);
    thumbLabel_->setGeometry(10, height() - 46, w - 20, 18);
    showInfoBtn_->setGeometry((w - 24) / 2, height() - 26, 24, 20);
}

void XQVanoThumbnailTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintTileLook(painter, rect(), controller_.look());
}

QObject* XQVanoThumbnailTileController::makeView() { return new XQVanoThumbnailTile(*this); }

// Information pane

XQVanoClipInfoPane::XQVanoClipInfoPane(XQVanoClipInfoViewController& controller, QWidget* parent)
    : XQVanoMoreInfoPointedBox(parent), controller_(controller) {
    splitView_ = new XQVanoListViewSplitView(this);
    auto* left = new QWidget(splitView_);
    left->setObjectName(QStringLiteral("LeftSplitSide"));
    playerView_ = new XQVKPlayerView(QRect(0, 0, 320, 240), left);
    playerView_->awakeFromNib();
    infoView_ = new QWidget(splitView_);
    infoView_->setObjectName(QStringLiteral("RightSplitSide"));

    const QColor text(0xE6, 0xE6, 0xE6), caption(0x9A, 0x9D, 0xA3);
    const auto label = [this](const QColor& color, const QString& value = {}) {
        auto* l = new QLabel(value, infoView_);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, color);
        l->setPalette(palette);
        return l;
    };
    const auto field = [this] {
        auto* f = new XQStyledTextField(infoView_);
        f->setReadOnly(true);
        f->setBezeled(false);
        f->setDrawsBackground(false);
        return f;
    };
    clipNameField_ = label(text);
    QFont bold = clipNameField_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    clipNameField_->setFont(bold);
    clipPathField_ = label(caption);
    infoBtn_ = new QToolButton(infoView_);
    infoBtn_->setAutoRaise(true);
    infoBtn_->setIcon(namedIcon(XQVanoThumbnailViewController::upArrowImage));
    flagBtn_ = makeFlagButton(infoView_);
    trimBtn_ = new XQTrimButton(infoView_);
    trimBtn_->setText(QStringLiteral("✂"));
    errorLabel_ = new QLabel(infoView_);
    errorLabel_->setPixmap(QPixmap::fromImage(XQVanoLibraryItem::imageNamed(QStringLiteral("Caution")))
                               .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    errorField_ = field();
    videoDetailsLabel_ = label(caption, QStringLiteral("Video"));
    audioDetailsLabel_ = label(caption, QStringLiteral("Audio"));
    reelNameLabel_ = label(caption, QStringLiteral("Reel"));
    timecodeLabel_ = label(caption, QStringLiteral("Timecode"));
    durationLabel_ = label(caption, QStringLiteral("Duration"));
    for (QLabel* l : {videoDetailsLabel_, audioDetailsLabel_, reelNameLabel_, timecodeLabel_, durationLabel_}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    videoDetailsField_ = label(text);
    audioDetailsField_ = label(text);
    reelNameField_ = field();
    timecodeField_ = field();
    durationField_ = field();
    reelDrag_ = new XQMetadataDragView(infoView_);
    reelDrag_->setDisplayString(QStringLiteral("Reel Name"));
    reelDrag_->setKeyString(QStringLiteral("reel"));
    timecodeDrag_ = new XQMetadataDragView(infoView_);
    timecodeDrag_->setDisplayString(QStringLiteral("Timecode"));
    timecodeDrag_->setKeyString(QStringLiteral("timecode"));

    connect(infoBtn_, &QToolButton::clicked, this, [this] { controller_.closeMoreInfo(); });
    connect(flagBtn_, &QToolButton::clicked, this, [this](bool checked) {
        if (!controller_.clip()) return;
        controller_.clip()->setFlagged(checked);
        controller_.toggleFlag(undoManagerFor(this));
    });
    connect(&controller_, &XQVanoClipInfoViewController::displayChanged, this, &XQVanoClipInfoPane::refresh);
    connect(&controller_, &XQVanoClipInfoViewController::playerChanged, this, &XQVanoClipInfoPane::installPlayer);
    // The collection gives the tile's centre in its own coordinates; the pane sits inset by its padding.
    connect(&controller_, &XQVanoClipInfoViewController::arrowMoved, this, [this](double x, bool animated) {
        collectionArrowX_ = x;
        if (animated) {
            animateArrowPoint(QPointF(x - this->x(), 0));
        } else {
            setArrowPoint(QPointF(x - this->x(), 0));
        }
    });
    connect(&controller_.splitState(), &XQVanoListViewSplitState::positionChanged, this,
            [this] { splitView_->setPosition(controller_.splitState().position()); });
    splitView_->setPosition(controller_.splitState().position());
    collectionArrowX_ = controller_.arrowX();
    setArrowPoint(QPointF(collectionArrowX_, 0));
    refresh();
}

void XQVanoClipInfoPane::moveEvent(QMoveEvent*) { setArrowPoint(QPointF(collectionArrowX_ - x(), 0)); }

void XQVanoClipInfoPane::installPlayer() {
    playerView_->setPlayer(controller_.player());
    playerView_->setRotation(controller_.playerRotation());
}

void XQVanoClipInfoPane::refresh() {
    for (const auto& connection : clipConnections_) disconnect(connection);
    clipConnections_.clear();
    XQVanoSourceClipItem* clip = controller_.clip();
    // The texts follow every notifying property of the clip.
    if (clip) {
        const QMetaObject* meta = clip->metaObject();
        const QMetaMethod update = staticMetaObject.method(staticMetaObject.indexOfSlot("refreshTexts()"));
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal() && update.isValid()) {
                clipConnections_ << connect(clip, property.notifySignal(), this, update);
            }
        }
    }
    refreshTexts();
}

void XQVanoClipInfoPane::refreshTexts() {
    XQVanoSourceClipItem* clip = controller_.clip();
    const Platform::ErrorRef error = clip ? clip->error() : nullptr;
    clipNameField_->setText(clip ? clip->clipName() : QString());
    clipPathField_->setText(clip ? clip->pathDetails() : QString());
    videoDetailsField_->setText(clip ? clip->videoDetails() : QString());
    audioDetailsField_->setText(clip ? clip->audioDetails() : QString());
    reelNameField_->setText(clip ? clip->reelName() : QString());
    timecodeField_->setText(clip ? clip->timecodeString() : QString());
    durationField_->setText(clip ? clip->duration() : QString());
    errorField_->setText(error ? error->localizedDescription() : QString());
    errorLabel_->setVisible(error != nullptr);
    flagBtn_->setChecked(clip && clip->flagged());
    trimBtn_->setEnabled(clip && clip->trimEnabled());
    trimBtn_->setVisible(clip && clip->trimEnabled());
    reelNameField_->setOverrideColor(controller_.reelNameOverrideColor());
    timecodeField_->setOverrideColor(controller_.timecodeOverrideColor());
    errorField_->setOverrideColor(controller_.errorOverrideColor());
    for (QWidget* w : {static_cast<QWidget*>(reelNameField_), static_cast<QWidget*>(timecodeField_),
                       static_cast<QWidget*>(errorField_)}) {
        w->update();
    }
    playerView_->setRotation(controller_.playerRotation());
    // A collapsed pane hides its player.
    playerView_->setVisible(controller_.playerOpacity() > 0);
    layOutFields();
}

void XQVanoClipInfoPane::resizeEvent(QResizeEvent* event) {
    XQVanoMoreInfoPointedBox::resizeEvent(event);
    const double top = shape().arrowHeight + 2;
    splitView_->setGeometry(QRectF(2, top, width() - 4, height() - top - 2).toRect());
    if (QWidget* left = splitView_->findLeftSplitSide()) {
        playerView_->setGeometry(QRect(QPoint(), left->size()).adjusted(8, 8, -2, -8));
    }
    layOutFields();
}

void XQVanoClipInfoPane::layOutFields() {
    if (QWidget* left = splitView_->findLeftSplitSide()) {
        playerView_->setGeometry(QRect(QPoint(), left->size()).adjusted(8, 8, -2, -8));
    }
    const int right = infoView_->width();
    const auto hint = [](QWidget* w) { return w->sizeHint(); };
    const auto place = [](QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); };
    // The buttons at the top right, then the name and path under them.
    const QSize button(24, 22);
    place(infoBtn_, right - 10 - button.width(), 5, button.width(), button.height());
    place(flagBtn_, infoBtn_->x() - 7 - button.width(), 0, button.width(), button.height());
    place(trimBtn_, flagBtn_->x() - 7 - button.width(), 0, button.width(), button.height());
    place(clipNameField_, 15, 20, std::max(0, trimBtn_->x() - 8 - 15), hint(clipNameField_).height());
    const int fieldsRight = right - 15;
    place(clipPathField_, 15, clipNameField_->geometry().bottom() + 1 + 4, std::max(0, fieldsRight - 15),
          hint(clipPathField_).height());
    const int errorTop = clipPathField_->geometry().bottom() + 1 + 4;
    place(errorLabel_, 10, errorTop, 16, 16);
    const int errorHeight = hint(errorField_).height();
    place(errorField_, 10 + 16 + 6, errorTop + 16 - errorHeight, std::max(0, fieldsRight - 32), errorHeight);
    // Captions end at 100, their fields start at 114.
    const int fieldWidth = std::max(0, fieldsRight - 114);
    int y = errorTop + std::max(16, errorHeight) + 10;
    const auto row = [&](QLabel* caption, QWidget* value, int gapAfter, XQMetadataDragView* drag = nullptr) {
        const int h = std::max(hint(caption).height(), hint(value).height());
        const int captionRight = drag ? 100 - 16 - 6 : 100;
        place(caption, 10, y, captionRight - 10, h);
        if (drag) place(drag, 100 - 16, y + (h - 16) / 2, 16, 16);
        place(value, 114, y, fieldWidth, h);
        y += h + gapAfter;
    };
    row(videoDetailsLabel_, videoDetailsField_, 4);
    row(audioDetailsLabel_, audioDetailsField_, 10);
    row(reelNameLabel_, reelNameField_, 4, reelDrag_);
    row(timecodeLabel_, timecodeField_, 20, timecodeDrag_);
    row(durationLabel_, durationField_, 0);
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
    model.setModifiersSource([] { return QGuiApplication::queryKeyboardModifiers(); });
    // The pane grows or shrinks to its new height over the run, the rows below following it; the other changes
    // land at once. A newer run takes the height over from an older one, whose completion still comes at its
    // end, so a close that comes while an opening runs waits for the last one.
    model.setAnimationRunner(
        [this](double duration, const std::function<void()>& changes, std::function<void()> completion) {
            XQVanoClipInfoViewController* pane = thumbModel().infoPaneViewController();
            const double from = pane ? pane->size().height() : 0;
            changes();
            const double to = pane ? pane->size().height() : 0;
            if (duration <= 0) return completion();
            auto* animation = new QVariantAnimation(this);
            animation->setDuration(static_cast<int>(duration * 1000));
            animation->setStartValue(from);
            animation->setEndValue(to);
            animation->setEasingCurve(QEasingCurve::InOutQuad);
            if (paneAnimation_) disconnect(paneAnimation_, &QVariantAnimation::valueChanged, this, nullptr);
            paneAnimation_ = animation;
            QPointer<XQVanoClipInfoViewController> target(pane);
            if (pane && from != to) {
                pane->setSize(QSizeF(qInf(), from));
                connect(animation, &QVariantAnimation::valueChanged, this, [target](const QVariant& height) {
                    if (target) target->setSize(QSizeF(qInf(), height.toDouble()));
                });
            }
            connect(animation, &QVariantAnimation::finished, this,
                    [this, animation, target, to, completion = std::move(completion)] {
                        if (target && paneAnimation_ == animation) target->setSize(QSizeF(qInf(), to));
                        completion();
                    });
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
}

XQVanoClipInfoPane* XQVanoClipThumbCollectionView::infoPane() const {
    auto* pane = const_cast<XQVanoClipThumbCollectionView*>(this)->thumbModel().infoPaneViewController();
    return pane ? qobject_cast<XQVanoClipInfoPane*>(pane->view()) : nullptr;
}

void XQVanoClipThumbCollectionView::resizeEvent(QResizeEvent* event) {
    thumbModel().setInLiveResize(true);
    XQVanoClipCollectionViewBase::resizeEvent(event);
    thumbModel().setInLiveResize(false);
}
