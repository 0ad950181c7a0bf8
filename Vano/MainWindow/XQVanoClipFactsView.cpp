/*
 * Shows one clip's facts in a column of fields and supplies the small drawings, icon cache, undo
 * lookup and height animation that go with it. Setting a clip connects its notify signals to the
 * refresh, which stores each whole text by its widget and then lays out the view. Layout cuts the
 * stored texts to the space at hand, so a resize can start again from the whole texts without
 * asking the clip. The clip is held weakly, and without one the texts are empty.
 */
#include "Vano/MainWindow/XQVanoClipFactsView.h"

#include <QHash>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/Presets/XQVanoLibraryItem.h"

namespace {

// A clear square of the side given (in points), at twice as many pixels.
QPixmap clearSquare(int side) {
    // A side of 16 gives 32 by 32 pixels; with the ratio of 2 a painter still works in coordinates
    // from 0 to 16.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's pixels are undefined, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QPixmap flagPixmap(bool flagged, int side, const QColor& given) {
    QPixmap pixmap = clearSquare(side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    // A pole and a pennant: filled orange when the clip is flagged, a grey outline when not.
    const QColor colour = given.isValid() ? given : flagged ? QColor(0xFF, 0x9F, 0x0A) : QColor(0x9A, 0x9D, 0xA3);
    // The stroke grows with the side, 1.6 points at 16, and stays at least 1 point for sides below
    // 10.
    painter.setPen(QPen(colour, std::max(1.0, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(s * 0.25, s * 0.12), QPointF(s * 0.25, s * 0.9));
    QPainterPath pennant;
    pennant.moveTo(s * 0.25, s * 0.14);
    pennant.lineTo(s * 0.82, s * 0.32);
    pennant.lineTo(s * 0.25, s * 0.52);
    pennant.closeSubpath();
    // Without a brush the path is only stroked, which leaves the outline of the unflagged state.
    if (flagged) painter.setBrush(colour);
    painter.drawPath(pennant);
    return pixmap;
}

QPixmap trimPixmap(int side) {
    QPixmap pixmap = clearSquare(side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    // The play head's handle colour, so the mark reads as the preview's in and out points.
    painter.setPen(QPen(QColor(250, 200, 40), std::max(1.5, s / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each bracket is one stroke: the hook points inwards, to the right for the left bracket and
    // to the left for the right one. At a side of 10 the left hook runs from 3.6 to 2 and the
    // right one from 6.4 to 8.
    for (const double x : {0.2, 0.8}) {
        const double hook = x < 0.5 ? 0.16 : -0.16;
        painter.drawPolyline(QPolygonF{QPointF((x + hook) * s, 0.15 * s), QPointF(x * s, 0.15 * s),
                                       QPointF(x * s, 0.85 * s), QPointF((x + hook) * s, 0.85 * s)});
    }
    // The bar between the brackets runs from 0.38 to 0.62 of the side, just inside the hooks' ends
    // at 0.36 and 0.64.
    painter.setPen(QPen(QColor(0xE6, 0xE6, 0xE6), std::max(1.5, s / 8), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0.38 * s, 0.5 * s), QPointF(0.62 * s, 0.5 * s));
    return pixmap;
}

QToolButton* makeFlagButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    QIcon icon;
    // The two drawings are the icon's off and on states, so checking the button swaps them with no
    // further code.
    icon.addPixmap(flagPixmap(false, 16), QIcon::Normal, QIcon::Off);
    icon.addPixmap(flagPixmap(true, 16), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QStringLiteral("Flag"));
    button->setAccessibleName(QStringLiteral("Flag"));
    return button;
}

QIcon namedIcon(const QString& name) {
    // Read once: every row and tile asks for the same few, and each reading is a file read and a decode.
    static QHash<QString, QIcon> icons;
    // Entries stay for the life of the process, and an image that came back empty is kept too and
    // not read again. The table has no lock and holds pixmaps, so call this from the GUI thread.
    auto found = icons.constFind(name);
    if (found == icons.constEnd()) {
        found = icons.insert(name, QIcon(QPixmap::fromImage(XQVanoLibraryItem::imageNamed(name))));
    }
    return *found;
}

Platform::UndoManager* undoManagerFor(const QWidget* view) {
    // The walk starts at the view itself and the nearest collection wins. A null view, or one not
    // yet placed in a collection, gives null.
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* thumbs = qobject_cast<const XQVanoClipThumbCollectionView*>(w)) return thumbs->undoManager();
        if (auto* list = qobject_cast<const XQVanoClipListCollectionView*>(w)) return list->undoManager();
    }
    return nullptr;
}

void runHeightAnimation(QObject* owner, QPointer<QVariantAnimation>& current, XQVanoCollectionItemViewController* item,
                        double duration, const std::function<void()>& changes, std::function<void()> completion) {
    // The height must be read before the changes run, because they may already set the new one.
    const double from = item ? item->size().height() : 0;
    changes();
    const double to = item ? item->size().height() : 0;
    // With no duration the completion is called before this function returns, so a caller must be
    // ready for that.
    if (duration <= 0) return completion();
    auto* animation = new QVariantAnimation(owner);
    // The duration comes in seconds and Qt wants milliseconds: 0.25 becomes 250.
    animation->setDuration(static_cast<int>(duration * 1000));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Only the older run's height steps are cut off, so that two runs don't pull at the same item.
    // Its finished signal stays connected, which is how its completion still comes.
    if (current) QObject::disconnect(current, &QVariantAnimation::valueChanged, owner, nullptr);
    current = animation;
    // The item may be destroyed during the run, so the steps go through a weak pointer.
    QPointer<XQVanoCollectionItemViewController> target(item);
    if (item && from != to) {
        // The changes have left the item at its new height; it is put back to the old one so that
        // the run starts from there without a jump.
        item->setSize(QSizeF(qInf(), from));
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [target](const QVariant& height) {
            if (target) target->setSize(QSizeF(qInf(), height.toDouble()));
        });
    }
    // The lambda keeps a reference to `current`, so that pointer must live as long as the owner,
    // for example as its member. With the owner as context, the connection goes when the owner
    // does.
    QObject::connect(animation, &QVariantAnimation::finished, owner,
                     [&current, animation, target, to, completion = std::move(completion)] {
                         // Only the newest run sets the final height; an older one ending now
                         // would otherwise jump the item to an outdated height.
                         if (target && current == animation) target->setSize(QSizeF(qInf(), to));
                         completion();
                     });
    // The animation deletes itself at its end, which also clears `current`, as that is a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

XQVanoClipFactsView::XQVanoClipFactsView(const Offsets& offsets, QWidget* parent) : QWidget(parent), offsets_(offsets) {
    const QColor text(0xE6, 0xE6, 0xE6), caption(0x9A, 0x9D, 0xA3);
    const auto label = [this](const QColor& color, const QString& value = {}) {
        auto* l = new QLabel(value, this);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, color);
        l->setPalette(palette);
        return l;
    };
    const auto field = [this] {
        auto* f = new XQStyledTextField(this);
        f->setReadOnly(true);
        f->setBezeled(false);
        f->setDrawsBackground(false);
        // The filter keeps mouse and menu events from the line edit, which would otherwise handle
        // them itself, even when read-only.
        f->installEventFilter(this);
        return f;
    };
    clipNameField_ = label(text);
    QFont bold = clipNameField_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    clipNameField_->setFont(bold);
    clipPathField_ = label(caption);
    infoBtn_ = new QToolButton(this);
    infoBtn_->setAutoRaise(true);
    infoBtn_->setIconSize(QSize(16, 16));
    flagBtn_ = makeFlagButton(this);
    trimBtn_ = new XQTrimButton(this);
    trimBtn_->setIcon(QIcon(trimPixmap(16)));
    trimBtn_->setIconSize(QSize(16, 16));
    trimBtn_->setToolTip(kTrimmedMarkName);
    trimBtn_->setAccessibleName(kTrimmedMarkName);
    errorLabel_ = new QLabel(this);
    errorLabel_->setPixmap(namedIcon(QStringLiteral("Caution")).pixmap(16, 16));
    errorLabel_->setAccessibleName(QStringLiteral("Caution"));
    errorField_ = field();
    videoDetailsLabel_ = label(caption, QStringLiteral("Video"));
    audioDetailsLabel_ = label(caption, QStringLiteral("Audio"));
    reelNameLabel_ = label(caption, QStringLiteral("Reel"));
    timecodeLabel_ = label(caption, QStringLiteral("Timecode"));
    durationLabel_ = label(caption, QStringLiteral("Duration"));
    for (QLabel* l : {videoDetailsLabel_, audioDetailsLabel_, reelNameLabel_, timecodeLabel_, durationLabel_}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    videoDetailsField_ = label(text);
    audioDetailsField_ = label(text);
    reelNameField_ = field();
    timecodeField_ = field();
    durationField_ = field();
    reelDrag_ = new XQMetadataDragView(this);
    reelDrag_->setDisplayString(QStringLiteral("Reel Name"));
    reelDrag_->setKeyString(QStringLiteral("reel"));
    timecodeDrag_ = new XQMetadataDragView(this);
    timecodeDrag_->setDisplayString(QStringLiteral("Timecode"));
    timecodeDrag_->setKeyString(QStringLiteral("timecode"));
    // The read-only facts are named by their captions, for a reader that reaches them.
    for (const auto& [caption, field] : {std::pair{reelNameLabel_, static_cast<QWidget*>(reelNameField_)},
                                         std::pair{timecodeLabel_, static_cast<QWidget*>(timecodeField_)},
                                         std::pair{durationLabel_, static_cast<QWidget*>(durationField_)}}) {
        caption->setBuddy(field);
        field->setAccessibleName(caption->text());
    }
    errorField_->setAccessibleName(QStringLiteral("Error"));
    reelDrag_->setAccessibleName(QStringLiteral("Reel Name Key"));
    timecodeDrag_->setAccessibleName(QStringLiteral("Timecode Key"));

    connect(infoBtn_, &QToolButton::clicked, this, &XQVanoClipFactsView::infoClicked);
    // `clicked` comes from a user's click and not from `setChecked`, so the refresh can set the
    // button from the clip without writing the flag back.
    connect(flagBtn_, &QToolButton::clicked, this, [this](bool checked) {
        if (!clip_) return;
        clip_->setFlagged(checked);
        emit flagChanged();
    });
    // This comes last because it writes to and places the widgets made above; it also gives the
    // view its empty state before a clip is set.
    refreshTexts();
}

void XQVanoClipFactsView::setClip(XQVanoSourceClipItem* clip) {
    if (clip == clip_ && !clipConnections_.isEmpty()) return;
    // The former clip may live on, and its changes must no longer refresh this view.
    for (const auto& connection : clipConnections_) disconnect(connection);
    clipConnections_.clear();
    clip_ = clip;
    // The texts follow every notifying property of the clip.
    if (clip) {
        const QMetaObject* meta = clip->metaObject();
        // The notify signals are known only at run time, so the slot is looked up by its signature
        // in text. Renaming `refreshTexts` or making it a plain method would leave `update`
        // invalid, and the view would silently stop following its clip.
        const QMetaMethod update = staticMetaObject.method(staticMetaObject.indexOfSlot("refreshTexts()"));
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal() && update.isValid()) {
                clipConnections_ << connect(clip, property.notifySignal(), this, update);
            }
        }
    }
    refreshTexts();
}

void XQVanoClipFactsView::refreshTexts() {
    // The weak pointer reads as null once the clip is destroyed, so each fact below has a value
    // for that case.
    XQVanoSourceClipItem* clip = clip_;
    const Platform::ErrorRef error = clip ? clip->error() : nullptr;
    // The whole texts go into the table, not into the widgets; `showFitted` later writes the part
    // that fits.
    fullTexts_[clipNameField_] = clip ? clip->clipName() : QString();
    fullTexts_[clipPathField_] = clip ? clip->pathDetails() : QString();
    fullTexts_[videoDetailsField_] = clip ? clip->videoDetails() : QString();
    fullTexts_[audioDetailsField_] = clip ? clip->audioDetails() : QString();
    fullTexts_[reelNameField_] = clip ? clip->reelName() : QString();
    fullTexts_[timecodeField_] = clip ? clip->timecodeString() : QString();
    fullTexts_[durationField_] = clip ? clip->duration() : QString();
    fullTexts_[errorField_] = XQVanoClipFacts::errorText(clip);
    errorLabel_->setVisible(error != nullptr);
    flagBtn_->setChecked(clip && clip->flagged());
    trimBtn_->setEnabled(clip && clip->trimEnabled());
    // A hidden trim button still keeps its place in the layout, so the name's width does not
    // change with it.
    trimBtn_->setVisible(clip && clip->trimEnabled());
    reelNameField_->setOverrideColor(XQVanoClipFacts::reelNameOverrideColor(clip));
    timecodeField_->setOverrideColor(XQVanoClipFacts::timecodeOverrideColor(clip));
    errorField_->setOverrideColor(XQVanoClipFacts::errorOverrideColor(clip));
    for (QWidget* w : {static_cast<QWidget*>(reelNameField_), static_cast<QWidget*>(timecodeField_),
                       static_cast<QWidget*>(errorField_)}) {
        w->update();
    }
    // New texts can have other line counts and heights, so the rows are placed again, not just
    // repainted.
    layOutFields();
}

void XQVanoClipFactsView::resizeEvent(QResizeEvent*) { layOutFields(); }

// The read-only fields show facts, nothing to select: a click on them selects the clip, as one on a label does,
// and a right click opens the clip's menu. Ignored, the event goes on to the list behind.
bool XQVanoClipFactsView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            event->ignore();
            // Returning true stops the field from handling the event, while its ignored state lets
            // Qt offer it to the parent.
            return true;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

// Shows as much of the text as fits: at most that many lines (the last counting those left out), each cut with
// "…" at the width; the whole text is the tooltip whenever anything was left out.
void XQVanoClipFactsView::showFitted(QWidget* field, int maxLines, int width) {
    const QString full = fullTexts_.value(field);
    const QFontMetrics metrics = field->fontMetrics();
    // Lines are limited first and cut second, so each remaining line gets its own ellipsis instead
    // of the text being cut as one.
    QStringList lines = XQVanoClipFacts::limitLines(full, maxLines).split(QLatin1Char('\n'));
    // Not laid out yet: nothing to cut to.
    if (width > 4)
        for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width - 4);
    const QString shown = lines.join(QLatin1Char('\n'));
    if (auto* label = qobject_cast<QLabel*>(field)) {
        // The layout may try several line counts in a row, so an unchanged text is not set again
        // and causes no needless update.
        if (label->text() != shown) label->setText(shown);
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (line->text() != shown) line->setText(shown);
    }
    // An empty tooltip also removes the one left from an earlier, narrower layout.
    field->setToolTip(shown == full ? QString() : full);
}

QString XQVanoClipFactsView::fullText(const QWidget* field) const {
    // The cast only fits the table's key type; the widget is not changed. A field without a stored
    // text gives an empty string.
    return fullTexts_.value(const_cast<QWidget*>(field));
}

int XQVanoClipFactsView::layOutFields(int pathLines, int audioLines) {
    // At a width of 400 with the row's offsets, the info, flag and trim buttons start at 366, 335
    // and 304. That leaves 281 for the name, 370 for the path and 271 for the values in the rows
    // below.
    const int right = width();
    const auto hint = [](QWidget* w) { return w->sizeHint(); };
    const auto place = [](QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); };
    // The buttons at the top right, then the name and path under them.
    const QSize button(24, 22);
    place(infoBtn_, right - 10 - button.width(), 5, button.width(), button.height());
    place(flagBtn_, infoBtn_->x() - 7 - button.width(), offsets_.flagTop, button.width(), button.height());
    place(trimBtn_, flagBtn_->x() - 7 - button.width(), offsets_.flagTop, button.width(), button.height());
    const int nameWidth = std::max(0, trimBtn_->x() - 8 - 15);
    // The text must be set before the size hint is read, since the hint's height depends on the
    // lines shown. The same order holds for each field below.
    showFitted(clipNameField_, 1, nameWidth);
    place(clipNameField_, 15, offsets_.nameTop, nameWidth, hint(clipNameField_).height());
    const int fieldsRight = right - 15;
    const int pathWidth = std::max(0, fieldsRight - 15);
    showFitted(clipPathField_, pathLines, pathWidth);
    // QRect's `bottom()` is the last row of pixels inside, hence the 1 added before the gap of 4.
    place(clipPathField_, 15, clipNameField_->geometry().bottom() + 1 + 4, pathWidth, hint(clipPathField_).height());
    const int errorTop = clipPathField_->geometry().bottom() + 1 + 4;
    place(errorLabel_, 10, errorTop, 16, 16);
    const int errorHeight = hint(errorField_).height();
    const int errorLeft = 10 + 16 + offsets_.errorGap;
    showFitted(errorField_, 1, std::max(0, fieldsRight - errorLeft));
    // The error text's lower edge is aligned with that of its 16 point icon, so a text 20 high
    // starts 4 above the icon.
    place(errorField_, errorLeft, errorTop + 16 - errorHeight, std::max(0, fieldsRight - errorLeft), errorHeight);
    // Captions end at 100, their fields start at 114.
    const int fieldWidth = std::max(0, fieldsRight - 114);
    // The space for the error is kept even when there is none, so the rows below don't move when
    // one appears.
    int y = errorTop + std::max(16, errorHeight) + offsets_.captionGap;
    const auto row = [&](QLabel* caption, QWidget* value, int gapAfter, int lines, XQMetadataDragView* drag = nullptr) {
        showFitted(value, lines, fieldWidth);
        const int h = std::max(hint(caption).height(), hint(value).height());
        // A drag tag takes 16 at the right end of the caption column with a gap of 6 before it, so
        // such a caption ends at 78 instead of 100.
        const int captionRight = drag ? 100 - 16 - 6 : 100;
        place(caption, 10, y, captionRight - 10, h);
        if (drag) place(drag, 100 - 16, y + (h - 16) / 2, 16, 16);
        place(value, 114, y, fieldWidth, h);
        // `y` moves on by the taller of caption and value, so a value of several lines pushes the
        // rows below it down.
        y += h + gapAfter;
    };
    row(videoDetailsLabel_, videoDetailsField_, 4, 0);
    row(audioDetailsLabel_, audioDetailsField_, offsets_.captionGap, audioLines);
    row(reelNameLabel_, reelNameField_, 4, 1, reelDrag_);
    row(timecodeLabel_, timecodeField_, 20, 1, timecodeDrag_);
    row(durationLabel_, durationField_, 0, 1);
    // The last row has no gap after it, so `y` is now its lower edge, which the caller compares
    // with the view's height.
    return y;
}

// Everything fits when it can: the sound lines, then the path's give way, down to one each. A view too low for
// that (a collapsed row) shows its name and as many whole lines of the path as fit, and the error under them
// when there is one; the rows below lie out of sight.
void XQVanoClipFactsView::layOutFields() {
    // An empty text counts as one line.
    const auto lineCount = [this](QWidget* field) { return int(fullTexts_.value(field).count(QLatin1Char('\n'))) + 1; };
    const int allPath = lineCount(clipPathField_);
    int pathLines = allPath;
    int audioLines = lineCount(audioDetailsField_);
    // Each gives way a line at a time, keeping what says most longest: a path's first file, one sound line.
    const auto giveWay = [&] {
        // With 5 path lines and 4 sound lines, sound goes to 3 and 2, the path to 4 and 3, sound
        // to 1, and the path to 2 and 1. After that nothing can give way and the answer is false.
        if (audioLines > 2) return --audioLines, true;
        if (pathLines > 3) return --pathLines, true;
        if (audioLines > 1) return --audioLines, true;
        if (pathLines > 1) return --pathLines, true;
        return false;
    };
    // The condition does all the work: each round places the fields, and only a result that is too
    // high takes a line away.
    while (layOutFields(pathLines, audioLines) > height() && giveWay()) {
    }
    if (layOutFields(pathLines, audioLines) <= height()) return;
    const bool showsError = !fullTexts_.value(errorField_).isEmpty();
    // The rows below the path are given up here, so the path gets all its lines back and is
    // measured by itself, or with the error's icon.
    pathLines = allPath;
    while (pathLines > 1) {
        layOutFields(pathLines, audioLines);
        const int bottom = showsError ? errorLabel_->geometry().bottom() + 1 : clipPathField_->geometry().bottom() + 1;
        // Two points stay free at the lower edge. The loop ends at one path line, which is shown
        // even if it does not fit.
        if (bottom <= height() - 2) break;
        --pathLines;
    }
    // The loop can end by lowering the count without placing the fields again, so the final count
    // is applied here.
    layOutFields(pathLines, audioLines);
}
