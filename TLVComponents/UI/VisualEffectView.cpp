/*
 * Paints a rectangle in a translucent colour worked out anew at each paint from the fixed
 * settings, the application's appearance and the window's activity. The two concrete views differ
 * only in the settings they hand to the base.
 */
#include "TLVComponents/UI/VisualEffectView.h"

#include <QEvent>
#include <QPainter>

namespace TLVComponents {

VisualEffectBackdrop::VisualEffectBackdrop(const VisualEffect& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {}

QColor VisualEffectBackdrop::fill() const { return settings_.fill(TLVDesignSystem::colorScheme(), isActiveWindow()); }

void VisualEffectBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill());
}

void VisualEffectBackdrop::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The fill can depend on isActiveWindow(), so a change of activation needs a repaint.
    if (event->type() == QEvent::ActivationChange) update();
}

VisualEffectView::VisualEffectView(VisualEffect::Material material, QWidget* parent)
    : VisualEffectBackdrop(
          VisualEffect{material, VisualEffect::BlendingMode::behindWindow, true, VisualEffect::State::active}, parent) {
}

// Deliberately empty: settings_ is set at construction, so showing another material takes a new
// view.
void VisualEffectView::rebuild(VisualEffect::Material) {}

SemiTransparantBackgroundVisualEffect::SemiTransparantBackgroundVisualEffect(QWidget* parent)
    : VisualEffectBackdrop(VisualEffect{VisualEffect::Material::hudWindow, VisualEffect::BlendingMode::behindWindow,
                                        false, VisualEffect::State::followsWindowActiveState},
                           parent) {}

}  // namespace TLVComponents
