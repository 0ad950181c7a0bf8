// The rules of the thumbnail mode's views, without widgets: the split view's divider, the thumbnail tile,
// the information pane that opens under a tile, and the thumbnail collection that owns the pane. The widgets
// show these states and forward clicks and drags here. Main thread only, except the pane's background opening.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoClipViewGeometry.h"
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

// Whose information pane is open: its object is that clip, or none to close the pane.
inline const QString kXQVanoThumbExpandedNotification = QStringLiteral("XQVanoThumbExpandedNotification");

// One animation with its completion. A run of 0 seconds applies the changes and completes at once.
struct XQVanoClipViewAnimation {
    static constexpr double defaultDuration = 0.25;
    static constexpr double slowDuration = 2.0;
    using Runner =
        std::function<void(double duration, const std::function<void()>& changes, std::function<void()> completion)>;
    // Applies the changes and completes at once: what tests and a host without animations use.
    static void runAtOnce(double duration, const std::function<void()>& changes, std::function<void()> completion);
    // Shift held runs the slow animation.
    static double durationForModifiers(Qt::KeyboardModifiers modifiers);
};

// The divider of a two-pane split: one number, the divider's centre, places both panes.
class XQVanoListViewSplitState : public QObject {
    Q_OBJECT
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(bool isCollapsed READ isCollapsed WRITE setIsCollapsed NOTIFY isCollapsedChanged)

public:
    using QObject::QObject;
    double position() const { return position_; }
    // Raises a position below the least to it.
    void setPosition(double position);
    double dividerThickness() const { return dividerThickness_; }
    void setDividerThickness(double thickness);
    bool isCollapsed() const { return isCollapsed_; }
    void setIsCollapsed(bool collapsed);

    // A drag over the gap moves the divider by its horizontal distance, unless the split is collapsed.
    bool dragBy(double dx);
    // Only an open split draws its grip and changes the cursor over its divider.
    bool showsGrip() const { return !isCollapsed_; }
    bool dividerTracksPointer() const { return !isCollapsed_; }

    QRectF leftPaneFrame(const QRectF& bounds) const;
    QRectF rightPaneFrame(const QRectF& bounds) const;
    QRectF dividerArea(const QRectF& bounds) const;
    QRectF gripRect(const QRectF& bounds) const;

signals:
    // Both ask for new pane frames and a redraw.
    void positionChanged();
    void isCollapsedChanged();

private:
    double position_ = 0;
    double dividerThickness_ = XQVanoSplitGeometry::defaultDividerThickness;
    bool isCollapsed_ = false;
};

// The look of a selectable bordered tile, from the style sheet.
struct XQVanoTileStyle {
    QColor selectionColor;
    QColor borderColor;
    float selectionBorderWidth = 0;
    float borderWidth = 0;

    // The four values under the asker's class in the style sheet.
    static XQVanoTileStyle forObject(const QObject* asker);
};

struct XQVanoTileLook {
    float borderWidth = 0;
    QColor background;  // invalid: none
    QColor borderColor;
    bool operator==(const XQVanoTileLook&) const = default;

    // Selected: the selection border over a faint selection colour; marked for the context menu: the selection
    // border's width in the plain border colour; neither: the plain border.
    static XQVanoTileLook forSelection(const XQVanoTileStyle& style, bool selected, bool selectedForContextualMenu);
};

// What the clip views (tile, pane, list row) show of a clip the same way.
namespace XQVanoClipFacts {
// Red over a reel or timecode whose items disagree; none otherwise or without a clip.
QColor reelNameOverrideColor(const XQVanoSourceClipItem* clip);
QColor timecodeOverrideColor(const XQVanoSourceClipItem* clip);
// The error's colour by its domain, or none.
QColor errorOverrideColor(const XQVanoSourceClipItem* clip);
// The error's description and, when the reader gave one, its reason; empty without an error.
QString errorText(const XQVanoSourceClipItem* clip);
// At most that many lines of the text: past it, the last shown line counts the lines left out ("… and 4 more";
// one line ends in "…"), those the text's own last line counted already ("... and 3 more") among them. Fewer than
// one keeps every line.
QString limitLines(const QString& text, int maxLines);
// The player view's turn, in degrees.
float playerRotation(const XQVanoSourceClipItem* clip);
// Plays what the clip converts to: the player's range from its in point to its out point (the whole movie without
// a trim), shown from its first picture.
void playTrimmedRange(XQVKMoviePlayer& player, const XQVanoSourceClipItem* clip);
// Records the step that gives the clip this flag again; undone, it records the step back (Redo).
void registerFlagRestore(XQVanoSourceClipItem* clip, Platform::UndoManager& undoManager, bool flagged);
// The flag control has already changed the flag; this records the step that takes it back, as "Toggle Flag".
void registerToggleFlag(XQVanoSourceClipItem* clip, Platform::UndoManager* undoManager);
// No reader could be made for the clip: the fatal error on its kit clip item, which the clip then reports. An
// error the clip already carries stays: it is the same failure, told with the reason the loading found.
void setCouldNotOpenMovieFile(XQVanoSourceClipItem* clip);
}  // namespace XQVanoClipFacts

// A tile of the thumbnail collection: one clip's picture, name and info button.
class XQVanoThumbnailViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    static inline const QString upArrowImage = QStringLiteral("up_arrow_light");
    static inline const QString downArrowImage = QStringLiteral("down_arrow_light");

    XQVanoThumbnailViewController();
    ~XQVanoThumbnailViewController() override;

    // The clip it shows, or null when its object is none or no source clip.
    XQVanoSourceClipItem* clip() const { return clip_; }
    void setRepresentedObject(const Platform::ObjectPtr& object) override;
    void setSelected(bool selected) override;
    void setSelectedForContextualMenu(bool selected) override;

    const XQVanoTileStyle& style() const { return style_; }
    void setStyle(const XQVanoTileStyle& style);
    XQVanoTileLook look() const;

    // What the view shows.
    QImage thumbnailImage() const;
    std::optional<int> rotation() const;
    Platform::ErrorRef error() const;
    QString clipName() const;
    bool flagged() const;
    bool trimmed() const;
    // The info button: tag 1 and the up arrow while this tile's pane is open.
    int infoButtonTag() const { return infoButtonTag_; }
    const QString& infoButtonImage() const { return infoButtonTag_ != 0 ? upArrowImage : downArrowImage; }

    // The info button's action: opens this tile's pane, or closes it when it is the open one.
    void showMoreInfo(int senderTag);
    // The flag control has already changed the flag; this records the step that takes it back.
    void toggleFlag(Platform::UndoManager* undoManager);

signals:
    // Something the view shows changed: picture, rotation, error, name, flag, button or look.
    void displayChanged();

private:
    void thumbExpanded(const Platform::Notification& notification);

    QPointer<XQVanoSourceClipItem> clip_;
    QList<QMetaObject::Connection> observations_;
    Platform::ScopedObservation expandedObservation_;
    XQVanoTileStyle style_;
    int infoButtonTag_ = 0;
};

// The information pane under an opened tile: the clip's player and its facts.
class XQVanoClipInfoViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    using PlayerPtr = std::shared_ptr<XQVKMoviePlayer>;
    // Opens the clip's player off the main thread and hands the result (null: no reader) back on the main
    // thread. The default opens a movie reader on the shared pool.
    using PlayerOpener = std::function<void(const XQVKClipItemPtr& clip, std::function<void(PlayerPtr)> done)>;

    explicit XQVanoClipInfoViewController(const QString& nibName = QStringLiteral("XQThumbnailViewInfoPane"));
    ~XQVanoClipInfoViewController() override;

    void setPlayerOpener(PlayerOpener opener) { opener_ = std::move(opener); }
    static void openPlayerInBackground(const XQVKClipItemPtr& clip, std::function<void(PlayerPtr)> done);

    XQVanoSourceClipItem* clip() const { return clip_; }
    // Switches to another clip: the old clip's player is finished before the new one opens. The same clip
    // again changes nothing.
    void setRepresentedObject(const Platform::ObjectPtr& object) override;

    bool isCollapsed() const { return isCollapsed_; }
    // A collapsed pane hides its player.
    void setIsCollapsed(bool collapsed);
    double playerOpacity() const { return isCollapsed_ ? 0 : 1; }

    XQVanoListViewSplitState& splitState() { return split_; }
    // The box's arrow tip.
    double arrowX() const { return arrowX_; }
    void setArrowX(double x, bool animated);
    const PlayerPtr& player() const { return player_; }
    float playerRotation() const;

    // Red over a reel or timecode whose items disagree; the error's colour over the error text.
    QColor reelNameOverrideColor() const;
    QColor timecodeOverrideColor() const;
    QColor errorOverrideColor() const;

    // The info button's action: closes the pane.
    void closeMoreInfo();
    void toggleFlag(Platform::UndoManager* undoManager);

signals:
    void displayChanged();
    // The arrow moves; animated unless the collection is resized live.
    void arrowMoved(double x, bool animated);
    void playerChanged();

private:
    void playerOpened(XQVanoSourceClipItem* clip, PlayerPtr player);
    void dropPlayer();

    QPointer<XQVanoSourceClipItem> clip_;
    QList<QMetaObject::Connection> observations_;
    PlayerOpener opener_;
    PlayerPtr player_;
    XQVanoListViewSplitState split_;
    double arrowX_ = 0;
    bool isCollapsed_ = false;
};

// The thumbnail collection: tiles of clips and one information pane that opens under a tile.
class XQVanoClipThumbCollectionModel : public XQVanoCollectionViewModel {
    Q_OBJECT

public:
    // The widget side makes the tiles and the pane (with their views); the defaults make view-less ones.
    using TileFactory = ControllerFactory;
    using PaneFactory = std::function<std::shared_ptr<XQVanoClipInfoViewController>()>;

    explicit XQVanoClipThumbCollectionModel(QObject* parent = nullptr);
    ~XQVanoClipThumbCollectionModel() override;

    // Registers the tiles, makes the pane (closed) and starts listening for openings; once.
    void setUp(TileFactory tiles = {}, PaneFactory pane = {});
    void setAnimationRunner(XQVanoClipViewAnimation::Runner runner) { animate_ = std::move(runner); }
    // The keys held while a pane opens or closes; Shift slows it down.
    void setModifiersSource(std::function<Qt::KeyboardModifiers()> source) { modifiers_ = std::move(source); }
    // While the collection is resized live the arrow follows without animation.
    void setInLiveResize(bool live) { inLiveResize_ = live; }

    XQVanoClipInfoViewController* infoPaneViewController() const { return pane_.get(); }
    int animationCount() const { return animationCount_; }

    // Opens the pane on the clip, moves it there, or, with null, closes it.
    void showInfoPaneForItem(XQVanoSourceClipItem* clip);
    QRectF layoutAttachmentItemController(XQVanoCollectionItemViewController& controller) override;
    // Removing the clip whose pane is open clears the pane first.
    void itemWillBeDeleted(const QObject& item) override;

signals:
    // A double click asks the window to preview the selected clips.
    void openPreviewRequested();

protected:
    void doubleClick(const PointerEvent& event) override;

private:
    void thumbExpanded(const Platform::Notification& notification);
    void layOutNow();

    std::shared_ptr<XQVanoClipInfoViewController> pane_;
    Platform::ScopedObservation expandedObservation_;
    XQVanoClipViewAnimation::Runner animate_ = &XQVanoClipViewAnimation::runAtOnce;
    std::function<Qt::KeyboardModifiers()> modifiers_;
    bool inLiveResize_ = false;
    int animationCount_ = 0;
};
