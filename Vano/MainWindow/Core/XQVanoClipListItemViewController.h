// A row of the clip list: collapsed, the clip's thumbnail beside its facts; expanded, a player in a wider left
// pane. The state belongs to the clip (isExpandedRow), so a row made again for it comes back as it was. The
// info button toggles it with an animation; the player is made only once the last of a run of quick clicks has
// finished with the row expanded, and its reader opens off the main thread. Main thread only.
#pragma once

#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoClipViews.h"

class XQVanoClipListItemViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    using PlayerPtr = XQVanoClipInfoViewController::PlayerPtr;
    using PlayerOpener = XQVanoClipInfoViewController::PlayerOpener;

    static constexpr double collapsedHeight = 80;
    static constexpr double expandedHeight = 300;
    static constexpr double sidePadding = 7;
    static constexpr double collapsedDividerPosition = 140;
    // The expanded divider's share of the row's width.
    static constexpr double expandedDividerShare = 0.4;

    // What the left pane holds: nothing yet, the thumbnail, or the player.
    enum class LeftPane { empty, thumbnail, player };

    XQVanoClipListItemViewController();
    ~XQVanoClipListItemViewController() override;

    // Opens the player off the main thread (by default a movie reader on the shared pool).
    void setPlayerOpener(PlayerOpener opener) { opener_ = std::move(opener); }
    void setAnimationRunner(XQVanoClipViewAnimation::Runner runner) { animate_ = std::move(runner); }
    // The keys held at a click; Shift slows the animation down.
    void setModifiersSource(std::function<Qt::KeyboardModifiers()> source) { modifiers_ = std::move(source); }
    // The list the row is in: it scrolls an expanding row into view. Not owned.
    void setCollection(XQVanoCollectionViewModel* collection) { collection_ = collection; }

    // The clip shown, or null when the object is none or no source clip.
    XQVanoSourceClipItem* clip() const { return clip_; }
    // Moves the observations from the old clip to the new one and shows the new one's state at once.
    void setRepresentedObject(const Platform::ObjectPtr& object) override;
    void setSelected(bool selected) override;
    void setSelectedForContextualMenu(bool selected) override;

    const XQVanoTileStyle& style() const { return style_; }
    void setStyle(const XQVanoTileStyle& style);
    XQVanoTileLook look() const {
        return XQVanoTileLook::forSelection(style_, selected(), selectedForContextualMenu());
    }

    XQVanoListViewSplitState& splitState() { return split_; }
    LeftPane leftPane() const { return leftPane_; }
    const PlayerPtr& player() const { return player_; }
    float playerRotation() const { return XQVanoClipFacts::playerRotation(clip_); }
    const QString& infoButtonImage() const { return infoButtonImage_; }
    int animationCount() const { return animationCount_; }
    // The opening under way, if any; for tests.
    bool isOpeningPlayer() const { return openingClip_ != nullptr; }

    QColor reelNameOverrideColor() const { return XQVanoClipFacts::reelNameOverrideColor(clip_); }
    QColor timecodeOverrideColor() const { return XQVanoClipFacts::timecodeOverrideColor(clip_); }
    QColor errorOverrideColor() const { return XQVanoClipFacts::errorOverrideColor(clip_); }

    // Puts the row into the state its clip names, without animation.
    void syncExpandedState();
    // The info button's action: toggles the state with an animation.
    void expandItem();
    // Fill the left pane: the player (opened in the background), or the thumbnail after finishing the player.
    void setUpExpandedViewState();
    void setUpCollapsedViewState();
    // The flag control has already changed the flag; this records the step that takes it back.
    void toggleFlag(Platform::UndoManager* undoManager);

signals:
    // Something the row shows changed: a fact of the clip, the button, the look.
    void displayChanged();
    // The left pane holds something else, or its player changed.
    void leftPaneChanged();
    // The row's view should lay itself out now.
    void layoutRequested();

protected:
    // The width of the row's view: the list's less the paddings; 0 outside a list.
    virtual double viewWidth() const;

private:
    void playerOpened(XQVanoSourceClipItem* clip, quint64 opening, PlayerPtr player);
    void finishPlayer();
    void applyState(bool expanded);

    QPointer<XQVanoSourceClipItem> clip_;
    QList<QMetaObject::Connection> observations_;
    PlayerOpener opener_;
    XQVanoClipViewAnimation::Runner animate_ = &XQVanoClipViewAnimation::runAtOnce;
    std::function<Qt::KeyboardModifiers()> modifiers_;
    QPointer<XQVanoCollectionViewModel> collection_;
    XQVanoTileStyle style_;
    XQVanoListViewSplitState split_;
    LeftPane leftPane_ = LeftPane::empty;
    PlayerPtr player_;
    QString infoButtonImage_ = XQVanoThumbnailViewController::downArrowImage;
    int animationCount_ = 0;
    // Each opening has a number; a result whose number is no longer the current one is stale.
    quint64 openings_ = 0;
    quint64 currentOpening_ = 0;
    XQVanoSourceClipItem* openingClip_ = nullptr;
};
