#include "Vano/MainWindow/XQErrorCountButton.h"

#include <cmath>

XQErrorCountButton::XQErrorCountButton(QWidget* parent) : QPushButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Its title is a count: readers hear what is counted, and the count as its description.
    setAccessibleName(tr("Failed Conversions"));
}

void XQErrorCountButton::setTitle(const QString& title) {
    setText(title);
    setAccessibleDescription(title);
    updateGeometry();
}

QSize XQErrorCountButton::sizeHint() const {
    const double titleWidth = text().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(text());
    return {int(std::ceil(titleWidth)) + 20, 16};
}
