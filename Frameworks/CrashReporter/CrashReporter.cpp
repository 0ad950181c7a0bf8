/*
 * Turns a fatal signal into a text report on disk and deals with the reports of earlier runs at
 * the next start. start() works through the pending files first: the before-send hook sees a
 * report, which is then deleted, posted or moved aside. After that it fills the global path and
 * header buffers and installs the signal handlers as its last step, because the handler reads
 * those buffers without any lock. The handler writes the header, the signal number, the time and
 * the stack, then lets the default action end the process.
 */
#include "Frameworks/CrashReporter/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include "Frameworks/PLXLogging/PLXLogging.h"

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kPathCapacity = 4096;

// Prepared before any crash, so the handler only copies and writes.
char gReportPath[kPathCapacity];
// Holds bytes without a terminating null; gHeaderLength says how many of them count.
char gHeader[1024];
size_t gHeaderLength = 0;
// Set by the first start() and not cleared again, even when that start gives up early.
std::atomic<bool> gStarted{false};
// Set by the first handler to run, so that a second fatal signal does not begin another report.
std::atomic<bool> gHandling{false};

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped. An
// error or a zero result drops the rest, as a handler has nobody to tell.
void writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written <= 0) return;
        bytes += written;
        length -= size_t(written);
    }
}

// Decimal text of a number, without the C library's formatting (not safe in a signal handler).
size_t formatNumber(char* buffer, unsigned long long value) {
    // The largest 64-bit value has 20 digits, so 24 places are enough.
    char digits[24];
    size_t count = 0;
    // Digits come out lowest first: 405 is stored as 5, 0, 4 and copied backwards below. Testing
    // at the end of the loop makes zero give "0" and not an empty text.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
    return count;
}

// The line buffer is not checked for length: label, up to 20 digits and the line feed must fit in
// 64 bytes. "signal: " needs at most 8 + 20 + 1 = 29.
void writeNumberLine(int fd, const char* label, unsigned long long value) {
    char line[64];
    size_t length = std::strlen(label);
    std::memcpy(line, label, length);
    length += formatNumber(line + length, value);
    line[length++] = '\n';
    writeAll(fd, line, length);
}

// The signal being handled stays blocked until the handler returns, so the one raised at the end
// takes effect on return, by then with the default action. This also happens when no report could
// be opened.
void handleFatalSignal(int signal) {
    if (!gHandling.exchange(true)) {
        // O_EXCL makes the open fail when the path exists, so an earlier report is not
        // overwritten; the mode lets just the owner read and write.
        const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            writeAll(fd, gHeader, gHeaderLength);
            writeNumberLine(fd, "signal: ", static_cast<unsigned long long>(signal));
            writeNumberLine(fd, "time: ", static_cast<unsigned long long>(std::time(nullptr)));
            writeAll(fd, "stack:\n", 7);
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The default action ends the process as the signal would have.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installHandlers() {
    // Static, because the system goes on using this memory after the function returns. A separate
    // stack lets the handler run when the thread's own stack has overflowed.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    ::sigaltstack(&stack, nullptr);
    // backtrace loads its unwinder on first use, which must not happen inside the handler.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    for (const int signal : kFatalSignals) {
        // The empty mask blocks no signals beyond the one being handled. SA_RESETHAND puts the
        // default action back on entry, so the same fault inside the handler ends the process and
        // does not enter it again.
        struct sigaction action {};
        action.sa_handler = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

// Posts the report's text to the endpoint and waits for the answer (at most 30 seconds); true on a 2xx answer.
bool sendReport(const QString& endpoint, const QByteArray& text) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(endpoint.trimmed())};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = manager.post(request, text);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has finished already will not emit the signal again, and the loop would then
    // wait without end.
    if (!reply->isFinished()) loop.exec();
    // Without an HTTP answer the attribute is empty and toInt() gives 0, which fails the range
    // test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool sent = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    if (!sent) PLXLogWarning("A crash report could not be sent: %s", qPrintable(reply->errorString()));
    delete reply;
    return sent;
}

// An existing folder passes mkpath too and has its permissions set again. Parents made on the way
// keep their default permissions.
bool makeOwnerOnlyFolder(const QString& path) {
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

QString CrashReporter::defaultReportsFolder() {
    QString applicationSupport = qEnvironmentVariable("VELLORIN_DATA_DIR");
    // A variable that is set but empty counts as unset.
    if (applicationSupport.isEmpty())
        applicationSupport = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(applicationSupport).filePath(QStringLiteral("Vellorin/Crash Reports"));
}

bool CrashReporter::isStarted() { return gStarted.load(); }

void CrashReporter::start(const Options& options) {
    // The exchange lets one caller through, even when two threads call at once.
    if (gStarted.exchange(true)) return;
    const QString folder = options.reportsFolder.isEmpty() ? defaultReportsFolder() : options.reportsFolder;
    if (!makeOwnerOnlyFolder(folder)) {
        PLXLogWarning("Crash reports cannot be kept: the folder %s cannot be made.", qPrintable(folder));
        return;
    }

    // Reports of earlier runs first, before this run could add one.
    const QStringList pending =
        QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // The listing above takes files directly in the folder, so reports moved into this subfolder
    // are not found at the next start.
    const QString keptFolder = QDir(folder).filePath(QStringLiteral("kept"));
    for (const QString& name : pending) {
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        Event event{name, path, QString()};
        // Reads at most 1 MiB. A file that cannot be opened still reaches the hook, with an empty
        // text.
        if (file.open(QIODevice::ReadOnly)) event.text = QString::fromUtf8(file.read(1024 * 1024));
        file.close();
        // Without a hook the event passes unchanged. The hook may return altered text, and that is
        // what gets sent, while the file operations below keep to the local path.
        const std::optional<Event> toSend = options.beforeSend ? options.beforeSend(event) : std::optional(event);
        if (!toSend) {
            QFile::remove(path);
            continue;
        }
        if (options.endpoint.trimmed().isEmpty()) {
            // No endpoint: the report stays on this machine and is not offered again.
            QString keptPath;
            if (makeOwnerOnlyFolder(keptFolder)) {
                const QString target = QDir(keptFolder).filePath(name);
                // QFile::rename does not replace an existing target; when it fails, the hook is
                // told the path where the report still lies.
                keptPath = QFile::rename(path, target) ? target : path;
            } else {
                QFile::remove(path);
            }
            if (options.afterHandling) options.afterHandling(*toSend, false, keptPath);
            continue;
        }
        // A report that could not be sent waits for the next start.
        const bool sent = sendReport(options.endpoint, toSend->text.toUtf8());
        if (sent) QFile::remove(path);
        if (options.afterHandling) options.afterHandling(*toSend, sent, sent ? QString() : path);
    }

    const QByteArray reportPath = QFile::encodeName(
        QDir(folder).filePath(QStringLiteral("%1-%2.crash").arg(QDateTime::currentSecsSinceEpoch()).arg(::getpid())));
    // The path needs room for its terminating null, so at most 4095 bytes pass. A longer one ends
    // the start with no handlers installed.
    if (size_t(reportPath.size()) >= kPathCapacity) return;
    std::memcpy(gReportPath, reportPath.constData(), size_t(reportPath.size()) + 1);
    // Cut to 1023 bytes, so a very long release name cannot overrun the buffer.
    const QByteArray header = QStringLiteral("release: %1\npid: %2\n")
                                  .arg(options.releaseName)
                                  .arg(::getpid())
                                  .toUtf8()
                                  .left(sizeof(gHeader) - 1);
    std::memcpy(gHeader, header.constData(), size_t(header.size()));
    gHeaderLength = size_t(header.size());
    installHandlers();
}
