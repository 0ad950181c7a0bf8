// One graphical instance per user: the first graphical start listens on a local socket in the user's runtime
// folder, and a later graphical start hands its files and URLs over to it instead of opening windows of its
// own. A hand-over is one message: a 4-byte big-endian length, then that many bytes of UTF-8 JSON, an array of
// texts (absolute paths and URLs of the application's scheme), at most 1 MB. An empty array asks the running
// instance to reopen. Command-line starts never hand over.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace Vano {

// The largest JSON text a hand-over may carry.
inline constexpr qsizetype kMaximumHandOverSize = 1024 * 1024;

// "Vellorin.socket" in $XDG_RUNTIME_DIR (the platform's runtime folder when that is not set).
QString instanceSocketPath();

// The graphical start's positional arguments as they are handed over: URLs of the application's scheme as
// given, "file:" URLs (as a desktop entry's %U gives them) and other text as absolute paths ("~" expanded).
QStringList handOverArguments(const QStringList& positionalArguments);

// The whole message for the arguments; nothing when their JSON text is over kMaximumHandOverSize.
std::optional<QByteArray> encodeHandOver(const QStringList& arguments);

// The arguments of a whole message as received, or why it is refused.
struct HandOverDecoding {
    std::optional<QStringList> arguments;
    QString problem;
};
HandOverDecoding decodeHandOver(const QByteArray& message);

enum class HandOverResult {
    delivered,   // a running instance took the message
    noInstance,  // nothing listens at the path (a socket left behind by an instance that died included)
    failed,      // an instance listens but the message could not be given to it, or it is too large
};

// Connects to the socket and sends the arguments, waiting at most 5 seconds. Needs no application object.
HandOverResult handOverToRunningInstance(const QString& socketPath, const QStringList& arguments, QString* problem);

// The first instance's end: listens at the path, owner-only, replacing a socket that an instance which died left
// behind. Each connection of the same user (its peer's uid checked) may carry one message, read until the peer
// closes (at most 10 seconds); a well-formed one reaches the handler, on the main thread, and anything else is
// dropped with one log line.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QStringList& arguments)>;

    // The peers' user must be expectedUser (this process's user by default).
    explicit InstanceServer(Handler handler, uid_t expectedUser = ::getuid(), QObject* parent = nullptr);
    ~InstanceServer() override;

    // False with the reason when the socket could not be made.
    bool listen(const QString& path, QString* problem);
    QString path() const;

private:
    void accept();
    void received(QLocalSocket* socket);
    void ended(QLocalSocket* socket);
    void drop(QLocalSocket* socket, const QString& problem);

    Handler handler_;
    uid_t expectedUser_;
    QLocalServer* server_;
    QHash<QLocalSocket*, QByteArray> messages_;
};

}  // namespace Vano
