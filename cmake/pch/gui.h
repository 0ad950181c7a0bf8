// Precompiled for every target of ours (cmake/BuildSpeed.cmake): the Qt Gui headers many sources include.
// Outside headers only; a source still includes what it uses.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
