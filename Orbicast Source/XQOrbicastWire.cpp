/*
 * Carries CBOR maps between local processes over Unix stream sockets, each behind a four-byte
 * big-endian length and optionally accompanied by file descriptors. The path functions place
 * sockets in a folder private to the user, and connectTo and listenAt open them there or at any
 * other path. sendMessage writes one message, and MessageReader::read takes apart whatever has
 * arrived, keeping an unfinished message in buffer_ for its next call. Failures come back as
 * return values, with a text for callers that pass a place for it.
 */
#include "Orbicast Source/XQOrbicastWire.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCborStreamReader>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

namespace Orbicast {
namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(strerror(error)); }

bool fillAddress(const QString& path, sockaddr_un& address, QString* problem) {
    const QByteArray encoded = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    // The length is that of the encoded bytes, not of the characters. A path that would just fill
    // the field is refused too, because the terminating zero, left by the clearing above, needs
    // the last byte.
    if (encoded.size() >= qsizetype(sizeof address.sun_path)) {
        if (problem) *problem = QStringLiteral("the socket path %1 is too long").arg(path);
        return false;
    }
    memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// A message is waited for at most this long once part of it is in the peer's buffer.
constexpr int kPartialWaitMs = 200;

}  // namespace

QString socketFolder(QString* problem) {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString folder = QDir(runtime).filePath(QStringLiteral("orbicast"));
    const QByteArray encoded = QFile::encodeName(folder);
    // An existing folder is the usual case after the first run; whether it can be used is decided
    // below.
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        if (problem) *problem = QStringLiteral("%1 cannot be made: %2").arg(folder, errnoText(errno));
        return {};
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link of this name is refused even if it leads to
    // a proper folder. The mode must be exactly 0700: a folder with 0755 is turned down, not
    // corrected.
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
        (status.st_mode & 0777) != 0700) {
        if (problem) *problem = QStringLiteral("%1 is not a folder of this user's alone").arg(folder);
        return {};
    }
    return folder;
}

QString serviceSocketPath(const QString& service, QString* problem) {
    const QString folder = socketFolder(problem);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(service);
}

std::optional<PeerCredentials> peerCredentials(int fd) {
    // The kernel supplies these values; they are not something the peer sends.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
    return PeerCredentials{peer.pid, peer.uid, peer.gid};
}

bool isSameUser(const PeerCredentials& peer) { return peer.uid == ::geteuid(); }

int connectTo(const QString& path, QString* problem) {
    sockaddr_un address;
    if (!fillAddress(path, address, problem)) return -1;
    // Still blocking here, so that connect() waits if the listener's queue is full, where a
    // non-blocking socket would fail with EAGAIN. It is made non-blocking once connected.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (problem) *problem = errnoText(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (problem) *problem = QStringLiteral("%1: %2").arg(path, errnoText(errno));
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

int listenAt(const QString& path, QString* problem) {
    sockaddr_un address;
    if (!fillAddress(path, address, problem)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (problem) *problem = errnoText(errno);
        return -1;
    }
    ::unlink(address.sun_path);
    // bind() refuses a path that exists, even a socket file left by a process that has ended,
    // which is why the name is unlinked first.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        if (problem) *problem = QStringLiteral("%1: %2").arg(path, errnoText(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

SendResult sendMessage(int fd, const QCborMap& message, const std::vector<int>& descriptors, QString* problem) {
    const QByteArray body = message.toCborValue().toCbor();
    // Refused before a byte is written, so the result is notRead and the connection can still be
    // used.
    if (body.size() > maximumMessageSize) {
        if (problem) *problem = QStringLiteral("a message of %1 bytes is over the limit").arg(body.size());
        return SendResult::notRead;
    }
    QByteArray bytes(4, '\0');
    // A body of 300 bytes gets the prefix 00 00 01 2C.
    qToBigEndian(quint32(body.size()), bytes.data());
    bytes += body;

    qsizetype sent = 0;
    bool first = true;
    while (sent < bytes.size()) {
        iovec part{bytes.data() + sent, size_t(bytes.size() - sent)};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        std::vector<char> control;
        // Descriptors go with the first bytes only. The flag is cleared once something has been
        // written, so an interrupted call sends them again but a continued message does not.
        if (first && !descriptors.empty()) {
            control.resize(CMSG_SPACE(sizeof(int) * descriptors.size()));
            header.msg_control = control.data();
            header.msg_controllen = control.size();
            cmsghdr* rights = CMSG_FIRSTHDR(&header);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
        }
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and by
        // default end the process.
        const ssize_t written = ::sendmsg(fd, &header, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sent += written;
            first = false;
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nothing of it went out: the peer is slow, the message is lost, the stream stays in step.
            if (sent == 0) {
                if (problem) *problem = QStringLiteral("the peer does not read");
                return SendResult::notRead;
            }
            pollfd writable{fd, POLLOUT, 0};
            // Part of the message is out, so it has to be finished or the stream is lost. Each
            // time the peer's buffer is full the wait starts anew.
            if (::poll(&writable, 1, kPartialWaitMs) > 0) continue;
            if (problem) *problem = QStringLiteral("the peer stopped reading in the middle of a message");
            return SendResult::failed;
        }
        if (problem) *problem = written < 0 ? errnoText(errno) : QStringLiteral("nothing was written");
        return SendResult::failed;
    }
    return SendResult::sent;
}

MessageReader::Status MessageReader::read(int fd, QList<QCborMap>& messages, QString* problem,
                                          std::vector<int>* descriptors) {
    Status status = Status::open;
    // Reads until the socket has nothing more, then splits what has gathered: one read may bring
    // several messages or only a piece of one.
    for (;;) {
        char chunk[16384];
        iovec part{chunk, sizeof chunk};
        // Room for eight descriptors in one call.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)];
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t received = ::recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (received < 0 && errno == EINTR) continue;
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); received >= 0 && item; item = CMSG_NXTHDR(&header, item)) {
            if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS) continue;
            const size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t index = 0; index < count; ++index) {
                int received_fd = -1;
                memcpy(&received_fd, CMSG_DATA(item) + index * sizeof(int), sizeof(int));
                // Received descriptors are already open in this process. With no list to take them
                // they must be closed here, or they would leak.
                if (descriptors) {
                    descriptors->push_back(received_fd);
                } else {
                    ::close(received_fd);
                }
            }
        }
        if (received > 0) {
            buffer_.append(chunk, received);
            continue;
        }
        // The peer closed its end; whole messages still in the buffer are taken out below before
        // this is reported.
        if (received == 0) status = Status::closed;
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (problem) *problem = errnoText(errno);
            status = Status::closed;
        }
        break;
    }
    while (buffer_.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
        // Tested before the body is waited for, since a false length could otherwise hold up the
        // stream for gigabytes.
        if (length > quint32(maximumMessageSize)) {
            if (problem) *problem = QStringLiteral("a message of %1 bytes is over the limit of 64 KB").arg(length);
            return Status::bad;
        }
        // With a length of 6, ten bytes make a whole message; with nine the loop stops and the
        // bytes stay for the next call.
        if (buffer_.size() < qsizetype(length) + 4) break;
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(buffer_.mid(4, length), &error);
        buffer_.remove(0, qsizetype(length) + 4);
        // Messages ahead of the bad one stay in the caller's list. Callers can rely on each
        // message they get being a map with a text as its method.
        if (error.error != QCborError::NoError || !value.isMap() || !value.toMap().value(kMethod).isString()) {
            if (problem) *problem = QStringLiteral("a message is not a CBOR map naming its method");
            return Status::bad;
        }
        messages << value.toMap();
    }
    return status;
}

}  // namespace Orbicast
