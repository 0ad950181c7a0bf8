/*
 * Keeps an event log as one text in memory and mirrors it to a file. make() works out the path,
 * prepares the folder and loads the existing text; from then on add() builds the new text, cuts it
 * through truncated(), replaces the file and only then takes the new text over as log_. The date
 * that formattedDate() writes is also what truncated() searches for, so the two formats must
 * change together. One mutex guards the text and the delegate.
 */
#include "ZEVEventScripting/EventLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include "TLVSystemServicesInjection/Diagnostics.h"
#include "TLVSystemServicesInjection/File manager/FileManaging.h"
#include "TLVSystemServicesInjection/FileSystemError.h"

namespace ZEVEventScripting {
namespace {

using TLVSystemServicesInjection::writeDiagnostic;

// A file's text, its encoding told by its byte-order mark, else UTF-8, else Latin-1.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError()) return text;
    }
    // Stateless makes an incomplete sequence at the end count as an error instead of being held
    // for a later call, so such bytes fall through to Latin-1, which accepts every byte.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// The position after the first `count` user-perceived characters, and how many the text has in all.
struct GraphemeCount {
    qsizetype total = 0;
    qsizetype positionOfCount = -1;
};

// A count of 0 asks for the total alone: the total is already 1 at the first comparison, so
// positionOfCount stays -1. It also stays -1 when the text has fewer characters than count.
GraphemeCount countGraphemes(const QString& text, qsizetype count) {
    GraphemeCount result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() >= 0) {
        ++result.total;
        if (result.total == count) result.positionOfCount = finder.position();
    }
    return result;
}

}  // namespace

QString EventLog::appName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("UnknownApp") : name;
}

QString EventLog::formattedDate(const QDateTime& date) {
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("dd/MM/yyyy, HH:mm:ss"));
}

QString EventLog::truncated(const QString& text) {
    // A character is at least one UTF-16 unit, so a text this short is within the size.
    if (text.size() <= maximumSize) return text;
    const qsizetype total = countGraphemes(text, 0).total;
    if (total <= maximumSize) return text;
    // With 5242883 characters the excess is 3, and the search starts after the third character.
    // Whatever lies between there and the next boundary goes too, so that no entry is left half
    // cut.
    const qsizetype excessPosition = countGraphemes(text, total - maximumSize).positionOfCount;

    // Matches the character before a date, the date with its comma, and the rest of that line. The
    // kept text begins with that first character.
    static const QRegularExpression boundary(QStringLiteral("[\n?]([0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]),.*\n"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = boundary.match(text, excessPosition);
    if (!match.hasMatch() || match.capturedStart() == 0) return text;
    return text.mid(match.capturedStart());
}

std::shared_ptr<EventLog> EventLog::shared() {
    // The result is kept even when it is null, so a failed start is not tried again. The
    // application name is read here once and must be set before the first call.
    static const std::shared_ptr<EventLog> log = [] {
        auto& fileManager = TLVSystemServicesInjection::FileManager::defaultManager();
        return make(fileManager, fileManager.userApplicationSupportDirectory(), appName());
    }();
    return log;
}

std::shared_ptr<EventLog> EventLog::make(TLVSystemServicesInjection::FileManaging& fileManager,
                                         const std::optional<QString>& applicationSupport, const QString& appName) {
    const std::optional<QUrl> logURL = logURLFor(applicationSupport, appName);
    if (!logURL) {
        writeDiagnostic(QStringLiteral("Event log: no Application Support folder; events are not logged."));
        return nullptr;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(logURL->toLocalFile()).path());
    if (!fileManager.directoryExists(folder)) {
        try {
            fileManager.createDirectory(folder, true);
        } catch (const TLVSystemServicesInjection::FileSystemError& error) {
            writeDiagnostic(QStringLiteral("Event log: the folder could not be created; events are not logged. ") +
                            error.error().localizedDescription());
            return nullptr;
        }
    }
    if (!fileManager.fileExists(*logURL)) fileManager.createFile(*logURL, std::nullopt);
    // The constructor is private, so make_shared cannot reach it. A file that cannot be opened
    // gives an empty log.
    return std::shared_ptr<EventLog>(new EventLog(*logURL, readText(logURL->toLocalFile())));
}

std::optional<QUrl> EventLog::logURLFor(const std::optional<QString>& applicationSupport, const QString& appName) {
    if (!applicationSupport || applicationSupport->isEmpty()) return std::nullopt;
    const QDir folder(QDir(*applicationSupport).filePath(appName + QStringLiteral("/Event Log")));
    return QUrl::fromLocalFile(folder.filePath(appName + QStringLiteral("Events.log")));
}

void EventLog::add(const QString& message) {
    // Held through the write, so that entries reach memory and file in the same order and no two
    // threads replace the file at once.
    std::lock_guard lock(mutex_);
    const QString cut = truncated(log_ + formattedDate(QDateTime::currentDateTime()) + QStringLiteral(" - ") + message +
                                  QLatin1Char('\n'));
    QSaveFile file(logURL_.toLocalFile());
    // Unbuffered, so a write error shows in the result of write(). Returning before commit()
    // discards the temporary file and leaves the old log file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    const QByteArray bytes = cut.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) return;
    log_ = cut;
    // The delegate runs with mutex_ held: it must use the text it is given, since calling log(),
    // add() or setDelegate() from there would deadlock.
    if (const auto delegate = delegate_.lock()) delegate->eventLogUpdatedWithLog(log_);
}

QString EventLog::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void EventLog::setDelegate(std::weak_ptr<EventLogDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

}  // namespace ZEVEventScripting
