// Precompiled for targets that link Qt Gui (cmake/BuildSpeed.cmake). Outside headers only; a source still
// includes what it uses.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
