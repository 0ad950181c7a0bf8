// Placing a window on its screen as the preferences and announcement windows do.
#pragma once

class QWidget;

// Centres the widget's window in its screen's available area (the screen without panels and docks), first
// shrinking any dimension of its frame that is more than 20 points larger than that area to 20 points less,
// then redraws it. A window on no screen stays as it is. The geometry is centerWindowNiceFrame's.
void centerWindowNice(QWidget& window);
