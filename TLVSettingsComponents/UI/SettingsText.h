// Small parts of settings panes: text in the design system's secondary colour (its colour follows the palette's
// appearance, so it is asked again at every palette change, and it is the same whether the text is enabled or
// not), and the platform's divider line. Main thread only.
#pragma once

#include <QFont>
#include <QLabel>
#include <QWidget>

namespace TLVSettingsComponents {

class SecondaryTextLabel : public QLabel {
public:
    // Plain text, word-wrapped.
    SecondaryTextLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void takeTokenColor();
};

// One line in the window text colour at low opacity, so that it follows the palette; as wide as it is given.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace TLVSettingsComponents
