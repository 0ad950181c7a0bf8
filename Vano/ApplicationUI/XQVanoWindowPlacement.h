// Placing the shell's windows: centred on their screen the way centerWindowNiceFrame says.
#pragma once

class QWidget;

// Centres the window in its screen's available area, first shrinking a window that does not fit to 20 points
// less than that area; a window on no screen stays where it is.
void centerWindowNice(QWidget& window);
