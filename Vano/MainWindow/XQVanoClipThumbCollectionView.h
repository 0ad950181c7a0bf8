// The thumbnail mode of the clip list: tiles of clips and the one information pane that opens under a tile,
// framed by the pointed box. The rules are the core's; these widgets show them and forward clicks.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"
#include "Vano/MainWindow/XQVanoClipFactsView.h"
#include "Vano/MainWindow/XQVanoListViewSplitView.h"
#include "Vano/MainWindow/XQVanoMoreInfoPointedBox.h"
#include "Vano/MainWindow/XQVanoThumbView.h"

// A tile: the clip's picture, its name, the info button, and the marks of a flagged and a trimmed clip.
class XQVanoThumbnailTile : public QWidget {
    Q_OBJECT

public:
    XQVanoThumbnailTile(XQVanoThumbnailViewController& controller, QWidget* parent = nullptr);

    XQVanoThumbView* thumbnailView() const { return thumbnailView_; }
    QLabel* thumbLabel() const { return thumbLabel_; }
    QToolButton* showInfoBtn() const { return showInfoBtn_; }
    // Shown while the clip is flagged.
    QLabel* flagMark() const { return flagMark_; }
    // Shown while the clip is trimmed.
    QLabel* trimMark() const { return trimMark_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    XQVanoThumbnailViewController& controller_;
    XQVanoThumbView* thumbnailView_;
    QLabel* thumbLabel_;
    QLabel* flagMark_;
    QLabel* trimMark_;
    QToolButton* showInfoBtn_;
};

class XQVanoThumbnailTileController : public XQVanoThumbnailViewController {
    Q_OBJECT

public:
    using XQVanoThumbnailViewController::XQVanoThumbnailViewController;

protected:
    QObject* makeView() override;
};

// The information pane's widgets: the player on the left of the split, the clip's facts on the right.
class XQVanoClipInfoPane : public XQVanoMoreInfoPointedBox {
    Q_OBJECT

public:
    XQVanoClipInfoPane(XQVanoClipInfoViewController& controller, QWidget* parent = nullptr);

    XQVanoClipInfoViewController& controller() { return controller_; }
    XQVKPlayerView* playerView() const { return playerView_; }
    XQVanoListViewSplitView* splitView() const { return splitView_; }
    XQVanoClipFactsView* infoView() const { return infoView_; }
    QLabel* clipNameField() const { return infoView_->clipNameField(); }
    XQStyledTextField* reelNameField() const { return infoView_->reelNameField(); }
    XQStyledTextField* timecodeField() const { return infoView_->timecodeField(); }
    XQStyledTextField* errorField() const { return infoView_->errorField(); }
    XQMetadataDragView* reelDrag() const { return infoView_->reelDrag(); }
    XQMetadataDragView* timecodeDrag() const { return infoView_->timecodeDrag(); }

    // The arrow's tip in the collection's coordinates, whatever the pane's own place.
    double collectionArrowX() const { return collectionArrowX_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void refresh();
    void placePlayer();
    void installPlayer();

    XQVanoClipInfoViewController& controller_;
    XQVanoListViewSplitView* splitView_;
    XQVKPlayerView* playerView_;
    XQVanoClipFactsView* infoView_;
    double collectionArrowX_ = 0;
};

class XQVanoClipInfoPaneController : public XQVanoClipInfoViewController {
    Q_OBJECT

public:
    using XQVanoClipInfoViewController::XQVanoClipInfoViewController;

protected:
    QObject* makeView() override;
};

class XQVanoClipThumbCollectionView : public XQVanoClipCollectionViewBase {
    Q_OBJECT

public:
    explicit XQVanoClipThumbCollectionView(QWidget* parent = nullptr);

    XQVanoClipThumbCollectionModel& thumbModel() { return static_cast<XQVanoClipThumbCollectionModel&>(model()); }
    // Registers the tiles and makes the pane.
    void awakeFromNib() override;
    // The window's undo manager, where flag changes are recorded.
    void setUndoManager(Platform::UndoManager* undoManager) { undoManager_ = undoManager; }
    Platform::UndoManager* undoManager() const { return undoManager_; }
    XQVanoClipInfoPane* infoPane() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<Platform::UndoManager> undoManager_;
    // The run that moves the pane's height now.
    QPointer<QVariantAnimation> paneAnimation_;
};
