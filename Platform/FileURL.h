// Paths as the user types them, turned into file URLs the way the platform's file-URL constructor does.
#pragma once

#include <QString>
#include <QUrl>

namespace Platform {

// "~" and "~/…" become the home folder; "~name/…" that user's home folder when known. Other text is unchanged.
QString expandTilde(const QString& path);

// An absolute file URL for the path, relative paths taken from the current folder. A path naming an
// existing folder gives a folder URL, ending in "/", whether or not the path ended in one.
QUrl fileURLWithPath(const QString& path);

}  // namespace Platform
