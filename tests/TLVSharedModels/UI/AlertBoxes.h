// Finding and answering the alert boxes the widget tests of the shared models show.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <algorithm>

#include "tests/support/TestSupport.h"

namespace AlertBoxes {

// The alert box on screen, or null.
inline QMessageBox* visibleBox() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) return box;
    }
    return nullptr;
}

inline QMessageBox* waitForBox() {
    TestSupport::processEventsUntil([] { return visibleBox() != nullptr; });
    return visibleBox();
}

inline QAbstractButton* buttonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons())
        if (button->text() == title) return button;
    return nullptr;
}

// The box's button titles from left to right, as the user sees them.
inline QStringList titlesLeftToRight(QMessageBox& box) {
    QList<QAbstractButton*> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList titles;
    for (QAbstractButton* button : buttons) titles << button->text();
    return titles;
}

}  // namespace AlertBoxes
