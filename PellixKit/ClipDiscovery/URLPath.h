// Path arithmetic on file URLs in the way the discovery code needs it: last component, extension,
// trimming and appending components, and "standardised" addresses with "." and ".." resolved. A URL whose
// path ends in "/" names a folder.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace PellixKit::URLPath {

bool hasDirectoryPath(const QUrl& url);
// The last path component without a trailing "/" ("/" for the root).
QString lastPathComponent(const QUrl& url);
QString lastPathComponentOfPath(const QString& path);
// The component before the last ("/" when the last one is directly in the root; "" when there is none).
QString parentComponentOfPath(const QString& path);
// The extension of a file name as written ("" for none, and for a name that only begins with a dot).
QString pathExtension(const QString& fileName);
QString pathExtension(const QUrl& url);
QString deletingPathExtension(const QString& fileName);
// Keeps a trailing "/" of a folder address.
QUrl deletingPathExtension(const QUrl& url);
// The containing folder, always ending in "/"; the root stays the root.
QUrl deletingLastPathComponent(const QUrl& url);
QUrl appendingPathComponent(const QUrl& url, const QString& component, bool isDirectory = false);
QUrl appendingPathExtension(const QUrl& url, const QString& extension);
// "." and ".." resolved.
QUrl standardized(const QUrl& url);
// "/" followed by every non-empty segment of the path.
QStringList pathComponents(const QUrl& url);

}  // namespace PellixKit::URLPath
