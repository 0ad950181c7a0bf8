/*
 * Turns clip data, clicks and drags into the colours, rectangles and signals that the views draw
 * from. Opening and closing go through kXQVanoThumbExpandedNotification: a tile's info button
 * posts it, the tiles set their button tags from it, and the collection opens, moves or closes its
 * one pane. Given a clip, the pane has a player opened on a background queue and takes it back on
 * the main queue, finishing it instead if it no longer shows that clip. The collection needs setUp
 * before it can show a pane. Tile and pane share the rules in XQVanoClipFacts, so both record a
 * flag change the same way.
 */
#include "Vano/MainWindow/Core/XQVanoClipViews.h"

#include <QRegularExpression>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Dispatch.h"
#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Style/XQStyleController.h"

using Platform::NotificationCenter;

// The duration is ignored and the completion has already run when this returns. A caller must
// therefore have its own bookkeeping ready before it starts the animation, as showInfoPaneForItem
// does with its count.
void XQVanoClipViewAnimation::runAtOnce(double, const std::function<void()>& changes,
                                        std::function<void()> completion) {
    if (changes) changes();
    if (completion) completion();
}

double XQVanoClipViewAnimation::durationForModifiers(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ShiftModifier) ? slowDuration : defaultDuration;
}

// Split view

void XQVanoListViewSplitState::setPosition(double position) {
    // The clamped value is stored, so the frames computed below never see the raw one. The signal
    // goes out even when the position stays the same.
    position_ = XQVanoSplitGeometry::clampedPosition(position);
    emit positionChanged();
}

void XQVanoListViewSplitState::setDividerThickness(double thickness) {
    dividerThickness_ = thickness;
    emit positionChanged();
}

void XQVanoListViewSplitState::setIsCollapsed(bool collapsed) {
    isCollapsed_ = collapsed;
    emit isCollapsedChanged();
}

// The distance is added to the present position, so the caller passes the movement since its last
// call, not since the drag began. True means that the drag was taken, even if clamping left the
// divider where it was.
bool XQVanoListViewSplitState::dragBy(double dx) {
    if (isCollapsed_) return false;
    setPosition(position_ + dx);
    return true;
}

QRectF XQVanoListViewSplitState::leftPaneFrame(const QRectF& bounds) const {
    return XQVanoSplitGeometry::leftPaneFrame(bounds, position_, dividerThickness_);
}

QRectF XQVanoListViewSplitState::rightPaneFrame(const QRectF& bounds) const {
    return XQVanoSplitGeometry::rightPaneFrame(bounds, position_, dividerThickness_);
}

QRectF XQVanoListViewSplitState::dividerArea(const QRectF& bounds) const {
    return XQVanoSplitGeometry::dividerArea(bounds, position_, dividerThickness_);
}

QRectF XQVanoListViewSplitState::gripRect(const QRectF& bounds) const {
    return XQVanoSplitGeometry::gripRect(bounds, position_);
}

// Facts

namespace {

// The clip reports disagreement as a fixed text in place of a value, so comparing with that text
// is the whole test. An invalid QColor tells the view to keep its normal colour.
QColor conflictColor(const QString& value) {
    return value == XQVanoSourceClipItem::conflictingValuesText ? QColor(Qt::red) : QColor();
}

}  // namespace

QColor XQVanoClipFacts::reelNameOverrideColor(const XQVanoSourceClipItem* clip) {
    return clip ? conflictColor(clip->reelName()) : QColor();
}

QColor XQVanoClipFacts::timecodeOverrideColor(const XQVanoSourceClipItem* clip) {
    return clip ? conflictColor(clip->timecodeString()) : QColor();
}

QColor XQVanoClipFacts::errorOverrideColor(const XQVanoSourceClipItem* clip) {
    return clip ? XQErrorUtils::displayColorForError(clip->error()) : QColor();
}

float XQVanoClipFacts::playerRotation(const XQVanoSourceClipItem* clip) {
    return clip && clip->rotation() ? static_cast<float>(*clip->rotation()) : 0.0f;
}

void XQVanoClipFacts::playTrimmedRange(XQVKMoviePlayer& player, const XQVanoSourceClipItem* clip) {
    // An invalid, indefinite or infinite trim time is not numeric and leaves that end open. A clip
    // with just a trim end of 10 s gets negative infinity as its in point and 10 s as its out
    // point.
    const CMTime in = clip && CMTIME_IS_NUMERIC(clip->trimStart()) ? clip->trimStart() : kCMTimeNegativeInfinity;
    const CMTime out = clip && CMTIME_IS_NUMERIC(clip->trimEnd()) ? clip->trimEnd() : kCMTimePositiveInfinity;
    // The out point first opens the whole movie, so that no in point meets an out point before it.
    player.setOutPointTime(kCMTimePositiveInfinity);
    // If the player held 2 to 5 s and the clip asks for 8 to 12 s, setting 8 with the old out
    // point in place would put the start after the end.
    player.setInPointTime(in);
    player.setOutPointTime(out);
    // The player is asked for its in point because the local value is negative infinity when the
    // clip has no trim start.
    player.seekToTime(player.inPointTime());
}

void XQVanoClipFacts::registerFlagRestore(XQVanoSourceClipItem* clip, Platform::UndoManager& undoManager,
                                          bool flagged) {
    if (!clip) return;
    // The undo stack can outlive the clip, so the step holds a weak pointer and does nothing once
    // the clip is gone. The manager is captured by reference and must exist whenever one of its
    // steps runs.
    QPointer<XQVanoSourceClipItem> target(clip);
    // Each step registers the one that reverses it, so Redo follows Undo as many times as the user likes.
    undoManager.registerUndo(clip, [target, &undoManager, flagged] {
        if (!target) return;
        // The present flag has to be read before setFlagged changes it. In the other order the
        // reverse step would record the value just set, and Redo would change nothing.
        registerFlagRestore(target, undoManager, target->flagged());
        target->setFlagged(flagged);
    });
}

void XQVanoClipFacts::registerToggleFlag(XQVanoSourceClipItem* clip, Platform::UndoManager* undoManager) {
    if (!clip || !undoManager) return;
    // The flag has already changed here, so its opposite is the old value. After a click from
    // false to true this records false; Undo sets false and records true for Redo.
    registerFlagRestore(clip, *undoManager, !clip->flagged());
    undoManager->setActionName(QStringLiteral("Toggle Flag"));
}

QString XQVanoClipFacts::errorText(const XQVanoSourceClipItem* clip) {
    const Platform::ErrorRef error = clip ? clip->error() : nullptr;
    if (!error) return {};
    // A missing reason reads as an empty string, and then the description stands alone. With both,
    // "Cannot read" and "No such file" become "Cannot read. No such file".
    const QString reason = error->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString();
    return reason.isEmpty() ? error->localizedDescription()
                            : error->localizedDescription() + QStringLiteral(". ") + reason;
}

QString XQVanoClipFacts::limitLines(const QString& text, int maxLines) {
    QStringList lines = text.split(QLatin1Char('\n'));
    // The text comes back untouched when it fits, its own count line included. From here on there
    // is at least one line too many.
    if (maxLines < 1 || lines.size() <= maxLines) return text;
    // A single line has no room for a separate count, so it gets an ellipsis and no number.
    if (maxLines == 1) return lines.first() + QStringLiteral(" …");
    // A text that already ends by counting what it left out ("... and 4 more", as the sound tracks' does): the
    // lines cut here are added to that count, which is then the one count shown.
    static const QRegularExpression countLine(QStringLiteral("^(?:\\.\\.\\.|…) and (\\d+) more$"));
    qsizetype counted = 0;
    // The count line is taken off before the cut, so that it is neither shown nor counted as a
    // line of content.
    if (const QRegularExpressionMatch match = countLine.match(lines.last()); match.hasMatch()) {
        counted = match.captured(1).toLongLong();
        lines.removeLast();
    }
    QStringList shown = lines.mid(0, maxLines - 1);
    // One of the allowed lines is spent on the count. With a limit of 4, five lines followed by
    // "... and 3 more" show the first three, and the last line says 5 - 3 + 3 = 5 more. The number
    // is at least 1, because the text had more lines than the limit before its count line was
    // removed.
    shown << QStringLiteral("… and %1 more").arg(lines.size() - (maxLines - 1) + counted);
    return shown.join(QLatin1Char('\n'));
}

void XQVanoClipFacts::setCouldNotOpenMovieFile(XQVanoSourceClipItem* clip) {
    if (!clip) return;
    // The error is stored on the kit clip item, so a clip without one stays as it is.
    const XQVKClipItemPtr item = clip->clipitem();
    if (item && !item->error())
        item->setError(Platform::makeError(kXQVanoClipFatal, -11, QStringLiteral("Could not open movie file")));
}

// Tile

XQVanoTileStyle XQVanoTileStyle::forObject(const QObject* asker) {
    // The style holds plain values read at this moment. A later change of the style sheet reaches
    // a tile when it is given a new style.
    const auto& styles = XQStyleController::defaultController();
    XQVanoTileStyle style;
    style.selectionColor = styles.colorForSelectorObject(QStringLiteral("selectionColor"), asker);
    style.borderColor = styles.colorForSelectorObject(QStringLiteral("borderColor"), asker);
    style.selectionBorderWidth = styles.floatForSelectorObject(QStringLiteral("selectionBorderWidth"), asker);
    style.borderWidth = styles.floatForSelectorObject(QStringLiteral("borderWidth"), asker);
    return style;
}

XQVanoThumbnailViewController::XQVanoThumbnailViewController()
    : XQVanoCollectionItemViewController(QStringLiteral("ClipThumbnailViewPrototype")) {
    setSize(QSizeF(180, 180));
    // No sender is named, so a tile also hears of other tiles opening, which is how it learns that
    // its own pane has closed.
    expandedObservation_ = Platform::ScopedObservation(NotificationCenter::defaultCenter().addObserver(
        kXQVanoThumbExpandedNotification, nullptr,
        [this](const Platform::Notification& notification) { thumbExpanded(notification); }));
}

XQVanoThumbnailViewController::~XQVanoThumbnailViewController() {
    // QObject's destructor would drop these connections too, but after this class's members are
    // gone. Cutting them first keeps a clip's signal from reaching a half-destroyed tile.
    for (const auto& connection : observations_) disconnect(connection);
}

void XQVanoThumbnailViewController::setRepresentedObject(const Platform::ObjectPtr& object) {
    // The old clip may live on after the tile has moved to another one. Without this its changes
    // would keep redrawing the tile, and showing it again would connect it twice.
    for (const auto& connection : observations_) disconnect(connection);
    observations_.clear();
    XQVanoCollectionItemViewController::setRepresentedObject(object);
    // The cast gives null for no object and for an object of another class. The getters below then
    // return empty values.
    clip_ = qobject_cast<XQVanoSourceClipItem*>(object.get());
    if (clip_) {
        const auto changed = [this] { emit displayChanged(); };
        observations_ << connect(clip_, &XQVanoSourceClipItem::thumbnailImageChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::clipitemChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::errorChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::rotationChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::flaggedChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::trimEnabledChanged, this, changed);
    }
    emit displayChanged();
}

void XQVanoThumbnailViewController::setSelected(bool selected) {
    XQVanoCollectionItemViewController::setSelected(selected);
    // Before the view is loaded there is nothing to redraw. The look is computed from the current
    // selection on request, so a view loaded later still gets the right one.
    if (hasLoadedView()) emit displayChanged();
}

void XQVanoThumbnailViewController::setSelectedForContextualMenu(bool selected) {
    XQVanoCollectionItemViewController::setSelectedForContextualMenu(selected);
    if (hasLoadedView()) emit displayChanged();
}

void XQVanoThumbnailViewController::setStyle(const XQVanoTileStyle& style) {
    style_ = style;
    emit displayChanged();
}

XQVanoTileLook XQVanoTileLook::forSelection(const XQVanoTileStyle& style, bool selected,
                                            bool selectedForContextualMenu) {
    // Selection is tested first and so wins when a tile is both selected and marked for the
    // context menu.
    if (selected) {
        QColor background = style.selectionColor;
        // The alpha changes on a copy, so the border keeps the selection colour as the style gives
        // it while the background is 20 percent opaque.
        background.setAlphaF(0.2f);
        return {style.selectionBorderWidth, background, style.selectionColor};
    }
    if (selectedForContextualMenu) return {style.selectionBorderWidth, QColor(), style.borderColor};
    return {style.borderWidth, QColor(), style.borderColor};
}

XQVanoTileLook XQVanoThumbnailViewController::look() const {
    return XQVanoTileLook::forSelection(style_, selected(), selectedForContextualMenu());
}

QImage XQVanoThumbnailViewController::thumbnailImage() const { return clip_ ? clip_->thumbnailImage() : QImage(); }
std::optional<int> XQVanoThumbnailViewController::rotation() const { return clip_ ? clip_->rotation() : std::nullopt; }
Platform::ErrorRef XQVanoThumbnailViewController::error() const { return clip_ ? clip_->error() : nullptr; }
QString XQVanoThumbnailViewController::clipName() const { return clip_ ? clip_->clipName() : QString(); }
bool XQVanoThumbnailViewController::flagged() const { return clip_ && clip_->flagged(); }

bool XQVanoThumbnailViewController::trimmed() const { return clip_ && clip_->trimEnabled(); }

// The button passes its current tag: 0 means closed and sends the clip, anything else sends null,
// which closes the pane. A tile without a clip sends null as well. The tag is not changed here but
// in thumbExpanded, so the button follows the notice whoever posted it.
void XQVanoThumbnailViewController::showMoreInfo(int senderTag) {
    // The notification carries the clip by identity; the tile keeps it alive while it is shown.
    NotificationCenter::defaultCenter().post(kXQVanoThumbExpandedNotification,
                                             senderTag != 0 ? nullptr : static_cast<void*>(clip_.data()));
}

void XQVanoThumbnailViewController::thumbExpanded(const Platform::Notification& notification) {
    // The null test matters for a tile with no object, which would otherwise match the closing
    // notice and show itself as open. When tile A is open and B posts its clip, A falls back to 0
    // and B becomes 1.
    const bool open = notification.object != nullptr && notification.object == representedObject().get();
    infoButtonTag_ = open ? 1 : 0;
    emit displayChanged();
}

void XQVanoThumbnailViewController::toggleFlag(Platform::UndoManager* undoManager) {
    XQVanoClipFacts::registerToggleFlag(clip_, undoManager);
}

// Information pane

XQVanoClipInfoViewController::XQVanoClipInfoViewController(const QString& nibName)
    : XQVanoCollectionItemViewController(nibName), opener_(&XQVanoClipInfoViewController::openPlayerInBackground) {
    // This is the height of an open pane. The collection's setUp sets it to 0, since there the
    // pane starts closed.
    setSize(QSizeF(qInf(), XQVanoInfoPaneBand::openHeight));
    setPaddingLeft(7);
    setPaddingRight(7);
}

// Going through the setter finishes a running player and cuts the clip's connections while the
// members still exist. Inside a destructor the call resolves to this class's version.
XQVanoClipInfoViewController::~XQVanoClipInfoViewController() { setRepresentedObject(nullptr); }

// Nothing here refers to a pane, so the pane can be destroyed while the reader opens. The callback
// also runs on failure, with a null player. It is sent to the main queue because it changes the
// pane's state and emits signals.
void XQVanoClipInfoViewController::openPlayerInBackground(const XQVKClipItemPtr& clip,
                                                          std::function<void(PlayerPtr)> done) {
    Platform::DispatchQueue::global()->async([clip, done = std::move(done)] {
        PlayerPtr player;
        if (auto reader = XQVKMovieReader::movieReaderForSourceClip(clip)) {
            player = std::make_shared<XQVKMoviePlayer>(reader);
        }
        Platform::DispatchQueue::main()->async([done, player] { done(player); });
    });
}

void XQVanoClipInfoViewController::setRepresentedObject(const Platform::ObjectPtr& object) {
    // Opening from the closed state sets the same object twice, once before the animation and once
    // inside it. Without this return the second call would drop the player and open another.
    if (object == representedObject()) return;
    for (const auto& connection : observations_) disconnect(connection);
    observations_.clear();
    dropPlayer();
    if (!object) {
        clip_ = nullptr;
        XQVanoCollectionItemViewController::setRepresentedObject(nullptr);
        emit displayChanged();
        return;
    }
    clip_ = qobject_cast<XQVanoSourceClipItem*>(object.get());
    // clip_ must be set before the opener starts: one that answers at once would otherwise reach
    // playerOpened while it still compares against the previous clip.
    if (clip_ && opener_) {
        // Both pointers are weak, since the pane or the clip may be gone when the answer comes.
        // With the pane gone, the player is finished here because nobody else will take it.
        QPointer<XQVanoClipInfoViewController> self(this);
        QPointer<XQVanoSourceClipItem> opened(clip_);
        opener_(clip_->clipitem(), [self, opened](PlayerPtr player) {
            if (self) {
                self->playerOpened(opened, std::move(player));
            } else if (player) {
                player->finishPlayer();
            }
        });
    }
    XQVanoCollectionItemViewController::setRepresentedObject(object);
    if (clip_) {
        const auto changed = [this] { emit displayChanged(); };
        observations_ << connect(clip_, &XQVanoSourceClipItem::rotationChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::reelNameChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::timecodeStringChanged, this, changed)
                      << connect(clip_, &XQVanoSourceClipItem::errorChanged, this, changed);
        // A trim made while the pane is open (in a preview) changes what the pane plays.
        const auto trimmed = [this] {
            // A trim made before the player has arrived needs no work here, as playerOpened reads
            // the trim itself.
            if (player_) XQVanoClipFacts::playTrimmedRange(*player_, clip_);
        };
        observations_ << connect(clip_, &XQVanoSourceClipItem::trimStartChanged, this, trimmed)
                      << connect(clip_, &XQVanoSourceClipItem::trimEndChanged, this, trimmed);
    }
    emit displayChanged();
}

void XQVanoClipInfoViewController::playerOpened(XQVanoSourceClipItem* clip, PlayerPtr player) {
    // The pane may have moved on (another clip, closed, the clip gone) while the reader opened: a late
    // player would play the wrong clip.
    if (!clip || clip != clip_.data()) {
        if (player) player->finishPlayer();
        return;
    }
    if (!player) return XQVanoClipFacts::setCouldNotOpenMovieFile(clip);
    player_ = std::move(player);
    // The range is set before the signal, so that whoever takes up the player finds it already
    // trimmed and at its first picture.
    XQVanoClipFacts::playTrimmedRange(*player_, clip);
    emit playerChanged();
}

void XQVanoClipInfoViewController::dropPlayer() {
    if (!player_) return;
    // player() hands out the shared pointer, so others may still hold it. Releasing it here would
    // not be enough to stop the playback.
    player_->finishPlayer();
    player_.reset();
    emit playerChanged();
}

void XQVanoClipInfoViewController::setIsCollapsed(bool collapsed) {
    isCollapsed_ = collapsed;
    emit displayChanged();
}

void XQVanoClipInfoViewController::setArrowX(double x, bool animated) {
    arrowX_ = x;
    emit arrowMoved(x, animated);
}

float XQVanoClipInfoViewController::playerRotation() const { return XQVanoClipFacts::playerRotation(clip_); }

QColor XQVanoClipInfoViewController::reelNameOverrideColor() const {
    return XQVanoClipFacts::reelNameOverrideColor(clip_);
}

QColor XQVanoClipInfoViewController::timecodeOverrideColor() const {
    return XQVanoClipFacts::timecodeOverrideColor(clip_);
}

QColor XQVanoClipInfoViewController::errorOverrideColor() const { return XQVanoClipFacts::errorOverrideColor(clip_); }

void XQVanoClipInfoViewController::closeMoreInfo() {
    // The pane does not empty itself. The notice makes the tile reset its button and the
    // collection run the closing animation, which clears the pane at its end.
    NotificationCenter::defaultCenter().post(kXQVanoThumbExpandedNotification, nullptr);
}

void XQVanoClipInfoViewController::toggleFlag(Platform::UndoManager* undoManager) {
    XQVanoClipFacts::registerToggleFlag(clip_, undoManager);
}

// Thumbnail collection

XQVanoClipThumbCollectionModel::XQVanoClipThumbCollectionModel(QObject* parent) : XQVanoCollectionViewModel(parent) {}

XQVanoClipThumbCollectionModel::~XQVanoClipThumbCollectionModel() = default;

void XQVanoClipThumbCollectionModel::setUp(TileFactory tiles, PaneFactory pane) {
    // The pane also marks that set-up has run. A second call returns here and its factories are
    // ignored.
    if (pane_) return;
    expandedObservation_ = Platform::ScopedObservation(NotificationCenter::defaultCenter().addObserver(
        kXQVanoThumbExpandedNotification, nullptr,
        [this](const Platform::Notification& notification) { thumbExpanded(notification); }));
    if (!tiles) tiles = [] { return std::make_shared<XQVanoThumbnailViewController>(); };
    registerViewControllerClass(std::move(tiles), XQVanoSourceClipItem::staticMetaObject);
    pane_ = pane ? pane() : std::make_shared<XQVanoClipInfoViewController>();
    pane_->setSize(QSizeF(qInf(), 0));
    addAttachmentItemController(pane_);
}

void XQVanoClipThumbCollectionModel::thumbExpanded(const Platform::Notification& notification) {
    auto* clip = static_cast<QObject*>(notification.object);
    // A clip this collection does not show belongs to another collection's notice.
    if (clip && !controllerForItem(clip)) return;
    showInfoPaneForItem(qobject_cast<XQVanoSourceClipItem*>(clip));
}

void XQVanoClipThumbCollectionModel::layOutNow() {
    updateConstraints();
    if (host()) host()->layoutSubtreeNow();
}

// Works in three stages: a closed pane is prepared without animation, the changes run through the
// animation runner, and the completion clears up after a close. A closing pane keeps its clip
// until that last stage, because layoutAttachmentItemController gives a pane without an object no
// height and the band would vanish at once.
void XQVanoClipThumbCollectionModel::showInfoPaneForItem(XQVanoSourceClipItem* clip) {
    if (!pane_) return;
    const Qt::KeyboardModifiers modifiers = modifiers_ ? modifiers_() : Qt::KeyboardModifiers();
    const double duration = XQVanoClipViewAnimation::durationForModifiers(modifiers);
    XQVanoClipInfoViewController& pane = *pane_;
    // The item list holds the shared pointer the pane keeps; find it by identity.
    Platform::ObjectPtr item;
    if (clip) {
        for (const auto& candidate : itemsArray()) {
            if (candidate.get() == clip) item = candidate;
        }
        // A clip that is not in the list changes nothing; a pane open on another clip stays open.
        if (!item) return;
    }
    // This applies when the pane is empty and at rest. A move from one tile to another, or a
    // reopening during a close, finds the pane still holding an object and is handled by the
    // animated changes alone.
    if (item && animationCount_ == 0 && !pane.representedObject()) {
        pane.setRepresentedObject(item);
        const QRectF tile = cachedPositionForItem(clip);
        pane.setArrowX(XQVanoInfoPaneBand::arrowXForTile(tile), false);
        if (pane.size().height() != XQVanoInfoPaneBand::openHeight) {
            pane.setSize(QSizeF(qInf(), XQVanoInfoPaneBand::animatingHeight));
        }
        // Without a host the width counts as 0, and setPosition raises the result to the least
        // position.
        pane.splitState().setPosition((host() ? host()->frameWidth() : 0) * XQVanoInfoPaneBand::splitShare);
    }
    // The starting state is laid out before the animation, so the pane grows from its prepared
    // place and height.
    layOutNow();
    const bool closing = !item;
    QPointer<XQVanoClipThumbCollectionModel> self(this);
    // The count must rise before the runner is called. With runAtOnce the completion runs inside
    // that call: counted afterwards, it would go from 0 to -1, miss the test for 0, and the closed
    // pane would never be cleared.
    ++animationCount_;
    animate_(
        duration,
        [this, &pane, item, clip] {
            // The tile that had the pane gives up its extra space first, while the pane still
            // names it. When the pane reopens on the same tile, the padding set below then has the
            // last word.
            if (auto* shown = controllerForItem(pane.representedObject().get())) shown->setPaddingBottom(0);
            if (item) {
                pane.setRepresentedObject(item);
                if (auto* tile = controllerForItem(clip)) tile->setPaddingBottom(XQVanoInfoPaneBand::tilePadding);
                pane.setIsCollapsed(false);
                pane.setSize(QSizeF(qInf(), XQVanoInfoPaneBand::openHeight));
            } else {
                // The pane shrinks to the animating height here; the completion takes it to 0.
                pane.setSize(QSizeF(qInf(), XQVanoInfoPaneBand::animatingHeight));
                pane.setIsCollapsed(true);
            }
            layOutNow();
            if (item && host()) {
                // The tile's position is read after the layout, since the new padding and pane
                // height may have moved it.
                host()->scrollRectToVisible(XQVanoInfoPaneBand::visibleRectForOpening(cachedPositionForItem(clip)));
            }
        },
        [self, closing] {
            if (!self) return;
            --self->animationCount_;
            // If a clip is opened while a close is still running, the count is 2. The close ends
            // first and leaves 1, so it clears nothing; the opening then ends at 0 but is not a
            // close, and the pane stays.
            if (self->animationCount_ == 0 && closing && self->pane_) {
                self->pane_->setRepresentedObject(nullptr);
                self->pane_->setSize(QSizeF(qInf(), 0));
                self->layOutNow();
            }
        });
}

QRectF XQVanoClipThumbCollectionModel::layoutAttachmentItemController(XQVanoCollectionItemViewController& controller) {
    // A pane without an object takes up no height, whatever size it has stored.
    if (&controller != pane_.get() || !pane_->representedObject()) return QRectF(0, 0, qInf(), 0);
    const QRectF tile = cachedPositionForItem(pane_->representedObject().get());
    // The arrow is placed again at each layout, so it stays on its tile when the columns shift.
    // During a live resize it jumps, as an animation would trail behind the tile.
    pane_->setArrowX(XQVanoInfoPaneBand::arrowXForTile(tile), !inLiveResize_);
    return XQVanoInfoPaneBand::bandUnderTile(tile, pane_->size().width(), pane_->size().height());
}

void XQVanoClipThumbCollectionModel::itemWillBeDeleted(const QObject& item) {
    // The clip still exists at this point, so the pane can disconnect from it and finish its
    // player in the normal way. The stored size is left alone, because the layout gives an empty
    // pane no height.
    if (pane_ && pane_->representedObject().get() == &item) pane_->setRepresentedObject(nullptr);
}

void XQVanoClipThumbCollectionModel::doubleClick(const PointerEvent&) { emit openPreviewRequested(); }
