// The application palette for a test's scope; the dark one is the application's own (TLVDesignSystem::darkPalette);
// and how far apart two colours are for the eye.
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace TestSupport {

// Sets the application palette for the scope, then puts the one before back.
class ScopedApplicationPalette {
public:
    explicit ScopedApplicationPalette(const QPalette& palette) : before_(QGuiApplication::palette()) {
        QGuiApplication::setPalette(palette);
    }
    ~ScopedApplicationPalette() { QGuiApplication::setPalette(before_); }
    ScopedApplicationPalette(const ScopedApplicationPalette&) = delete;
    ScopedApplicationPalette& operator=(const ScopedApplicationPalette&) = delete;

private:
    QPalette before_;
};

// How far apart two colours are for the eye, as the web's accessibility guidelines reckon it: 1 for the same
// luminance up to 21 for black on white. Text reads from 4.5 on, a line or a box's edge from 3.
inline double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace TestSupport
