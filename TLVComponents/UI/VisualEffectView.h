// Translucent material backdrops for the shared views. The settings are those a material view is made with and
// keep for its life; the material is painted as a translucent fill (TLVComponents/VisualEffect.h).
#pragma once

#include <QWidget>

#include "TLVComponents/VisualEffect.h"

namespace TLVComponents {

// The material view itself: paints its material's fill in the application's appearance, in its active look
// while its state says so.
class VisualEffectBackdrop : public QWidget {
public:
    explicit VisualEffectBackdrop(const VisualEffect& settings, QWidget* parent = nullptr);

    const VisualEffect& settings() const { return settings_; }
    VisualEffect::Material material() const { return settings_.material; }
    VisualEffect::BlendingMode blendingMode() const { return settings_.blendingMode; }
    bool isEmphasized() const { return settings_.isEmphasized; }
    VisualEffect::State state() const { return settings_.state; }
    // The fill it paints now.
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    VisualEffect settings_;
};

// A backdrop in the material the caller chooses: behind the window, emphasized, always active (its look stays
// while the window is in the background).
class VisualEffectView : public VisualEffectBackdrop {
public:
    explicit VisualEffectView(VisualEffect::Material material, QWidget* parent = nullptr);
    // A later evaluation with another material: the view keeps the material it was made with.
    void rebuild(VisualEffect::Material material);
};

// The HUD window's translucent material behind the window, other settings as a material view has them at first
// (not emphasized, following its window's active state), as a background layer.
class SemiTransparantBackgroundVisualEffect : public VisualEffectBackdrop {
public:
    explicit SemiTransparantBackgroundVisualEffect(QWidget* parent = nullptr);
};

}  // namespace TLVComponents
