// The lengths and parts the General and Advanced panes lay their rows out with: a label of fixed width aligned to
// its trailing edge, then its control; hint lines under a control, lined up with it. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace Vellorin_Server::PreferenceRows {

constexpr int labelWidth = 225;
constexpr int spacingBetweenRows = 15;
constexpr int distanceBetweenLabelAndControl = 10;
constexpr int additionalPaddingBetweenDividerAndControl = 7;

// A text of the panes, looked up in the application's string table, the English text as key.
QString localized(const char* key);
// The row's label, labelWidth wide, its text at the trailing edge.
QLabel* rowLabel(const QString& text, QWidget* parent);
// A row of the label and its control, distanceBetweenLabelAndControl apart whatever the style's spacing, so that
// every control of a pane starts at the same place, and its hints with it.
QHBoxLayout* controlRow(QLabel* label, QWidget* control);
// A hint line in the system font at 10 points: under a control, after labelWidth plus the distance to the control
// and 5 more, 3 below what it follows.
QWidget* hintRow(QLabel* hint, QWidget* parent);
QFont hintFont();
// A widget holding the layout with the given space above and below it.
QWidget* padded(QBoxLayout* layout, int above, int below, QWidget* parent);
// "Learn More", at the trailing end of its row; disabled, saying why, without a page to open.
QPushButton* learnMoreButton(QWidget* parent, bool hasPage);

}  // namespace Vellorin_Server::PreferenceRows
