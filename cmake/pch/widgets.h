// Precompiled for targets that link Qt Widgets (cmake/BuildSpeed.cmake). Outside headers only; a source still
// includes what it uses.
#include <QApplication>
#include <QWidget>
