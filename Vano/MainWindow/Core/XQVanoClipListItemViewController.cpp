#include "Vano/MainWindow/Core/XQVanoClipListItemViewController.h"

#include <algorithm>
#include <cmath>

XQVanoClipListItemViewController::XQVanoClipListItemViewController()
    : XQVanoCollectionItemViewController(QStringLiteral("XQVanoClipListPrototype")),
      opener_(&XQVanoClipInfoViewController::openPlayerInBackground) {
    setSize(QSizeF(qInf(), collapsedHeight));
    setPaddingLeft(sidePadding);
    setPaddingRight(sidePadding);
}

XQVanoClipListItemViewController::~XQVanoClipListItemViewController() {
    for (const auto& connection : observations_) disconnect(connection);
    // A late opening finds no current one and finishes its player.
    currentOpening_ = 0;
    if (player_) player_->finishPlayer();
}

void XQVanoClipListItemViewController::setRepresentedObject(const Platform::ObjectPtr& object) {
    for (const auto& connection : observations_) disconnect(connection);
    observations_.clear();
    XQVanoCollectionItemViewController::setRepresentedObject(object);
    XQVanoSourceClipItem* previous = clip_;
    clip_ = qobject_cast<XQVanoSourceClipItem*>(object.get());
    if (previous != clip_) {
        // What the row played or was opening belongs to the clip it showed.
        currentOpening_ = 0;
        openingClip_ = nullptr;
        finishPlayer();
    }
    if (clip_) {
        const auto changed = [this] { emit displayChanged(); };
        observations_ << connect(clip_, &XQVanoSourceClipItem::thumbnailImageChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::errorChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::rotationChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::reelNameChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::timecodeStringChanged, this, changed);
        // A trim made while the row is open (in a preview) changes what its player plays.
        const auto trimmed = [this] {
            if (player_) XQVanoClipFacts::playTrimmedRange(*player_, clip_);
        };
        observations_ << connect(clip_, &XQVanoSourceClipItem::trimStartChanged, this, trimmed)
                      << connect(clip_, &XQVanoSourceClipItem::trimEndChanged, this, trimmed);
    }
    emit displayChanged();
}

void XQVanoClipListItemViewController::setSelected(bool selected) {
    XQVanoCollectionItemViewController::setSelected(selected);
    if (hasLoadedView()) emit displayChanged();
}

void XQVanoClipListItemViewController::setSelectedForContextualMenu(bool selected) {
    XQVanoCollectionItemViewController::setSelectedForContextualMenu(selected);
    if (hasLoadedView()) emit displayChanged();
}

void XQVanoClipListItemViewController::setStyle(const XQVanoTileStyle& style) {
    style_ = style;
    emit displayChanged();
}

double XQVanoClipListItemViewController::viewWidth() const {
    if (!collection_ || !collection_->host()) return 0;
    return std::max(0.0, collection_->host()->frameWidth() - paddingLeft() - paddingRight());
}

void XQVanoClipListItemViewController::applyState(bool expanded) {
    split_.setPosition(expanded ? expandedDividerShare * viewWidth() : collapsedDividerPosition);
    infoButtonImage_ =
        expanded ? XQVanoThumbnailViewController::upArrowImage : XQVanoThumbnailViewController::downArrowImage;
    setSize(QSizeF(qInf(), expanded ? expandedHeight : collapsedHeight));
    emit displayChanged();
}

void XQVanoClipListItemViewController::syncExpandedState() {
    const bool expanded = clip_ && clip_->isExpandedRow();
    if (expanded) {
        setUpExpandedViewState();
    } else {
        setUpCollapsedViewState();
    }
    split_.setIsCollapsed(!expanded);
    applyState(expanded);
}

void XQVanoClipListItemViewController::expandItem() {
    if (!clip_) return;
    const double duration =
        XQVanoClipViewAnimation::durationForModifiers(modifiers_ ? modifiers_() : Qt::KeyboardModifiers());
    const bool expanding = !clip_->isExpandedRow();
    clip_->setIsExpandedRow(expanding);
    // Collapsing from rest: the player stops and the thumbnail returns before the row shrinks.
    if (!expanding && animationCount_ == 0) setUpCollapsedViewState();
    emit layoutRequested();
    // Counted before the run: a run of no duration completes inside it.
    ++animationCount_;
    QPointer<XQVanoClipListItemViewController> self(this);
    animate_(
        duration,
        [this, expanding] {
            applyState(expanding);
            if (expanding && collection_ && collection_->host()) {
                // A full-width row's record is infinitely wide: the row's frame is what comes into view.
                QRectF frame = collection_->cachedPositionForItem(clip_);
                if (!std::isfinite(frame.width()))
                    frame = QRectF(paddingLeft(), frame.y(), viewWidth(), frame.height());
                collection_->host()->scrollRectToVisible(frame);
            }
        },
        [self] {
            if (!self) return;
            // Only the last of a run of quick clicks settles the row, as the last click left it: a slow run
            // (Shift) may end after a quicker later one.
            if (--self->animationCount_ != 0) return;
            if (self->clip_ && self->clip_->isExpandedRow()) {
                self->setUpExpandedViewState();
                self->split_.setIsCollapsed(false);
            } else {
                self->split_.setIsCollapsed(true);
            }
            emit self->layoutRequested();
        });
}

void XQVanoClipListItemViewController::setUpExpandedViewState() {
    if (!clip_ || !opener_) return;
    // Already playing, or already opening, this clip.
    if (player_ || openingClip_ == clip_) return;
    const quint64 opening = ++openings_;
    currentOpening_ = opening;
    openingClip_ = clip_;
    QPointer<XQVanoClipListItemViewController> self(this);
    QPointer<XQVanoSourceClipItem> opened(clip_);
    opener_(clip_->clipitem(), [self, opened, opening](PlayerPtr player) {
        if (self) {
            self->playerOpened(opened, opening, std::move(player));
        } else if (player) {
            player->finishPlayer();
        }
    });
}

void XQVanoClipListItemViewController::playerOpened(XQVanoSourceClipItem* clip, quint64 opening, PlayerPtr player) {
    // The row may have collapsed, moved to another clip or lost its clip while the reader opened: a late player
    // would play in a row that no longer asks for it.
    if (!clip || clip != clip_.data() || opening != currentOpening_) {
        if (player) player->finishPlayer();
        return;
    }
    currentOpening_ = 0;
    openingClip_ = nullptr;
    // Without a reader the left pane keeps what it shows and the clip carries the error.
    if (!player) return XQVanoClipFacts::setCouldNotOpenMovieFile(clip);
    player_ = std::move(player);
    XQVanoClipFacts::playTrimmedRange(*player_, clip);
    leftPane_ = LeftPane::player;
    emit leftPaneChanged();
}

void XQVanoClipListItemViewController::finishPlayer() {
    if (!player_) return;
    player_->finishPlayer();
    player_.reset();
    if (leftPane_ == LeftPane::player) leftPane_ = LeftPane::empty;
    emit leftPaneChanged();
}

void XQVanoClipListItemViewController::setUpCollapsedViewState() {
    currentOpening_ = 0;
    openingClip_ = nullptr;
    finishPlayer();
    leftPane_ = LeftPane::thumbnail;
    emit leftPaneChanged();
}

void XQVanoClipListItemViewController::toggleFlag(Platform::UndoManager* undoManager) {
    XQVanoClipFacts::registerToggleFlag(clip_, undoManager);
}
