// The kit's player view: the picture a movie player shows (at its display size's aspect, turned by the view's
// rotation, or an error in its place) over a bar of controls with a play head that can carry in and out
// handles for trimming. The player plays, clamps and decides; the view draws and forwards the user's input.
#pragma once

#include <QWidget>
#include <memory>

#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"
#include "Platform/Error.h"

class QLabel;
class QToolButton;
class XQVKPlayerView;

// The bar under the picture's time line: the played range between the in and out points, the position of the
// picture shown, and (while trimming is allowed) a handle at each point. Clicking or dragging elsewhere on it
// moves the picture.
class XQVKPlayHead : public QWidget {
    Q_OBJECT

public:
    XQVKPlayHead(XQVKPlayerView* view, QWidget* parent);

    // Sets the player's in and out points, in seconds, to the nearest picture boundary (see
    // XQVKMoviePlayer::setInPointTime). Nothing happens without a player.
    void setInPointTime(float seconds);
    void setOutPointTime(float seconds);
    float inPointTime() const;
    float outPointTime() const;

    // Where the handles are drawn (centre x), in the play head's coordinates; for tests and drawing.
    int xForTime(const CMTime& time) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { none, position, inPoint, outPoint };
    CMTime timeForX(int x) const;
    void dragTo(int x);

    XQVKPlayerView* view_;
    Drag drag_ = Drag::none;
};

// The controls under the picture: play and pause, the play head and the time of the picture shown.
class XQVKPlayerControls : public QWidget {
    Q_OBJECT

public:
    explicit XQVKPlayerControls(XQVKPlayerView* view);
    XQVKPlayHead* playHead() const { return playHead_; }
    // Shows the player's state: the button's symbol and the time.
    void refresh();

private:
    XQVKPlayerView* view_;
    QToolButton* playButton_;
    XQVKPlayHead* playHead_;
    QLabel* timeLabel_;
};

class XQVKPlayerView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(CMTime trimStart READ trimStart NOTIFY trimStartChanged)
    Q_PROPERTY(CMTime trimEnd READ trimEnd NOTIFY trimEndChanged)

public:
    // initWithFrame:. The view is empty until awakeFromNib.
    explicit XQVKPlayerView(const QRect& frame, QWidget* parent = nullptr);
    // The view's display callback leaves the player with it.
    ~XQVKPlayerView() override;

    // Builds the picture and the controls; sent once after the view is made in code. Later calls do nothing.
    void awakeFromNib();

    // The player whose pictures the view shows and whose controls it offers; none detaches the one shown.
    void setPlayer(const XQVKMoviePlayerPtr& player);
    XQVKMoviePlayerPtr player() const { return player_; }

    // Degrees the picture is turned clockwise; the turned picture is fitted into the view.
    void setRotation(float degrees);
    float rotation() const { return rotation_; }

    // An error shown in place of the picture (its description, under a caution sign); none shows the picture
    // again. The player's own error (reading or decoding failed) is shown the same way.
    void setError(const Platform::ErrorRef& error);
    Platform::ErrorRef error() const { return error_; }

    // Whether the play head carries handles the user may move to set the in and out points.
    void setAllowUserTrimming(bool allow);
    bool allowUserTrimming() const { return allowUserTrimming_; }

    // Null before awakeFromNib.
    XQVKPlayerControls* playerControls() const { return controls_; }

    // The in and out points the user set with the handles, as the clip's times (the picture grid of the
    // movie's time scale); invalid until the user has moved that handle.
    CMTime trimStart() const { return trimStart_; }
    CMTime trimEnd() const { return trimEnd_; }

    // Called on the display thread once per displayed picture; it may replace the picture (see
    // XQVKMoviePlayer::DisplayCallback). Installed on the player the view shows, now and later.
    void setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback);

    // The error the view shows instead of the picture: its own, else its player's.
    Platform::ErrorRef shownError() const;

signals:
    void trimStartChanged();
    void trimEndChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class XQVKPlayHead;
    // The user moved a handle: the player's point, read back after it clamped it, becomes the trim time.
    void userMovedInPoint(const CMTime& time);
    void userMovedOutPoint(const CMTime& time);
    void playerChanged();

    class PictureView;
    PictureView* picture_ = nullptr;
    XQVKPlayerControls* controls_ = nullptr;
    XQVKMoviePlayerPtr player_;
    XQVKMoviePlayer::DisplayCallback callback_;
    float rotation_ = 0;
    Platform::ErrorRef error_;
    bool allowUserTrimming_ = false;
    CMTime trimStart_ = kCMTimeInvalid;
    CMTime trimEnd_ = kCMTimeInvalid;
};
