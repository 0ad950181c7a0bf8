// What crosses the process boundary of the Orbicast link on Linux, in place of XPC: Unix-domain stream sockets in
// an owner-only folder of the user's runtime folder, carrying messages of at most 64 KB, each a 4-byte big-endian
// length and a CBOR map whose "method" names the call ("displayFrame:surfaceID:attributes:"). A listener
// endpoint is the path of a listening socket; frame surfaces are memory files passed as descriptors with a
// message. Every peer is checked (SO_PEERCRED) before its first message is read or sent.
// The functions are safe on any thread; a MessageReader belongs to one.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Orbicast {

inline constexpr const char* serviceName = "com.vuvezezovuzu.orbicastserver";
inline constexpr qsizetype maximumMessageSize = 64 * 1024;

// Method names, as the protocols name their calls.
inline const QString kMethod = QStringLiteral("method");
inline const QString kGetDefaultFormat = QStringLiteral("getDefaultFormatForBundleID:reply:");
inline const QString kInitializeFromComponent = QStringLiteral("initializeConnectionFromComponent:withBundleID:");
inline const QString kInitializeFromClient = QStringLiteral("initializeConnectionFromClient:toBundleID:");
inline const QString kSetDefaultFormat = QStringLiteral("setDefaultFormat:forBundleID:");
inline const QString kReply = QStringLiteral("reply");
inline const QString kPeerEstablished = QStringLiteral("connectionToPeerEstablishedWithEndpoint:");
inline const QString kPeerInterrupted = QStringLiteral("connectionToPeerInterrupted");
inline const QString kDisplayFrame = QStringLiteral("displayFrame:surfaceID:attributes:");
// The two surfaces of a pair, sent once per pair and viewer before its first frame, with their descriptors.
inline const QString kSurfaces = QStringLiteral("surfaces");

// The owner-only folder of the link's sockets in the user's runtime folder, made when missing; empty with the
// reason when it cannot be made or is not the user's own (another owner, other permissions, a link).
QString socketFolder(QString* problem = nullptr);
// The server's socket: the service's name in that folder.
QString serviceSocketPath(const QString& service = QString::fromLatin1(serviceName), QString* problem = nullptr);

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<PeerCredentials> peerCredentials(int fd);
// Whether the peer may talk to this process; by default a process of the same user.
using PeerCheck = std::function<bool(const PeerCredentials& peer)>;
bool isSameUser(const PeerCredentials& peer);

// A connected socket (close-on-exec, non-blocking), or -1 with the reason.
int connectTo(const QString& path, QString* problem);
// A listening socket at the path (a stale socket there is replaced), or -1 with the reason.
int listenAt(const QString& path, QString* problem);

enum class SendResult {
    sent,
    // The peer's buffer is full: nothing of the message went out, the stream is still in step.
    notRead,
    // The peer is gone, or stopped reading in the middle of the message: the stream is out of step.
    failed,
};
// Sends the message with the descriptors, never waiting long: once part of it is out, at most 200 ms for the rest.
SendResult sendMessage(int fd, const QCborMap& message, const std::vector<int>& descriptors = {},
                       QString* problem = nullptr);

// Reads the messages a peer has sent so far, without blocking.
class MessageReader {
public:
    enum class Status { open, closed, bad };
    // Appends the complete messages; received descriptors go to `descriptors` when given, else are closed. `bad`
    // when a message is over the limit or not a CBOR map naming its method (the reason in problem), `closed` at
    // the end of the stream.
    Status read(int fd, QList<QCborMap>& messages, QString* problem, std::vector<int>* descriptors = nullptr);

private:
    QByteArray buffer_;
};

}  // namespace Orbicast
