// The application palette for a test's scope; the dark one is the application's own (TLVDesignSystem::darkPalette).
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
