// Keeps text from outside (clip metadata, token values, preset names) from steering a path: a value put into
// a file name can add no folder and name no parent, so a built name stays inside its destination folder.
#pragma once

#include <QString>

class XQVanoFileNameSanitizer {
public:
    XQVanoFileNameSanitizer() = delete;

    // The text with "/" and NUL replaced by "_".
    static QString sanitizedFileNameComponent(const QString& text);
    // Whether a built name (whose folders, if any, are separated by "/") is refused: it is empty, or one of its
    // parts is made only of dots ("." or "..", say).
    static bool isRefusedFileName(const QString& name);
};
