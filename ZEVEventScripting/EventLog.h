// The plain-text log of what the script event handler did, kept whole in memory and rewritten atomically
// on every entry, cut at an entry boundary to at most maximumSize characters.
#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

namespace TLVSystemServicesInjection {
class FileManaging;
}

namespace ZEVEventScripting {

class EventLogDelegate {
public:
    virtual ~EventLogDelegate() = default;
    // The whole new log text after each successful write, on the writing thread.
    virtual void eventLogUpdatedWithLog(const QString& log) = 0;
};

class EventLog {
public:
    // In user-perceived characters.
    static constexpr qsizetype maximumSize = 5242880;

    // The process-wide log, made on first use; null when its folder cannot be found or made (reported once
    // on standard error).
    static std::shared_ptr<EventLog> shared();

    // The log in <applicationSupport>/<appName>/Event Log/<appName>Events.log, folders created as needed.
    // Null, with the reason reported, when there is no Application Support folder or the folder cannot be
    // made. An existing file's text becomes the log.
    static std::shared_ptr<EventLog> make(TLVSystemServicesInjection::FileManaging& fileManager,
                                          const std::optional<QString>& applicationSupport, const QString& appName);
    // Where make() keeps the log of that application: <applicationSupport>/<appName>/Event Log/<appName>Events.log,
    // the name's letter case kept. Nothing without an Application Support folder.
    static std::optional<QUrl> logURLFor(const std::optional<QString>& applicationSupport, const QString& appName);

    // The application's name as entries and the log file carry it ("UnknownApp" when it has none).
    static QString appName();
    // The entry date: day/month/year, then the time, in the local time zone; the same in every locale,
    // so the boundaries the cut looks for are always there.
    static QString formattedDate(const QDateTime& date);
    // The text cut at the first entry boundary at or after its excess over maximumSize, or the text itself
    // when it is within the size or no boundary lies there.
    static QString truncated(const QString& text);

    // Appends "<date> - <message>\n" and rewrites the file. Entries from any thread are added whole, one at
    // a time. A failed write drops the entry and leaves the log as it was.
    void add(const QString& message);

    const QUrl& logURL() const { return logURL_; }
    QString log() const;
    void setDelegate(std::weak_ptr<EventLogDelegate> delegate);

private:
    EventLog(QUrl logURL, QString log) : logURL_(std::move(logURL)), log_(std::move(log)) {}

    const QUrl logURL_;
    mutable std::mutex mutex_;
    QString log_;
    std::weak_ptr<EventLogDelegate> delegate_;
};

}  // namespace ZEVEventScripting
