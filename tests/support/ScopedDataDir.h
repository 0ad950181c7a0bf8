// Points VELLORIN_DATA_DIR (the Application Support folder) at a test's own folder for the length of a scope, with
// its "Vellorin" folder of user presets made, then puts back what was set before; and small whole files written and
// read, as preset tests do.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace TestSupport {

class ScopedDataDir {
public:
    explicit ScopedDataDir(const QString& folder)
        : wasSet_(qEnvironmentVariableIsSet("VELLORIN_DATA_DIR")), saved_(qgetenv("VELLORIN_DATA_DIR")) {
        qputenv("VELLORIN_DATA_DIR", folder.toUtf8());
        QDir().mkpath(QDir(folder).filePath(QStringLiteral("Vellorin")));
    }
    ~ScopedDataDir() {
        if (wasSet_)
            qputenv("VELLORIN_DATA_DIR", saved_);
        else
            qunsetenv("VELLORIN_DATA_DIR");
    }
    ScopedDataDir(const ScopedDataDir&) = delete;
    ScopedDataDir& operator=(const ScopedDataDir&) = delete;

private:
    bool wasSet_;
    QByteArray saved_;
};

inline bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace TestSupport
