// Application palettes for tests of the light and the dark appearance (TLVDesignSystem::darkPalette is the dark one).
#pragma once

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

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

}  // namespace TestSupport
