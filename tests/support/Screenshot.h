// Pictures of widgets kept as test artefacts, to look at what a test built: PNG files under
// $VELLORIN_TEST_ARTEFACTS_DIR/<test executable>/ (by default <build>/test-artefacts/<test executable>/).
#pragma once

#include <QString>

class QImage;
class QWidget;

namespace TestSupport {

// Writes what the user sees of the widget's window, with the boxes and dialogs it owns over it, as
// "<name>.png" and returns the file's path; empty when nothing could be written. On a real display (xcb) the
// picture is read back from the screen; offscreen the windows are drawn into one picture.
QString keepScreenshot(const QWidget& widget, const QString& name);

// Writes what the primary screen shows, the windows of other programs (a program under test) included, as
// "<name>.png". Only on a real display (xcb); empty elsewhere or when nothing could be written.
QString keepScreenshotOfScreen(const QString& name);

// Writes a picture a test drew (a sheet of drawings) as "<name>.png" beside the screenshots and returns the
// file's path; empty when nothing could be written.
QString keepPicture(const QImage& picture, const QString& name);

}  // namespace TestSupport
