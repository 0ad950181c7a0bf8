/*
 * Shows a movie player as a picture with controls below it, and turns mouse and keys into calls on
 * the player. The player holds the playing state: its signals lead to playerChanged(), which has
 * the picture and the controls read everything anew. A drag on the time line seeks directly or, on
 * a trim handle, goes through the view, which sets the play range, shows the picture at the new
 * point and announces it. The child widgets are made in awakeFromNib(); until then the view just
 * keeps the player and the settings it is given.
 */
#include "Frameworks/XQVKPlayerUI/XQVKPlayerView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kHandleReach = 6;  // pixels either side of a handle that pick it up
constexpr int kTrackInset = 8;   // the time line leaves room for a handle at either end

// The error and, under it, the reason it carries (why a file could not be read).
QString shownText(const Platform::Error& error) {
    const QString reason = error.userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString();
    return reason.isEmpty() ? error.localizedDescription() : error.localizedDescription() + u'\n' + reason;
}

// The picture of a displayed frame as an image over its bytes (no copy: the frame outlives the image).
QImage imageOfFrame(const XQVKMoviePlayer::Frame& frame) {
    // A null image means there is nothing to draw; the caller leaves the background black then.
    if (!frame.sample || !frame.description) return {};
    const QSizeF size = frame.description->encodedSize();
    const int width = int(size.width()), height = int(size.height());
    // Rows may be longer than their pixels: 1918 pixels of 4 bytes fill 7672 bytes and may stand
    // in rows of 7680. QImage is given this length to find the next row.
    const int rowBytes = frame.description->rowBytes();
    QImage::Format format = QImage::Format_Invalid;
    int bytesPerPixel = 0;
    // The display callback may have left a sample in another pixel format than the player's own,
    // so the description decides how the bytes are read.
    switch (frame.description->codec()) {
        case kXQVKPixelFormat32BGRA:
            format = QImage::Format_ARGB32;  // 0xAARRGGBB read as a little-endian word: B, G, R, A in memory
            bytesPerPixel = 4;
            break;
        case XQVKFourCC("RGBA"):
            format = QImage::Format_RGBA8888;
            bytesPerPixel = 4;
            break;
        case XQVKFourCC("24RG"):
            format = QImage::Format_RGB888;
            bytesPerPixel = 3;
            break;
        default:
            return {};
    }
    // A sample too short for the size its description states is not drawn.
    if (width <= 0 || height <= 0 || rowBytes < width * bytesPerPixel ||
        frame.sample->getSampleLength() < int64_t(rowBytes) * height) {
        return {};
    }
    return QImage(frame.sample->getSamplePtr(), width, height, rowBytes, format);
}

// Minutes, seconds and pictures. With pictures of 0.04 s, 3.48 s is picture 87, which is 3 whole
// seconds of 25 and 12 more: 00:03:12. From 100 minutes on the first field grows wider.
QString timeText(const CMTime& time, const CMTime& frame) {
    if (!CMTIME_IS_NUMERIC(time)) return QStringLiteral("--:--:--");
    const double seconds = std::max(0.0, CMTimeGetSeconds(time));
    // Without a usable picture duration the text counts 25 pictures to the second.
    const double frameSeconds = CMTIME_IS_NUMERIC(frame) && frame.value > 0 ? CMTimeGetSeconds(frame) : 0.04;
    // Rounded to whole pictures per second. At 30000/1001 a second the text counts 30, so it runs
    // a little slow: after 60 real seconds picture 1798 reads 00:59:28.
    const int perSecond = std::max(1, int(std::lround(1 / frameSeconds)));
    // The small addition keeps a quotient such as 86.9999999, which should be 87, from being
    // rounded down to the picture before.
    const int64_t frames = int64_t(std::floor(seconds / frameSeconds + 1e-6));
    const int64_t whole = frames / perSecond;
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'))
        .arg(frames % perSecond, 2, 10, QLatin1Char('0'));
}

// Leaves its own font and pen set on the painter, so the caller has to choose both again before
// drawing more text.
void drawCaution(QPainter& painter, const QPointF& centre, double size) {
    QPainterPath triangle;
    triangle.moveTo(centre.x(), centre.y() - size / 2);
    triangle.lineTo(centre.x() + size / 2, centre.y() + size / 2);
    triangle.lineTo(centre.x() - size / 2, centre.y() + size / 2);
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(240, 180, 20));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(int(size * 0.6));
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The box for the mark reaches from a quarter of the size above the centre down to the base of
    // the triangle, where the triangle is wide enough to hold it. For a size of 48 that is 12
    // above to 24 below.
    painter.drawText(QRectF(centre.x() - size / 2, centre.y() - size / 4, size, size * 0.75), Qt::AlignCenter,
                     QStringLiteral("!"));
}

}  // namespace

// Draws the player's picture, or the error in its place.
class XQVKPlayerView::PictureView : public QWidget {
public:
    explicit PictureView(XQVKPlayerView* view) : QWidget(view), view_(view) {
        // Qt does not clear the background of such a widget, so paintEvent() has to fill the whole
        // rectangle itself before anything else.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // An error takes the place of the picture even when the player still has one to show.
        if (const Platform::ErrorRef error = view_->shownError()) {
            // At most 48 pixels, and less in a small view: 300 by 90 gives a sign of 30.
            const double sign = std::min(48.0, std::min(width(), height()) / 3.0);
            // Moved up by half its size, so that the base of the sign lies on the middle of the
            // view and the text starts 8 pixels below it.
            const QPointF centre(width() / 2.0, height() / 2.0 - sign / 2);
            drawCaution(painter, centre, sign);
            QFont font = painter.font();
            font.setBold(false);
            font.setPixelSize(13);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(8, centre.y() + sign / 2 + 8, width() - 16, height()),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, shownText(*error));
            return;
        }
        const XQVKMoviePlayerPtr player = view_->player();
        if (!player) return;
        // This copy holds on to the sample until drawing is done, while the display thread may
        // already have moved on to the next picture.
        const XQVKMoviePlayer::Frame frame = player->displayedFrame();
        const QImage image = imageOfFrame(frame);
        if (image.isNull()) return;
        // Pixels are shown at the display size: anamorphic pictures are widened.
        QSizeF shown = frame.description->displaySize();
        // Falls back to the picture's own pixels, which also keeps the scale below from dividing
        // by zero.
        if (!(shown.width() > 0 && shown.height() > 0)) shown = image.size();
        const double radians = double(view_->rotation()) * M_PI / 180;
        // Width and height of the upright box around the turned picture, so that no corner is cut
        // off. A picture of 1920 by 1080 turned by 90 degrees needs 1080 by 1920; in a view of
        // 1920 by 1080 the scale is then 1080 / 1920 = 0.5625.
        const double turnedWidth =
            std::abs(shown.width() * std::cos(radians)) + std::abs(shown.height() * std::sin(radians));
        const double turnedHeight =
            std::abs(shown.width() * std::sin(radians)) + std::abs(shown.height() * std::cos(radians));
        const double scale = std::min(width() / turnedWidth, height() / turnedHeight);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With the origin in the middle of the view before the rotation, the picture turns about
        // its own centre; the rectangle drawn below is centred on 0, 0 for the same reason.
        painter.translate(width() / 2.0, height() / 2.0);
        // Screen coordinates run down: a positive angle turns clockwise.
        painter.rotate(double(view_->rotation()));
        const QSizeF drawn = shown * scale;
        painter.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
    }

private:
    XQVKPlayerView* view_;
};

XQVKPlayHead::XQVKPlayHead(XQVKPlayerView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; its keys are the player's (Space plays, the arrows step).
    setFocusPolicy(Qt::StrongFocus);
}

QSize XQVKPlayHead::sizeHint() const { return QSize(200, 20); }

// Goes straight to the player: unlike a drag of the handle, it neither seeks nor emits
// trimStartChanged(). A value that is not finite is ignored.
void XQVKPlayHead::setInPointTime(float seconds) {
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player || !std::isfinite(seconds)) return;
    player->setInPointTime(CMTimeMakeWithSeconds(seconds, player->duration().timescale));
}

void XQVKPlayHead::setOutPointTime(float seconds) {
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player || !std::isfinite(seconds)) return;
    player->setOutPointTime(CMTimeMakeWithSeconds(seconds, player->duration().timescale));
}

float XQVKPlayHead::inPointTime() const {
    const XQVKMoviePlayerPtr player = view_->player();
    return player ? float(CMTimeGetSeconds(player->inPointTime())) : 0;
}

float XQVKPlayHead::outPointTime() const {
    const XQVKMoviePlayerPtr player = view_->player();
    return player ? float(CMTimeGetSeconds(player->outPointTime())) : 0;
}

// Inverse of timeForX(), up to rounding. In a width of 216 the track is 200 pixels long, so the
// middle of the movie lies at 8 + 100 = 108. Without a player, or with a movie of no length,
// everything lies at the left end.
int XQVKPlayHead::xForTime(const CMTime& time) const {
    const XQVKMoviePlayerPtr player = view_->player();
    const double duration = player ? CMTimeGetSeconds(player->duration()) : 0;
    const double fraction = duration > 0 && CMTIME_IS_NUMERIC(time) ? CMTimeGetSeconds(time) / duration : 0;
    const int track = std::max(1, width() - 2 * kTrackInset);
    return kTrackInset + int(std::lround(std::clamp(fraction, 0.0, 1.0) * track));
}

CMTime XQVKPlayHead::timeForX(int x) const {
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player) return kCMTimeZero;
    const CMTime duration = player->duration();
    const int track = std::max(1, width() - 2 * kTrackInset);
    // Positions beyond the ends of the track count as the start or the end of the movie, so a drag
    // may leave the widget.
    const double fraction = std::clamp(double(x - kTrackInset) / track, 0.0, 1.0);
    // Computed in the movie's own time scale. At 108 in a width of 216, a duration of 1500/25
    // gives 750/25. One pixel may span several pictures, and the player settles which one is
    // meant.
    return CMTimeMake(int64_t(std::llround(fraction * double(duration.value))), duration.timescale);
}

void XQVKPlayHead::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int middle = height() / 2;
    const QRect groove(kTrackInset, middle - 2, width() - 2 * kTrackInset, 4);
    painter.fillRect(groove, QColor(90, 90, 90));
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player) return;
    const int in = xForTime(player->inPointTime()), out = xForTime(player->outPointTime());
    // At least one pixel wide, so that a very short play range in a long movie stays visible.
    painter.fillRect(QRect(in, middle - 2, std::max(1, out - in), 4), QColor(170, 170, 170));
    if (view_->allowUserTrimming()) {
        painter.setPen(QPen(QColor(250, 200, 40), 3));
        // The two handles are brackets that open towards the play range.
        painter.drawLine(in, 2, in, height() - 3);
        painter.drawLine(in, 2, in + 4, 2);
        painter.drawLine(in, height() - 3, in + 4, height() - 3);
        painter.drawLine(out, 2, out, height() - 3);
        painter.drawLine(out, 2, out - 4, 2);
        painter.drawLine(out, height() - 3, out - 4, height() - 3);
    }
    // The knob follows the picture on show rather than the clock, so the two agree while the next
    // picture is still being decoded.
    const CMTime shown = player->displayedTime();
    if (CMTIME_IS_NUMERIC(shown)) {
        const int x = xForTime(shown);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(x, middle), 5, 5);
        // Reached with Tab, the knob wears the look's focus ring: the keys step and play from here.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(x, middle), 8, 8);
        }
    }
}

// Handed to the view directly, so that the keys do the same whichever of the two widgets has the
// focus.
void XQVKPlayHead::keyPressEvent(QKeyEvent* event) { view_->keyPressEvent(event); }

void XQVKPlayHead::mousePressEvent(QMouseEvent* event) {
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int x = int(event->position().x());
    drag_ = Drag::position;
    if (view_->allowUserTrimming()) {
        const int in = std::abs(x - xForTime(player->inPointTime()));
        const int out = std::abs(x - xForTime(player->outPointTime()));
        // The nearer handle wins, and the in point when both are equally near. With handles at 20
        // and 300, a press at 25 takes the in point, while one at 27 is 7 pixels away and moves
        // the position. The choice holds until the button is released.
        if (std::min(in, out) <= kHandleReach) drag_ = in <= out ? Drag::inPoint : Drag::outPoint;
    }
    // The press itself already moves the position or the handle, without waiting for the mouse to
    // move.
    dragTo(x);
}

void XQVKPlayHead::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::none) return QWidget::mouseMoveEvent(event);
    dragTo(int(event->position().x()));
}

void XQVKPlayHead::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::none) return QWidget::mouseReleaseEvent(event);
    // Before drag_ is cleared, since dragTo() does nothing without a drag.
    dragTo(int(event->position().x()));
    drag_ = Drag::none;
}

void XQVKPlayHead::dragTo(int x) {
    const XQVKMoviePlayerPtr player = view_->player();
    if (!player) return;
    const CMTime time = timeForX(x);
    switch (drag_) {
        case Drag::none:
            return;
        case Drag::position:
            player->seekToTime(time);
            break;
        case Drag::inPoint:
            // Trim points go through the view, which also shows the picture there and emits the
            // signal; a plain seek needs neither.
            view_->userMovedInPoint(time);
            break;
        case Drag::outPoint:
            view_->userMovedOutPoint(time);
            break;
    }
    update();
}

XQVKPlayerControls::XQVKPlayerControls(XQVKPlayerView* view) : QWidget(view), view_(view) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 6, 2);
    layout->setSpacing(6);
    playButton_ = new QToolButton(this);
    playButton_->setAutoRaise(true);
    // Reached with Tab but not by a click, so that clicking the button leaves the keyboard focus
    // where it was.
    playButton_->setFocusPolicy(Qt::TabFocus);
    playHead_ = new XQVKPlayHead(view, this);
    timeLabel_ = new QLabel(this);
    timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = timeLabel_->font();
    // Digits of equal width keep the text from shifting as the time runs. The style hint below
    // steers the choice of a substitute where this family is missing.
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    timeLabel_->setFont(font);
    layout->addWidget(playButton_);
    layout->addWidget(playHead_, 1);
    layout->addWidget(timeLabel_);
    // Only asks the player to change; the icon follows when isPlayingChanged() leads to refresh().
    connect(playButton_, &QToolButton::clicked, this, [this] {
        const XQVKMoviePlayerPtr player = view_->player();
        if (!player) return;
        if (player->isPlaying())
            player->pause();
        else
            player->play();
    });
    refresh();
}

// Reads everything from the player and the view each time and keeps nothing, so it may be called
// at any moment, also without a player.
void XQVKPlayerControls::refresh() {
    const XQVKMoviePlayerPtr player = view_->player();
    const bool playing = player && player->isPlaying();
    playButton_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    playButton_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // Without a reader the player never plays, and after an error there is nothing to go on with.
    playButton_->setEnabled(player && player->movieReader() && !view_->shownError());
    timeLabel_->setText(player ? timeText(player->displayedTime(), player->frameDuration())
                               : timeText(kCMTimeInvalid, {}));
    playHead_->update();
}

XQVKPlayerView::XQVKPlayerView(const QRect& frame, QWidget* parent) : QWidget(parent) {
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
}

XQVKPlayerView::~XQVKPlayerView() {
    if (!player_) return;
    // The last reference to the player may go with this view: it must not reach the view while it goes.
    disconnect(player_.get(), nullptr, this, nullptr);
    // The player may outlive the view, and the callback was given to the view. If none was given,
    // one set directly on the player is left in place.
    if (callback_) player_->setDisplayCallback(nullptr);
}

void XQVKPlayerView::awakeFromNib() {
    // The picture widget doubles as the mark that the children exist, so a second call changes
    // nothing.
    if (picture_) return;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new PictureView(this);
    controls_ = new XQVKPlayerControls(this);
    layout->addWidget(picture_, 1);
    layout->addWidget(controls_);
    // Brings in a player or an error that was set before the children existed.
    playerChanged();
}

void XQVKPlayerView::setPlayer(const XQVKMoviePlayerPtr& player) {
    // Setting the same player again must not connect its signals twice.
    if (player == player_) return;
    if (player_) {
        disconnect(player_.get(), nullptr, this, nullptr);
        // The old player is only let go, not paused or finished: if someone else holds it, it
        // plays on without this view's callback.
        if (callback_) player_->setDisplayCallback(nullptr);
    }
    player_ = player;
    if (player_) {
        if (callback_) player_->setDisplayCallback(callback_);
        connect(player_.get(), &XQVKMoviePlayer::frameDisplayed, this, &XQVKPlayerView::playerChanged);
        connect(player_.get(), &XQVKMoviePlayer::isPlayingChanged, this, &XQVKPlayerView::playerChanged);
        connect(player_.get(), &XQVKMoviePlayer::errorChanged, this, &XQVKPlayerView::playerChanged);
        connect(player_.get(), &XQVKMoviePlayer::playRangeChanged, this, &XQVKPlayerView::playerChanged);
    }
    playerChanged();
}

// Safe to call before awakeFromNib(), when both widgets are still null. The picture is only
// scheduled for painting, so several signals in a row may end in one repaint.
void XQVKPlayerView::playerChanged() {
    if (picture_) picture_->update();
    if (controls_) controls_->refresh();
}

void XQVKPlayerView::setRotation(float degrees) {
    if (degrees == rotation_) return;
    rotation_ = degrees;
    if (picture_) picture_->update();
}

void XQVKPlayerView::setError(const Platform::ErrorRef& error) {
    error_ = error;
    playerChanged();
}

// An error set on the view comes before the player's own; setting null on the view lets the
// player's show again.
Platform::ErrorRef XQVKPlayerView::shownError() const {
    if (error_) return error_;
    return player_ ? player_->error() : nullptr;
}

// The play head looks at this when the button goes down, so a handle already being dragged keeps
// moving after trimming is switched off.
void XQVKPlayerView::setAllowUserTrimming(bool allow) {
    allowUserTrimming_ = allow;
    if (controls_) controls_->playHead()->update();
}

void XQVKPlayerView::setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback) {
    // Kept here as well, because setPlayer() installs it on each player that comes later.
    callback_ = std::move(callback);
    if (player_) player_->setDisplayCallback(callback_);
}

void XQVKPlayerView::userMovedInPoint(const CMTime& time) {
    if (!player_) return;
    player_->setInPointTime(time);
    // Read back, since the player moves the point onto a picture and into the allowed range; the
    // seek and the signal use the point as it really stands.
    const CMTime in = player_->inPointTime();
    player_->seekToTime(in);
    // A drag sends many positions that fall on the same picture, and only a changed point is
    // announced. The time scale is compared too, because CMTimeCompare() takes 1/25 and 2/50 as
    // equal.
    if (CMTIME_IS_VALID(trimStart_) && CMTimeCompare(in, trimStart_) == 0 && in.timescale == trimStart_.timescale)
        return;
    trimStart_ = in;
    emit trimStartChanged();
}

void XQVKPlayerView::userMovedOutPoint(const CMTime& time) {
    if (!player_) return;
    player_->setOutPointTime(time);
    const CMTime out = player_->outPointTime();
    // The last picture before the out point is the last one played.
    player_->seekToTime(CMTimeSubtract(out, player_->frameDuration()));
    if (CMTIME_IS_VALID(trimEnd_) && CMTimeCompare(out, trimEnd_) == 0 && out.timescale == trimEnd_.timescale) return;
    trimEnd_ = out;
    emit trimEndChanged();
}

// The keys handled here return without the base class and so stay accepted; the others go to
// QWidget, which passes them on to the parent.
void XQVKPlayerView::keyPressEvent(QKeyEvent* event) {
    if (!player_) return QWidget::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Space:
            if (player_->isPlaying())
                player_->pause();
            else
                player_->play();
            return;
        case Qt::Key_Left:
            // Stepping also pauses the player, so an arrow key stops a running movie.
            player_->stepByCount(-1);
            return;
        case Qt::Key_Right:
            player_->stepByCount(1);
            return;
        default:
            return QWidget::keyPressEvent(event);
    }
}
