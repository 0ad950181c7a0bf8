// A stand-in for the scope server and a viewer, for the link's tests and benchmark. It speaks the link's wire
// (Orbicast Source/XQOrbicastWire.h) and reports on standard output, one line per event.
//
//   OrbicastFakeScope server SOCKET   answers the default format, reports registrations ("registered ID
//                                     ENDPOINT"), and takes commands on standard input: "peer ENDPOINT" hands
//                                     the last registered source a viewer, "interrupt" tells it the viewer is
//                                     gone, "oversize" and "garbage" send it a message over 64 KB or one that is
//                                     not CBOR; each is answered "done".
//   OrbicastFakeScope viewer ENDPOINT [junk|quiet]
//                                     listens at ENDPOINT for one source ("connected UID"), maps the surfaces it
//                                     is given ("surfaces ID ID SIZE resize-refused|resized"), and reports each
//                                     frame ("frame FRAME SURFACE CHECKSUM ATTRIBUTES-JSON"; quiet: no checksum,
//                                     no attributes). junk sends the source a message that is not CBOR first.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCborArray>
#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QtEndian>
#include <cstdio>
#include <string>
#include <vector>

#include "Orbicast Source/XQOrbicastWire.h"

namespace {

// Flushing after the newline matters because standard output is fully buffered when it is a pipe:
// without it, a test process waiting for a line such as "listening" would not see it until the
// buffer filled or the process ended.
void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Bypasses Orbicast::sendMessage so that bytes which are no proper message can go out.
// MSG_NOSIGNAL turns a closed peer into an error return, reported as a line, where SIGPIPE would
// end the process.
void sendRaw(int fd, const QByteArray& bytes) {
    if (::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) < 0) say(QStringLiteral("send failed"));
}

// The length is a parameter of its own, not taken from the body, so a caller can announce a size
// the body does not have. It is written as four big-endian bytes: 70000 becomes 00 01 11 70.
QByteArray lengthPrefixed(const QByteArray& body, quint32 length) {
    QByteArray bytes(4, '\0');
    qToBigEndian(length, bytes.data());
    return bytes + body;
}

// Blocks without a time limit until a peer connects. The descriptor returned is non-blocking, so
// callers poll before they read; it is negative, after a reported line, when the accept fails.
int acceptOne(int listener) {
    pollfd ready{listener, POLLIN, 0};
    ::poll(&ready, 1, -1);
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) say(QStringLiteral("accept failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    return fd;
}

// A single-threaded poll loop over the listener, standard input and at most one source. It ends
// with 0 when standard input closes, so a parent stops it by closing the pipe, and with 1 if
// listening or polling fails.
int server(const QString& socket) {
    QString problem;
    const int listener = Orbicast::listenAt(socket, &problem);
    if (listener < 0) {
        say("cannot listen: " + problem);
        return 1;
    }
    say(QStringLiteral("listening"));
    int source = -1;
    Orbicast::MessageReader reader;
    std::string input;
    for (;;) {
        // Rebuilt on every pass because the source comes and goes. Positions 0 and 1 are fixed;
        // position 2 exists only while a source is connected, hence the size check before it is
        // used.
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (source >= 0) watched.push_back({source, POLLIN, 0});
        // An interrupted poll leaves the zeroed revents as they were, so the pass does nothing and
        // the loop polls again.
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return 1;
        if (watched[0].revents) {
            const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted >= 0) {
                // The newest connection wins. The reader is replaced along with it, or the tail of
                // a message half received from the old source would be joined to the new one's
                // first bytes.
                if (source >= 0) ::close(source);
                source = accepted;
                reader = {};
            }
        }
        if (watched.size() > 2 && watched[2].revents) {
            QList<QCborMap> messages;
            const auto status = reader.read(source, messages, &problem);
            // Messages are handled before the status is looked at, so those delivered by the same
            // read that finds the connection ended still count.
            for (const QCborMap& message : messages) {
                const QString method = message.value(Orbicast::kMethod).toString();
                if (method == Orbicast::kGetDefaultFormat) {
                    const QCborMap format{{QStringLiteral("codecType"), 1111970369},
                                          {QStringLiteral("colorSpace"), QStringLiteral("rec709")}};
                    // The request's "reply" value is sent back unchanged beside the format, tying
                    // the answer to its request.
                    Orbicast::sendMessage(source,
                                          QCborMap{{Orbicast::kMethod, Orbicast::kReply},
                                                   {QStringLiteral("reply"), message.value(QStringLiteral("reply"))},
                                                   {QStringLiteral("value"), format}});
                } else if (method == Orbicast::kInitializeFromComponent) {
                    say(QStringLiteral("registered %1 %2")
                            .arg(message.value(QStringLiteral("bundleID")).toString(),
                                 message.value(QStringLiteral("endpoint")).toString()));
                }
            }
            if (status != Orbicast::MessageReader::Status::open) {
                say(QStringLiteral("source gone"));
                ::close(source);
                // Takes the source out of the next pass's poll; a closed connection would
                // otherwise keep waking it.
                source = -1;
            }
        }
        if (watched[1].revents) {
            char chunk[4096];
            const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (count <= 0) return 0;
            input.append(chunk, size_t(count));
            // A read may end in mid-line or hold several lines. After "peer /a\ninter" the peer
            // command runs and "inter" stays in the buffer until its newline arrives.
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                const QString command = QString::fromStdString(input.substr(0, end));
                input.erase(0, end + 1);
                if (command.startsWith(QStringLiteral("peer "))) {
                    Orbicast::sendMessage(source, QCborMap{{Orbicast::kMethod, Orbicast::kPeerEstablished},
                                                           {QStringLiteral("endpoint"), command.mid(5)}});
                } else if (command == u"interrupt") {
                    Orbicast::sendMessage(source, QCborMap{{Orbicast::kMethod, Orbicast::kPeerInterrupted}});
                } else if (command == u"oversize") {
                    // Sixteen bytes follow a prefix that claims 70000, so the receiver has to
                    // judge by the prefix; the full body never comes.
                    sendRaw(source, lengthPrefixed(QByteArray(16, 'x'), 70000));
                } else if (command == u"garbage") {
                    // Here the prefix is true, 15 for 15 bytes, so the framing holds and the
                    // content alone is at odds with the map a message should be.
                    sendRaw(source, lengthPrefixed("not cbor at all", 15));
                }
                // Said after any line, an unknown one included. It means the command was processed
                // here, not that the link has acted on it.
                say(QStringLiteral("done"));
            }
        }
    }
}

// A read-only view of one mapping. It does not unmap itself; the size is kept for munmap and for
// the checksum loop.
struct Mapped {
    const unsigned char* base = nullptr;
    size_t size = 0;
};

// Serves a single source until it closes, then returns 0. Any mode other than "junk" or "quiet",
// the empty one included, gives the full report.
int viewer(const QString& endpoint, const QString& mode) {
    QString problem;
    const int listener = Orbicast::listenAt(endpoint, &problem);
    if (listener < 0) {
        say("cannot listen: " + problem);
        return 1;
    }
    say(QStringLiteral("listening"));
    const int source = acceptOne(listener);
    if (source < 0) return 1;
    const std::optional<Orbicast::PeerCredentials> peer = Orbicast::peerCredentials(source);
    say(QStringLiteral("connected %1").arg(peer ? int(peer->uid) : -1));
    if (mode == u"junk") sendRaw(source, lengthPrefixed("junk", 4));

    QMap<qint64, Mapped> surfaces;
    Orbicast::MessageReader reader;
    for (;;) {
        pollfd ready{source, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return 1;
        QList<QCborMap> messages;
        std::vector<int> descriptors;
        const auto status = reader.read(source, messages, &problem, &descriptors);
        // Descriptors come in one list for the whole batch, so this position runs on across
        // messages: with two surface messages of two IDs each, the first takes descriptors 0 and
        // 1, the second 2 and 3.
        size_t nextDescriptor = 0;
        for (const QCborMap& message : messages) {
            const QString method = message.value(Orbicast::kMethod).toString();
            if (method == Orbicast::kSurfaces) {
                const QCborArray ids = message.value(QStringLiteral("surfaceIDs")).toArray();
                const qint64 size = message.value(QStringLiteral("size")).toInteger();
                // A new set replaces the old one entirely, and clearing the map frees no memory by
                // itself, so the unmapping comes first.
                for (const auto& [id, mapped] : surfaces.asKeyValueRange())
                    ::munmap(const_cast<unsigned char*>(mapped.base), mapped.size);
                surfaces.clear();
                // Stays true only if no attempt to grow a file ends in anything but EPERM, the
                // error a size seal gives. For 512-byte surfaces the attempt asks for 4608.
                bool resizeRefused = true;
                for (qsizetype index = 0; index < ids.size() && nextDescriptor < descriptors.size(); ++index) {
                    const int fd = descriptors[nextDescriptor++];
                    // The viewer may not change what the source writes into.
                    if (::ftruncate(fd, off_t(size) + 4096) == 0 || errno != EPERM) resizeRefused = false;
                    // The mapping outlives its descriptor, which can be closed at once. Being
                    // shared, it shows what the source writes later, so a frame message needs to
                    // carry no pixels.
                    void* base = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
                    ::close(fd);
                    if (base != MAP_FAILED)
                        surfaces.insert(ids.at(index).toInteger(),
                                        {static_cast<const unsigned char*>(base), size_t(size)});
                }
                say(QStringLiteral("surfaces %1 %2 %3 %4")
                        .arg(ids.at(0).toInteger())
                        .arg(ids.at(1).toInteger())
                        .arg(size)
                        .arg(resizeRefused ? "resize-refused" : "resized"));
            } else if (method == Orbicast::kDisplayFrame) {
                const qint64 frame = message.value(QStringLiteral("frame")).toInteger();
                const qint64 surfaceID = message.value(QStringLiteral("surfaceID")).toInteger();
                if (mode == u"quiet") {
                    say(QStringLiteral("frame %1 %2").arg(frame).arg(surfaceID));
                    continue;
                }
                // FNV-1a over the surface's bytes.
                quint64 checksum = 14695981039346656037ull;
                // An ID that is not mapped yields an empty Mapped, so the loop does not run and
                // the checksum prints as its starting value, cbf29ce484222325.
                const Mapped mapped = surfaces.value(surfaceID);
                for (size_t index = 0; index < mapped.size; ++index)
                    checksum = (checksum ^ mapped.base[index]) * 1099511628211ull;
                const QJsonObject attributes =
                    QJsonObject::fromVariantMap(message.value(QStringLiteral("attributes")).toMap().toVariantMap());
                // Compact JSON adds no spaces, which lets a test split the line into five fields.
                // It is filled in last so that a percent sign in an attribute is not taken for a
                // placeholder.
                say(QStringLiteral("frame %1 %2 %3 %4")
                        .arg(frame)
                        .arg(surfaceID)
                        .arg(checksum, 16, 16, QLatin1Char('0'))
                        .arg(QString::fromUtf8(QJsonDocument(attributes).toJson(QJsonDocument::Compact))));
            }
        }
        // Descriptors no surface message claimed are closed here, or they would pile up over a
        // long run.
        for (size_t index = nextDescriptor; index < descriptors.size(); ++index) ::close(descriptors[index]);
        if (status != Orbicast::MessageReader::Status::open) {
            say(QStringLiteral("closed"));
            return 0;
        }
    }
}

}  // namespace

// Bad usage exits with 2, apart from the 1 of a role that fails to run.
int main(int argc, char** argv) {
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (role == u"server" && !path.isEmpty()) return server(path);
    if (role == u"viewer" && !path.isEmpty())
        return viewer(path, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    std::fputs("usage: OrbicastFakeScope server SOCKET | viewer ENDPOINT [junk|quiet]\n", stderr);
    return 2;
}
