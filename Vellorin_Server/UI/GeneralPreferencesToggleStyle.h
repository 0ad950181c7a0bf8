// The ON/OFF switch of the preference panes: a pill-shaped track, 60 by 25, in the palette's accent colour when
// ON and gray when OFF (changed at once), a white knob, and the caption "ON" or "OFF" on the side away from the
// knob. Knob and caption slide linearly over 0.1 s; each flip retargets the one animation from where they are,
// so quick flips end where the last one puts them. A click anywhere on the switch flips it. Main thread only.
#pragma once

#include <QAbstractButton>
#include <QSize>
#include <QString>

class QVariantAnimation;

namespace Vellorin_Server {

class GeneralPreferencesToggle : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize trackSize{60, 25};
    static constexpr qreal cornerRadius = 16;  // more than half the height: both ends come out semicircular
    static constexpr qreal knobDiameter = 20;
    // From the track's centre: the knob's centre, and the caption's on the other side.
    static constexpr qreal knobOffset = 17;
    static constexpr qreal captionOffset = 10;
    static constexpr int slideMilliseconds = 100;

    // The switch's own label is hidden: the accessible name names it.
    explicit GeneralPreferencesToggle(const QString& accessibleName, QWidget* parent = nullptr);

    // Shows the state at once, without sliding (a switch being set up).
    void setCheckedAtOnce(bool on);

    // Where the knob's centre is now, in points from the track's centre: -17 OFF, +17 ON, between while it slides.
    qreal knobPosition() const;
    qreal captionPosition() const { return -knobPosition() * captionOffset / knobOffset; }
    QColor trackColor() const;
    // The slide, for tests that sample it at a given time.
    QVariantAnimation& slide() const { return *slide_; }

    QSize sizeHint() const override { return trackSize; }
    QSize minimumSizeHint() const override { return trackSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void slideToState();

    QVariantAnimation* slide_;
    qreal position_ = -knobOffset;
};

// The style of the panes' switches: the switch for one on-state, as a checkable button.
struct GeneralPreferencesToggleStyle {
    GeneralPreferencesToggle* makeBody(const QString& accessibleName, bool on, QWidget* parent = nullptr) const;
};

}  // namespace Vellorin_Server
