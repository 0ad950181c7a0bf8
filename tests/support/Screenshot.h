// Pictures of widgets kept as test artefacts, to look at what a test built: PNG files under
// $VELLORIN_TEST_ARTEFACTS_DIR/<test executable>/ (by default <build>/test-artefacts/<test executable>/).
#pragma once

#include <QString>

class QWidget;

namespace TestSupport {

// Writes what the user sees of the widget's window, with the boxes and dialogs it owns over it, as
// "<name>.png" and returns the file's path; empty when nothing could be written. On a real display (xcb) the
// picture is read back from the screen; offscreen the windows are drawn into one picture.
QString keepScreenshot(const QWidget& widget, const QString& name);

}  // namespace TestSupport
