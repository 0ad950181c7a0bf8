// The thumbnail mode of the clip list: tiles of clips and the one information pane that opens under a tile,
// framed by the pointed box. The rules are the core's; these widgets show them and forward clicks.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"
#include "Vano/Look/XQStyledTextField.h"
#include "Vano/MainWindow/XQVanoClipCollectionViewBase.h"
#include "Vano/MainWindow/XQVanoListViewSplitView.h"
#include "Vano/MainWindow/XQVanoMoreInfoPointedBox.h"
#include "Vano/MainWindow/XQVanoThumbView.h"
#include "Vano/Settings/XQMetadataDragView.h"

// The flag control: changes the clip's flag, then the controller records the step back.
QToolButton* makeFlagButton(QWidget* parent);

// A tile: the clip's picture, its name and the info button.
class XQVanoThumbnailTile : public QWidget {
    Q_OBJECT

public:
    XQVanoThumbnailTile(XQVanoThumbnailViewController& controller, QWidget* parent = nullptr);

    XQVanoThumbView* thumbnailView() const { return thumbnailView_; }
    QLabel* thumbLabel() const { return thumbLabel_; }
    QToolButton* showInfoBtn() const { return showInfoBtn_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    XQVanoThumbnailViewController& controller_;
    XQVanoThumbView* thumbnailView_;
    QLabel* thumbLabel_;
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
    QWidget* infoView() const { return infoView_; }
    QLabel* clipNameField() const { return clipNameField_; }
    XQStyledTextField* reelNameField() const { return reelNameField_; }
    XQStyledTextField* timecodeField() const { return timecodeField_; }
    XQStyledTextField* errorField() const { return errorField_; }
    XQMetadataDragView* reelDrag() const { return reelDrag_; }
    XQMetadataDragView* timecodeDrag() const { return timecodeDrag_; }

    // The arrow's tip in the collection's coordinates, whatever the pane's own place.
    double collectionArrowX() const { return collectionArrowX_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private slots:
    void refreshTexts();

private:
    void refresh();
    void layOutFields();
    void installPlayer();

    XQVanoClipInfoViewController& controller_;
    QList<QMetaObject::Connection> clipConnections_;
    XQVanoListViewSplitView* splitView_;
    XQVKPlayerView* playerView_;
    QWidget* infoView_;
    QLabel *clipNameField_, *clipPathField_;
    QToolButton *infoBtn_, *flagBtn_;
    XQTrimButton* trimBtn_;
    QLabel *videoDetailsLabel_, *audioDetailsLabel_, *reelNameLabel_, *timecodeLabel_, *durationLabel_;
    QLabel *videoDetailsField_, *audioDetailsField_;
    XQStyledTextField *reelNameField_, *timecodeField_, *durationField_, *errorField_;
    QLabel* errorLabel_;
    XQMetadataDragView *reelDrag_, *timecodeDrag_;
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
