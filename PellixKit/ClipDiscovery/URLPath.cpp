/*
 * Takes addresses apart and builds new ones purely as text, without asking the file system. The
 * functions read the decoded path, cut or extend it, and the ones that return an address put it
 * back through withPath, so scheme, host and query stay as they were. A trailing "/" marks a
 * folder, which is why it is stripped before a name is looked for and restored where the result
 * still names that folder.
 */
#include "PellixKit/ClipDiscovery/URLPath.h"

namespace PellixKit::URLPath {

namespace {

// The path is handed over as decoded text, the form url.path() gives. In the default mode a file
// really named "a%20b" would turn into "a b".
QUrl withPath(const QUrl& url, const QString& path) {
    QUrl result(url);
    result.setPath(path, QUrl::DecodedMode);
    return result;
}

}  // namespace

bool hasDirectoryPath(const QUrl& url) { return url.path().endsWith(QLatin1Char('/')); }

QString lastPathComponent(const QUrl& url) { return lastPathComponentOfPath(url.path()); }

QString lastPathComponentOfPath(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
    // The loop above stops at one character, so "/" and "//" both arrive here as the root.
    if (end == 1 && path.at(0) == QLatin1Char('/')) return QStringLiteral("/");
    // For "/a/b/" end is 4 and slash is 2, which leaves "b". Without any "/" slash is -1 and the
    // whole text is the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

// Steps over the last name, then over the slashes before it: "/a/b/c.mov" has its last slash at 4,
// so the parent runs from 3 to 4 and is "b".
QString parentComponentOfPath(const QString& path) {
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/')) --end;
    if (end == 0) return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (slash < 0) return {};
    qsizetype parentEnd = slash;
    while (parentEnd > 0 && path.at(parentEnd - 1) == QLatin1Char('/')) --parentEnd;
    if (parentEnd == 0) return QStringLiteral("/");
    const qsizetype parentStart = path.lastIndexOf(QLatin1Char('/'), parentEnd - 1) + 1;
    return path.mid(parentStart, parentEnd - parentStart);
}

QString pathExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden name such as ".cache", and a dot at the end has nothing
    // after it; neither counts as an extension.
    if (dot <= 0 || dot == fileName.size() - 1) return {};
    return fileName.mid(dot + 1);
}

QString pathExtension(const QUrl& url) { return pathExtension(lastPathComponent(url)); }

QString deletingPathExtension(const QString& fileName) {
    const QString extension = pathExtension(fileName);
    if (extension.isEmpty()) return fileName;
    // The extra 1 takes the dot along: "clip.tar.gz" becomes "clip.tar".
    return fileName.left(fileName.size() - extension.size() - 1);
}

QUrl deletingPathExtension(const QUrl& url) {
    const QString extension = pathExtension(url);
    if (extension.isEmpty()) return url;
    QString path = url.path();
    const bool directory = path.endsWith(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    // The trailing slashes must be gone by now: four characters cut from "/a/b.RDC/" would leave
    // "/a/b." instead of "/a/b".
    path.chop(extension.size() + 1);
    if (directory) path += QLatin1Char('/');
    return withPath(url, path);
}

QUrl deletingLastPathComponent(const QUrl& url) {
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return withPath(url, QString());
    // Keeping the slash makes the result a folder address, and leaves "/" as it is because its
    // only slash is at 0.
    return withPath(url, path.left(slash + 1));
}

QUrl appendingPathComponent(const QUrl& url, const QString& component, bool isDirectory) {
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    path += component;
    if (isDirectory && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return withPath(url, path);
}

QUrl appendingPathExtension(const QUrl& url, const QString& extension) {
    QString path = url.path();
    const bool directory = path.size() > 1 && path.endsWith(QLatin1Char('/'));
    // The extension belongs to the name, before the slash: "/a/b/" with "RDC" gives "/a/b.RDC/".
    // The root is left out of this, as it has no name to strip down to.
    if (directory) path.chop(1);
    path += QLatin1Char('.') + extension;
    if (directory) path += QLatin1Char('/');
    return withPath(url, path);
}

// Works on the text alone, so a symbolic link before ".." is not followed.
QUrl standardized(const QUrl& url) { return url.adjusted(QUrl::NormalizePathSegments); }

QStringList pathComponents(const QUrl& url) {
    const QString path = url.path();
    QStringList components;
    if (path.startsWith(QLatin1Char('/'))) components << QStringLiteral("/");
    // Empty segments are skipped, so "/a//b/" gives "/", "a" and "b".
    components << path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return components;
}

}  // namespace PellixKit::URLPath
