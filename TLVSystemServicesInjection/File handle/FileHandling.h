// The injectable open-file service, and FileHandle, an open local file that implements it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace TLVSystemServicesInjection {

class FileHandling {
public:
    virtual ~FileHandling() = default;

    // Moves to the end and returns the new offset.
    virtual quint64 seekToEndOfFile() = 0;
    virtual void write(const QByteArray& data) = 0;
    // Throws FileSystemError when the file cannot be closed cleanly (pending data not written).
    virtual void close() = 0;
};

class FileHandle : public FileHandling {
public:
    // The file opened for writing; null when it cannot be opened.
    static std::unique_ptr<FileHandle> forWritingAtPath(const QString& path);

    quint64 seekToEndOfFile() override;
    void write(const QByteArray& data) override;
    void close() override;

private:
    explicit FileHandle(const QString& path) : file_(path) {}
    QFile file_;
    bool failed_ = false;
};

}  // namespace TLVSystemServicesInjection
