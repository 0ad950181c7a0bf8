#include "Vano/MainWindow/XQVanoClipFactsView.h"

#include <QHash>
#include <QMetaMethod>

#include "Vano/MainWindow/XQVanoClipListCollectionView.h"
#include "Vano/MainWindow/XQVanoClipThumbCollectionView.h"
#include "Vano/Presets/XQVanoLibraryItem.h"

QToolButton* makeFlagButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setText(QStringLiteral("⚑"));
    button->setToolTip(QStringLiteral("Flag"));
    return button;
}

QIcon namedIcon(const QString& name) {
    // Read once: every row and tile asks for the same few, and each reading is a file read and a decode.
    static QHash<QString, QIcon> icons;
    auto found = icons.constFind(name);
    if (found == icons.constEnd()) {
        found = icons.insert(name, QIcon(QPixmap::fromImage(XQVanoLibraryItem::imageNamed(name))));
    }
    return *found;
}

Platform::UndoManager* undoManagerFor(const QWidget* view) {
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (auto* thumbs = qobject_cast<const XQVanoClipThumbCollectionView*>(w)) return thumbs->undoManager();
        if (auto* list = qobject_cast<const XQVanoClipListCollectionView*>(w)) return list->undoManager();
    }
    return nullptr;
}

void runHeightAnimation(QObject* owner, QPointer<QVariantAnimation>& current, XQVanoCollectionItemViewController* item,
                        double duration, const std::function<void()>& changes, std::function<void()> completion) {
    const double from = item ? item->size().height() : 0;
    changes();
    const double to = item ? item->size().height() : 0;
    if (duration <= 0) return completion();
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(static_cast<int>(duration * 1000));
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    if (current) QObject::disconnect(current, &QVariantAnimation::valueChanged, owner, nullptr);
    current = animation;
    QPointer<XQVanoCollectionItemViewController> target(item);
    if (item && from != to) {
        item->setSize(QSizeF(qInf(), from));
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [target](const QVariant& height) {
            if (target) target->setSize(QSizeF(qInf(), height.toDouble()));
        });
    }
    QObject::connect(animation, &QVariantAnimation::finished, owner,
                     [&current, animation, target, to, completion = std::move(completion)] {
                         if (target && current == animation) target->setSize(QSizeF(qInf(), to));
                         completion();
                     });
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
    trimBtn_->setText(QStringLiteral("✂"));
    errorLabel_ = new QLabel(this);
    errorLabel_->setPixmap(namedIcon(QStringLiteral("Caution")).pixmap(16, 16));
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

    connect(infoBtn_, &QToolButton::clicked, this, &XQVanoClipFactsView::infoClicked);
    connect(flagBtn_, &QToolButton::clicked, this, [this](bool checked) {
        if (!clip_) return;
        clip_->setFlagged(checked);
        emit flagChanged();
    });
    refreshTexts();
}

void XQVanoClipFactsView::setClip(XQVanoSourceClipItem* clip) {
    if (clip == clip_ && !clipConnections_.isEmpty()) return;
    for (const auto& connection : clipConnections_) disconnect(connection);
    clipConnections_.clear();
    clip_ = clip;
    // The texts follow every notifying property of the clip.
    if (clip) {
        const QMetaObject* meta = clip->metaObject();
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
    XQVanoSourceClipItem* clip = clip_;
    const Platform::ErrorRef error = clip ? clip->error() : nullptr;
    clipNameField_->setText(clip ? clip->clipName() : QString());
    clipPathField_->setText(clip ? clip->pathDetails() : QString());
    videoDetailsField_->setText(clip ? clip->videoDetails() : QString());
    audioDetailsField_->setText(clip ? clip->audioDetails() : QString());
    reelNameField_->setText(clip ? clip->reelName() : QString());
    timecodeField_->setText(clip ? clip->timecodeString() : QString());
    durationField_->setText(clip ? clip->duration() : QString());
    errorField_->setText(error ? error->localizedDescription() : QString());
    errorLabel_->setVisible(error != nullptr);
    flagBtn_->setChecked(clip && clip->flagged());
    trimBtn_->setEnabled(clip && clip->trimEnabled());
    trimBtn_->setVisible(clip && clip->trimEnabled());
    reelNameField_->setOverrideColor(XQVanoClipFacts::reelNameOverrideColor(clip));
    timecodeField_->setOverrideColor(XQVanoClipFacts::timecodeOverrideColor(clip));
    errorField_->setOverrideColor(XQVanoClipFacts::errorOverrideColor(clip));
    for (QWidget* w : {static_cast<QWidget*>(reelNameField_), static_cast<QWidget*>(timecodeField_),
                       static_cast<QWidget*>(errorField_)}) {
        w->update();
    }
    layOutFields();
}

void XQVanoClipFactsView::resizeEvent(QResizeEvent*) { layOutFields(); }

void XQVanoClipFactsView::layOutFields() {
    const int right = width();
    const auto hint = [](QWidget* w) { return w->sizeHint(); };
    const auto place = [](QWidget* w, int x, int y, int width, int height) { w->setGeometry(x, y, width, height); };
    // The buttons at the top right, then the name and path under them.
    const QSize button(24, 22);
    place(infoBtn_, right - 10 - button.width(), 5, button.width(), button.height());
    place(flagBtn_, infoBtn_->x() - 7 - button.width(), offsets_.flagTop, button.width(), button.height());
    place(trimBtn_, flagBtn_->x() - 7 - button.width(), offsets_.flagTop, button.width(), button.height());
    place(clipNameField_, 15, offsets_.nameTop, std::max(0, trimBtn_->x() - 8 - 15), hint(clipNameField_).height());
    const int fieldsRight = right - 15;
    place(clipPathField_, 15, clipNameField_->geometry().bottom() + 1 + 4, std::max(0, fieldsRight - 15),
          hint(clipPathField_).height());
    const int errorTop = clipPathField_->geometry().bottom() + 1 + 4;
    place(errorLabel_, 10, errorTop, 16, 16);
    const int errorHeight = hint(errorField_).height();
    const int errorLeft = 10 + 16 + offsets_.errorGap;
    place(errorField_, errorLeft, errorTop + 16 - errorHeight, std::max(0, fieldsRight - errorLeft), errorHeight);
    // Captions end at 100, their fields start at 114.
    const int fieldWidth = std::max(0, fieldsRight - 114);
    int y = errorTop + std::max(16, errorHeight) + offsets_.captionGap;
    const auto row = [&](QLabel* caption, QWidget* value, int gapAfter, XQMetadataDragView* drag = nullptr) {
        const int h = std::max(hint(caption).height(), hint(value).height());
        const int captionRight = drag ? 100 - 16 - 6 : 100;
        place(caption, 10, y, captionRight - 10, h);
        if (drag) place(drag, 100 - 16, y + (h - 16) / 2, 16, 16);
        place(value, 114, y, fieldWidth, h);
        y += h + gapAfter;
    };
    row(videoDetailsLabel_, videoDetailsField_, 4);
    row(audioDetailsLabel_, audioDetailsField_, offsets_.captionGap);
    row(reelNameLabel_, reelNameField_, 4, reelDrag_);
    row(timecodeLabel_, timecodeField_, 20, timecodeDrag_);
    row(durationLabel_, durationField_, 0);
}
