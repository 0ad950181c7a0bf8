// The facts of a clip as the list row and the information pane show them beside the picture: name, path,
// error, video and audio details, reel name, timecode and duration, the trim, flag and info buttons, and the
// drag tags of the reel and timecode keys. The two differ only in a few offsets.
#pragma once

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>

#include "Platform/UndoManager.h"
#include "Vano/Look/XQStyledTextField.h"
#include "Vano/MainWindow/XQVanoThumbView.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Settings/XQMetadataDragView.h"

// The flag control: changes the clip's flag, then the controller records the step back. It shows a filled
// flag while checked and an outlined one while not.
QToolButton* makeFlagButton(QWidget* parent);
// The flag drawn in a square of the side given (in points), filled or outlined; orange or grey unless a colour
// is given.
QPixmap flagPixmap(bool flagged, int side, const QColor& colour = QColor());
// The mark of a trimmed clip in a square of the side given (in points): the in and out brackets of the preview's
// play head around the stretch kept.
QPixmap trimPixmap(int side);
// What a trim mark says to a reader and in its tooltip.
inline const QString kTrimmedMarkName = QStringLiteral("Trimmed");
// The icon of a named image of the application's resources.
QIcon namedIcon(const QString& name);
// The undo manager of the clip collection that shows the view; none outside one.
Platform::UndoManager* undoManagerFor(const QWidget* view);
// Runs the changes, then moves the item's height from where it stood to where the changes left it over the
// run, and completes at its end. A newer run through the same `current` takes the height over from an older
// one, whose completion still comes at its own end. A run of no duration completes at once.
void runHeightAnimation(QObject* owner, QPointer<QVariantAnimation>& current, XQVanoCollectionItemViewController* item,
                        double duration, const std::function<void()>& changes, std::function<void()> completion);

class XQVanoClipFactsView : public QWidget {
    Q_OBJECT

public:
    // Where the pane's fields stand apart from the row's.
    struct Offsets {
        int nameTop;     // the name field below the top
        int flagTop;     // the flag and trim buttons below the top (the info button is always at 5)
        int errorGap;    // the error text after its icon
        int captionGap;  // the video and reel captions below the field above them
        static Offsets row() { return {12, 5, 4, 20}; }
        static Offsets pane() { return {20, 0, 6, 10}; }
    };

    XQVanoClipFactsView(const Offsets& offsets, QWidget* parent = nullptr);

    // The clip shown; its notifying properties refresh the texts. Not owned.
    void setClip(XQVanoSourceClipItem* clip);
    XQVanoSourceClipItem* clip() const { return clip_; }

    QLabel* clipNameField() const { return clipNameField_; }
    QLabel* clipPathField() const { return clipPathField_; }
    QToolButton* infoBtn() const { return infoBtn_; }
    QToolButton* flagBtn() const { return flagBtn_; }
    XQTrimButton* trimBtn() const { return trimBtn_; }
    QLabel* errorLabel() const { return errorLabel_; }
    XQStyledTextField* errorField() const { return errorField_; }
    QLabel* videoDetailsField() const { return videoDetailsField_; }
    QLabel* audioDetailsField() const { return audioDetailsField_; }
    XQStyledTextField* reelNameField() const { return reelNameField_; }
    XQStyledTextField* timecodeField() const { return timecodeField_; }
    XQStyledTextField* durationField() const { return durationField_; }
    XQMetadataDragView* reelDrag() const { return reelDrag_; }
    XQMetadataDragView* timecodeDrag() const { return timecodeDrag_; }

signals:
    void infoClicked();
    // The flag control changed the clip's flag.
    void flagChanged();

public slots:
    // Reads every fact again.
    void refreshTexts();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The whole text of a field, of which it may show only a part.
    QString fullText(const QWidget* field) const;

private:
    void layOutFields();
    // Places the fields with at most these lines of path and sound; answers the bottom of the last row.
    int layOutFields(int pathLines, int audioLines);
    void showFitted(QWidget* field, int maxLines, int width);

    Offsets offsets_;
    QPointer<XQVanoSourceClipItem> clip_;
    QList<QMetaObject::Connection> clipConnections_;
    QLabel *clipNameField_, *clipPathField_;
    QToolButton *infoBtn_, *flagBtn_;
    XQTrimButton* trimBtn_;
    QLabel *videoDetailsLabel_, *audioDetailsLabel_, *reelNameLabel_, *timecodeLabel_, *durationLabel_;
    QLabel *videoDetailsField_, *audioDetailsField_;
    XQStyledTextField *reelNameField_, *timecodeField_, *durationField_, *errorField_;
    QLabel* errorLabel_;
    XQMetadataDragView *reelDrag_, *timecodeDrag_;
    QHash<QWidget*, QString> fullTexts_;
};
