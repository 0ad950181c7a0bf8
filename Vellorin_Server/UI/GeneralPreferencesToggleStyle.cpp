/*
 * Draws and animates a two-state switch on top of Qt's checkable button. The checked flag changes
 * at once and decides colour and caption text, while position_ trails behind it and decides where
 * knob and caption are drawn. A toggle starts the slide, whose valueChanged handler stores each
 * step in position_ and asks for a repaint.
 */
#include "Vellorin_Server/UI/GeneralPreferencesToggleStyle.h"

#include <QPainter>
#include <QVariantAnimation>

#include "TLVDesignSystem/Tokens.h"

namespace Vellorin_Server {
namespace {

const QColor kOffTrack(0x8E, 0x8E, 0x93);

}  // namespace

GeneralPreferencesToggle::GeneralPreferencesToggle(const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), slide_(new QVariantAnimation(this)) {
    setCheckable(true);
    setAccessibleName(accessibleName);
    setFixedSize(trackSize);
    setCursor(Qt::PointingHandCursor);
    slide_->setDuration(slideMilliseconds);
    slide_->setEasingCurve(QEasingCurve::Linear);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
    // toggled fires for clicks and for setChecked alike, so a change made by code slides too.
    connect(this, &QAbstractButton::toggled, this, &GeneralPreferencesToggle::slideToState);
}

// The order matters: setChecked may start a slide through toggled, so the slide is stopped after
// it and the end position written last. Otherwise the animation would overwrite position_.
void GeneralPreferencesToggle::setCheckedAtOnce(bool on) {
    setChecked(on);
    slide_->stop();
    position_ = on ? knobOffset : -knobOffset;
    update();
}

qreal GeneralPreferencesToggle::knobPosition() const { return position_; }

QColor GeneralPreferencesToggle::trackColor() const {
    // The Active group is named so that the colour stays the same when the window loses focus.
    return isChecked() ? palette().color(QPalette::Active, QPalette::Highlight) : kOffTrack;
}

void GeneralPreferencesToggle::slideToState() {
    // From wherever the knob is now: a flip during a slide turns it round.
    slide_->stop();
    // A flip back with the knob at 5 runs from 5 to -17, still over the full 100 ms.
    slide_->setStartValue(position_);
    slide_->setEndValue(isChecked() ? knobOffset : -knobOffset);
    slide_->start();
    update();  // the track's colour changes now, ahead of the knob
}

void GeneralPreferencesToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, trackSize.width(), trackSize.height());
    // Half the height wins here: min(16, 12.5) is 12.5.
    const qreal radius = std::min(cornerRadius, track.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor());
    painter.drawRoundedRect(track, radius, radius);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight).lighter(150), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 1.5, so the focus ring is not cut off at the widget's
        // edge.
        painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        painter.setPen(Qt::NoPen);
    }

    const QPointF centre = track.center();
    painter.setBrush(Qt::white);
    // The last two arguments are radii. When ON the centre is at 30 + 17 = 47, so the knob spans
    // 37 to 57 of the 60 points.
    painter.drawEllipse(QPointF(centre.x() + knobPosition(), centre.y()), knobDiameter / 2, knobDiameter / 2);

    painter.setPen(Qt::white);
    painter.setFont(TLVDesignSystem::Font::system(12, QFont::Bold));
    const QString caption = isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF");
    // A box as wide as the track, moved so that its middle is the caption's centre: when ON it
    // runs from -10 to 50, centring the text at 20.
    const QRectF captionBox(centre.x() + captionPosition() - track.width() / 2, 0, track.width(), track.height());
    painter.drawText(captionBox, Qt::AlignCenter, caption);
}

GeneralPreferencesToggle* GeneralPreferencesToggleStyle::makeBody(const QString& accessibleName, bool on,
                                                                  QWidget* parent) const {
    auto* toggle = new GeneralPreferencesToggle(accessibleName, parent);
    toggle->setCheckedAtOnce(on);
    return toggle;
}

}  // namespace Vellorin_Server
