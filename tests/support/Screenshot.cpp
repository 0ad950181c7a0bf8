/*
 * Takes pictures of widgets or of the whole screen and stores them as PNG files, one folder per
 * test executable. Each picture saved goes through keepPicture, so a null image from a failed grab
 * ends there as an empty path. Under xcb the pixels are read from the screen; elsewhere the
 * widgets are painted into one pixmap.
 */
#include "tests/support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace TestSupport {
namespace {

// The windows owned by the window (its dialogs and boxes), in the order they were made.
QList<QWidget*> ownedWindows(const QWidget& window) {
    QList<QWidget*> owned;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Ownership is one level deep: a dialog opened from another dialog has that dialog as its
        // parent's window, so it is not listed here.
        if (top != &window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == &window)
            owned.append(top);
    }
    return owned;
}

QImage picture(const QWidget& widget) {
    QWidget& window = *widget.window();
    const QRect area = window.frameGeometry();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (QScreen* screen = window.screen())
            return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        return {};
    }
    QPixmap composed = window.grab();
    QPainter painter(&composed);
    // Both positions are in screen coordinates without frames, so their difference is the place
    // inside the picture: a dialog at (300, 200) over a window at (100, 50) is drawn at (200,
    // 150). What reaches past the window's edges is cut off.
    for (QWidget* owned : ownedWindows(window))
        painter.drawPixmap(owned->geometry().topLeft() - window.geometry().topLeft(), owned->grab());
    painter.end();
    return composed.toImage();
}

}  // namespace

QString keepPicture(const QImage& image, const QString& name) {
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QDir folder(QDir(qEnvironmentVariable("VELLORIN_TEST_ARTEFACTS_DIR")).filePath(executable));
    if (!QDir().mkpath(folder.path())) return {};
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (image.isNull() || !image.save(path, "PNG")) return {};
    return path;
}

QString keepScreenshot(const QWidget& widget, const QString& name) { return keepPicture(picture(widget), name); }

QString keepScreenshotOfScreen(const QString& name) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !screen) return {};
    return keepPicture(screen->grabWindow(0).toImage(), name);
}

}  // namespace TestSupport
