/*
 * Passes the files and addresses of a new start to the instance already running, over a local
 * socket. The sender makes paths absolute, frames them as a length and a JSON list, ends its side
 * of the stream and waits for the close. The server collects each connection's bytes in messages_
 * and decodes them when the sender has ended. Whichever of ended and drop first takes a connection
 * out of messages_ finishes it, so the handler runs at most once for each.
 */
#include "Vano/Application/InstanceHandOver.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <cerrno>
#include <cstring>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/FileURL.h"
#include "Vano/Application/XQVanoURLScheme.h"

namespace Vano {
namespace {

constexpr qsizetype kLengthSize = 4;
// Limits each blocking send or receive, not the whole exchange.
constexpr int kClientTimeoutSeconds = 5;
constexpr int kConnectionTimeoutMs = 10000;

// A descriptor closed when it goes out of scope.
class SocketDescriptor {
public:
    explicit SocketDescriptor(int fd) : fd_(fd) {}
    ~SocketDescriptor() {
        // A failed socket call leaves a negative descriptor here, which must not be closed.
        if (fd_ >= 0) ::close(fd_);
    }
    SocketDescriptor(const SocketDescriptor&) = delete;
    SocketDescriptor& operator=(const SocketDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString socketErrorText(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

}  // namespace

QString instanceSocketPath() {
    // Both sides must arrive at the same path, or a new start would not find the running instance.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("Vellorin.socket"));
}

QStringList handOverArguments(const QStringList& positionalArguments) {
    QStringList arguments;
    for (const QString& argument : positionalArguments) {
        // An argument that was not valid UTF-8 reaches the options empty: it names nothing that can be opened.
        if (argument.isEmpty()) continue;
        // Application addresses go unchanged; the path handling below would turn them into file
        // names.
        if (isApplicationURL(argument)) {
            arguments << argument;
            continue;
        }
        QString path = argument;
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) path = url.toLocalFile();
        }
        // The running instance may have another current directory, so relative paths are resolved
        // here: in /home/me, "a.mov" becomes "/home/me/a.mov".
        arguments << QFileInfo(QDir::current(), Platform::expandTilde(path)).absoluteFilePath();
    }
    return arguments;
}

std::optional<QByteArray> encodeHandOver(const QStringList& arguments) {
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (json.size() > kMaximumHandOverSize) return std::nullopt;
    // The length counts the JSON alone, in big-endian order. The list ["/a"] is 6 bytes of JSON,
    // so the message is 00 00 00 06 and those bytes, 10 in all.
    QByteArray message(kLengthSize, '\0');
    qToBigEndian(static_cast<quint32>(json.size()), message.data());
    return message + json;
}

HandOverDecoding decodeHandOver(const QByteArray& message) {
    if (message.size() < kLengthSize) return {std::nullopt, QStringLiteral("its length is missing")};
    const quint32 length = qFromBigEndian<quint32>(message.constData());
    // The announced length is checked against the limit first, then against the bytes that came: a
    // length of 6 needs a message of exactly 10 bytes, neither more nor fewer.
    if (length > quint32(kMaximumHandOverSize)) return {std::nullopt, QStringLiteral("it is larger than 1 MB")};
    if (message.size() - kLengthSize != qsizetype(length))
        return {std::nullopt, QStringLiteral("it is not as long as its length says")};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.mid(kLengthSize), &error);
    if (error.error != QJsonParseError::NoError) return {std::nullopt, QStringLiteral("it is not JSON")};
    if (!document.isArray()) return {std::nullopt, QStringLiteral("it is not a list of texts")};
    QStringList arguments;
    // One element that is not a text refuses the whole list. An empty list is valid and comes out
    // as an empty list.
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) return {std::nullopt, QStringLiteral("it is not a list of texts")};
        arguments << value.toString();
    }
    return {arguments, QString()};
}

HandOverResult handOverToRunningInstance(const QString& socketPath, const QStringList& arguments, QString* problem) {
    const auto fail = [problem](HandOverResult result, const QString& reason) {
        if (problem) *problem = reason;
        return result;
    };
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, because the path needs a terminating zero; the zeroed address
    // supplies it after the copy.
    if (size_t(path.size()) >= sizeof(address.sun_path))
        return fail(HandOverResult::noInstance, QStringLiteral("the socket's path is too long: %1").arg(socketPath));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const SocketDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return fail(HandOverResult::noInstance, socketErrorText(errno));
    // Up to here a failure means that nobody was reached, hence noInstance. Once connected,
    // problems are reported as failed instead.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(HandOverResult::noInstance, socketErrorText(errno));

    const std::optional<QByteArray> message = encodeHandOver(arguments);
    if (!message) return fail(HandOverResult::failed, QStringLiteral("the files and addresses are more than 1 MB"));
    const timeval timeout{kClientTimeoutSeconds, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    qsizetype sent = 0;
    while (sent < message->size()) {
        // A send may take only part of the message, so the loop goes on from the count sent.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t written =
            ::send(socket.get(), message->constData() + sent, size_t(message->size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return fail(HandOverResult::failed, socketErrorText(errno));
        sent += written;
    }
    // The running instance closes the connection once it has read the whole message.
    ::shutdown(socket.get(), SHUT_WR);
    char byte;
    for (;;) {
        // The answer is the close itself: bytes that come are ignored, and a reset counts as a
        // close. A receive that times out returns a negative value and ends as failed.
        const ssize_t read = ::recv(socket.get(), &byte, 1, 0);
        if (read < 0 && errno == EINTR) continue;
        if (read == 0 || (read < 0 && errno == ECONNRESET)) return HandOverResult::delivered;
        if (read < 0)
            return fail(HandOverResult::failed,
                        QStringLiteral("the running Vellorin did not answer: %1").arg(socketErrorText(errno)));
    }
}

InstanceServer::InstanceServer(Handler handler, uid_t expectedUser, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), expectedUser_(expectedUser), server_(new QLocalServer(this)) {
    // The option applies when the socket is created, so it is set before listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

QString InstanceServer::path() const { return server_->fullServerName(); }

bool InstanceServer::listen(const QString& path, QString* problem) {
    if (server_->listen(path)) return true;
    // Removing the path would cut off a live instance, so call this only after a hand-over has
    // found none. If the second attempt fails as well, its error is the one reported.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        // The caller found nothing answering there: the socket of an instance that died.
        QLocalServer::removeServer(path);
        if (server_->listen(path)) {
            PLXLogInfo("A socket left behind at %s was replaced.", qPrintable(path));
            return true;
        }
    }
    if (problem) *problem = server_->errorString();
    return false;
}

void InstanceServer::accept() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The entry must exist before any check, since drop ignores a socket that is not in
        // messages_.
        messages_.insert(socket, QByteArray());
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
            drop(socket, QStringLiteral("its sender is not known"));
            continue;
        }
        if (peer.uid != expectedUser_) {
            drop(socket, QStringLiteral("it comes from another user (uid %1)").arg(peer.uid));
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { received(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { ended(socket); });
        // The time runs from acceptance, however much has arrived. With the socket as context, the
        // timer goes away with it.
        QTimer::singleShot(kConnectionTimeoutMs, socket,
                           [this, socket] { drop(socket, QStringLiteral("it did not end within 10 seconds")); });
        // What came before the connections were made.
        received(socket);
        // The sender may have ended before the disconnected signal was connected, and that signal
        // would not come again. If received has just dropped the socket, ended finds no entry and
        // returns.
        if (socket->state() != QLocalSocket::ConnectedState) ended(socket);
    }
}

void InstanceServer::received(QLocalSocket* socket) {
    const auto found = messages_.find(socket);
    if (found == messages_.end()) return;
    found->append(socket->readAll());
    // Checked on every arrival, so a sender that never ends cannot make the buffer grow without
    // limit.
    if (found->size() > kLengthSize + kMaximumHandOverSize) drop(socket, QStringLiteral("it is larger than 1 MB"));
}

void InstanceServer::ended(QLocalSocket* socket) {
    // Takes the bytes still waiting in the socket before abort discards them. This may drop the
    // connection, so the entry is looked up afterwards.
    received(socket);
    const auto found = messages_.find(socket);
    if (found == messages_.end()) return;
    const QByteArray message = *found;
    // The entry and the signal connections go before abort, so that its disconnected signal cannot
    // lead back here.
    messages_.erase(found);
    socket->disconnect(this);
    // Closed at once: the start that sent it waits for the close.
    socket->abort();
    socket->deleteLater();
    const HandOverDecoding decoding = decodeHandOver(message);
    if (!decoding.arguments) {
        PLXLogWarning("A hand-over was dropped: %s.", qPrintable(decoding.problem));
        return;
    }
    // The handler runs after the close, so the sender does not wait for the files to be opened.
    if (handler_) handler_(*decoding.arguments);
}

void InstanceServer::drop(QLocalSocket* socket, const QString& problem) {
    // Nothing to remove means the connection is already finished, as when the timer fires after
    // ended but before the socket is deleted.
    if (!messages_.remove(socket)) return;
    PLXLogWarning("A hand-over was dropped: %s.", qPrintable(problem));
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

}  // namespace Vano
