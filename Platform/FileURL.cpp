/*
 * Resolves user-typed paths against the home and current folders.
 */
#include "Platform/FileURL.h"

#include <pwd.h>

#include <QDir>
#include <QFileInfo>

namespace Platform {

QString expandTilde(const QString& path) {
    if (!path.startsWith(u'~')) return path;
    const qsizetype slash = path.indexOf(u'/');
    // "~ann/clips" has its slash at 4, so the name is the 3 characters "ann"; a length of -1 takes
    // the rest.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty()) return QDir::homePath() + rest;
    const QByteArray name = user.toLocal8Bit();
    const passwd* entry = ::getpwnam(name.constData());
    if (entry == nullptr || entry->pw_dir == nullptr) return path;
    return QString::fromLocal8Bit(entry->pw_dir) + rest;
}

QUrl fileURLWithPath(const QString& path) {
    QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // cleanPath drops a trailing slash, so folders get it back here; "/" already has one.
    if (QFileInfo(absolute).isDir() && !absolute.endsWith(u'/')) absolute += u'/';
    return QUrl::fromLocalFile(absolute);
}

}  // namespace Platform
