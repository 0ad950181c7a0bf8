// The list mode of the clip list: one row per clip, collapsed with its thumbnail or expanded with a player,
// beside the clip's facts. The rules are the core's; these widgets show them and forward clicks.
#pragma once

#include <QPointer>
#include <QVariantAnimation>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Vano/MainWindow/Core/XQVanoClipListItemViewController.h"
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"
#include "Vano/MainWindow/XQVanoClipFactsView.h"
#include "Vano/MainWindow/XQVanoListViewSplitView.h"
#include "Vano/MainWindow/XQVanoThumbView.h"

// A row: the split view with the thumbnail or the player on the left and the facts on the right.
class XQVanoClipListRow : public QWidget {
    Q_OBJECT

public:
    XQVanoClipListRow(XQVanoClipListItemViewController& controller, QWidget* parent = nullptr);

    XQVanoListViewSplitView* splitView() const { return splitView_; }
    QWidget* thumbAndPreviewHolder() const { return thumbAndPreviewHolder_; }
    XQVanoClipFactsView* rightSplit() const { return rightSplit_; }
    // What the left pane holds now: one of the two, never both.
    XQVanoThumbView* thumbnailView() const { return thumbnailView_; }
    XQVKPlayerView* playerView() const { return playerView_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void fillLeftPane();
    void placeLeftView();

    XQVanoClipListItemViewController& controller_;
    XQVanoListViewSplitView* splitView_;
    QWidget* thumbAndPreviewHolder_;
    XQVanoClipFactsView* rightSplit_;
    QPointer<XQVanoThumbView> thumbnailView_;
    QPointer<XQVKPlayerView> playerView_;
};

class XQVanoClipListRowController : public XQVanoClipListItemViewController {
    Q_OBJECT

public:
    XQVanoClipListRowController();

protected:
    QObject* makeView() override;

private:
    // The run that moves the row's height now; a newer one takes over.
    QPointer<QVariantAnimation> heightAnimation_;
};

class XQVanoClipListCollectionView : public XQVanoClipCollectionViewBase {
    Q_OBJECT

public:
    explicit XQVanoClipListCollectionView(QWidget* parent = nullptr);

    // Registers the rows, then the base's set-up.
    void awakeFromNib() override;
    // The window's undo manager, where flag changes are recorded.
    void setUndoManager(Platform::UndoManager* undoManager) { undoManager_ = undoManager; }
    Platform::UndoManager* undoManager() const { return undoManager_; }

protected:
    // The list never draws a selection rectangle.
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<Platform::UndoManager> undoManager_;
};
