/*
 * Registers with a scope server over a local socket, learns from it where a viewer listens, and
 * publishes frames to that viewer. setupConnection connects, sends the opening messages and starts
 * the thread of run(), which polls the server and the viewer and hands what they send to
 * received(). A server message naming an endpoint leads to the connection stored in client_, the
 * atomic pointer through which the display thread finds its viewer. Pixels travel through two
 * shared memory surfaces; the sockets carry small messages and the surfaces' descriptors. Either
 * thread may empty client_ when a viewer ends.
 */
#include "Orbicast Source/XQOrbicastConnection.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"

namespace {

// Counts for the whole process and starts at 1, which leaves 0 for surfaceIDs() to report when
// there is no surface.
std::atomic<uint32_t> gNextSurfaceID{1};
// Joined with the process number in setupConnection, so that two links of one process get
// different socket names.
std::atomic<uint32_t> gNextEndpoint{1};

}  // namespace

// One connected peer: the server or a viewer. Sends are whole messages, one at a time.
struct XQOrbicastConnection::Peer {
    // Takes over the descriptor and closes it when the last shared pointer goes. A display thread
    // in the middle of a send holds its own pointer, so the descriptor stays open even if the
    // link's thread lets the viewer go meanwhile.
    explicit Peer(int descriptor, QString name) : fd(descriptor), name(std::move(name)) {}
    ~Peer() { ::close(fd); }

    Orbicast::SendResult send(const QCborMap& message, const std::vector<int>& descriptors = {},
                              QString* problem = nullptr) {
        std::lock_guard lock(sendMutex);
        // A failed send may have left half a message in the stream, and whatever followed would be
        // read as the rest of it. The peer therefore takes no more messages after one failure;
        // notRead leaves it usable.
        if (broken) return Orbicast::SendResult::failed;
        const Orbicast::SendResult result = Orbicast::sendMessage(fd, message, descriptors, problem);
        if (result == Orbicast::SendResult::failed) broken = true;
        return result;
    }

    const int fd;
    const QString name;
    Orbicast::MessageReader reader;
    std::mutex sendMutex;
    bool broken = false;
    // The surface pair this viewer has been given (the display thread's).
    uint64_t surfacesGiven = 0;
};

// A shared memory surface: a memory file that cannot change size, mapped here for writing.
struct XQOrbicastConnection::Surface {
    // Also cleans up a half-made surface: the initial values mark what was never opened or mapped,
    // so setupIOSurfacesOfSize can return at any step.
    ~Surface() {
        if (base) ::munmap(base, size);
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
    void* base = nullptr;
    size_t size = 0;
    uint32_t id = 0;
    std::mutex lock;
};

XQOrbicastConnection::XQOrbicastConnection() : XQOrbicastConnection(Options()) {}

XQOrbicastConnection::XQOrbicastConnection(Options options) : options_(std::move(options)) {
    if (options_.bundleIdentifier.isEmpty()) options_.bundleIdentifier = QStringLiteral(VELLORIN_BUNDLE_IDENTIFIER);
    // Filled in here because admit() calls the check without testing whether there is one.
    if (!options_.peerCheck) options_.peerCheck = Orbicast::isSameUser;
    // Its one use is to end run(), whose poll has no time limit.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

XQOrbicastConnection::~XQOrbicastConnection() {
    // The thread must have ended before anything else is taken down, since run() uses the peers
    // and the wake descriptor. There is no thread when setupConnection returned early.
    if (thread_.joinable()) {
        const uint64_t one = 1;
        if (::write(wake_, &one, sizeof one) < 0) PLXLogError("The Orbicast link's thread cannot be woken.");
        thread_.join();
    }
    client_.store(nullptr);
    // Closing a Unix socket leaves its file behind, so the name has to be removed as well.
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(QFile::encodeName(endpoint_).constData());
    }
    ::close(wake_);
}

QString XQOrbicastConnection::hostBundleIDForBundleIdentifier(const QString& bundleIdentifier) {
    if (bundleIdentifier == u"com.adobe.Adobe QT32 Server.application") return QStringLiteral("com.adobe.QT32Server");
    return bundleIdentifier;
}

QVariantMap XQOrbicastConnection::formatAttributes() const {
    // The link's thread replaces the map in received() whenever a reply arrives; the caller gets a
    // copy.
    std::lock_guard lock(formatMutex_);
    return formatAttributes_;
}

std::array<uint32_t, 2> XQOrbicastConnection::surfaceIDs() const {
    return {surfaces_[0] ? surfaces_[0]->id : 0, surfaces_[1] ? surfaces_[1]->id : 0};
}

// Runs before any message is exchanged on the socket. The descriptor stays the caller's, which
// closes it on refusal. A uid of -1 in the log means the credentials could not be read.
bool XQOrbicastConnection::admit(int fd, const QString& what) {
    const std::optional<Orbicast::PeerCredentials> peer = Orbicast::peerCredentials(fd);
    if (!peer || !options_.peerCheck(*peer)) {
        PLXLogError("The Orbicast %s is refused: it is not a process of this user (uid %d).", qPrintable(what),
                    peer ? int(peer->uid) : -1);
        return false;
    }
    return true;
}

void XQOrbicastConnection::setupConnection() {
    // Does nothing once the thread runs. The early returns below start no thread, so a call after
    // one of them begins afresh.
    if (thread_.joinable()) return;
    hostBundleID_ = hostBundleIDForBundleIdentifier(options_.bundleIdentifier);

    QString problem;
    const QString serverPath = options_.serverSocketPath.isEmpty()
                                   ? Orbicast::serviceSocketPath(QString::fromLatin1(Orbicast::serviceName), &problem)
                                   : options_.serverSocketPath;
    if (serverPath.isEmpty()) {
        PLXLogError("Failed to connect to login item: %s", qPrintable(problem));
        return;
    }
    const int fd = Orbicast::connectTo(serverPath, &problem);
    if (fd < 0) {
        // The block copies the text and does not capture the link, which may be gone by the time
        // the main queue runs it.
        Platform::DispatchQueue::main()->async(
            [problem] { PLXLogError("Failed to communicate with orbicast server: %s", qPrintable(problem)); });
        return;
    }
    if (!admit(fd, QStringLiteral("server"))) {
        ::close(fd);
        return;
    }
    server_ = std::make_shared<Peer>(fd, QStringLiteral("server"));

    // The listener the server knows this source by; nothing connects to it.
    const QString folder = QFileInfo(serverPath).absolutePath();
    // The endpoint lies beside the server's socket: the first link of process 4100 gets
    // "source-4100-1".
    endpoint_ = QDir(folder).filePath(QStringLiteral("source-%1-%2").arg(::getpid()).arg(gNextEndpoint.fetch_add(1)));
    listener_ = Orbicast::listenAt(endpoint_, &problem);
    if (listener_ < 0) PLXLogError("The Orbicast link has no endpoint: %s", qPrintable(problem));

    QCborMap format{{Orbicast::kMethod, Orbicast::kGetDefaultFormat},
                    {QStringLiteral("bundleID"), hostBundleID_},
                    {QStringLiteral("reply"), qint64(nextReply_++)}};
    QCborMap registration{{Orbicast::kMethod, Orbicast::kInitializeFromComponent},
                          {QStringLiteral("endpoint"), endpoint_},
                          {QStringLiteral("bundleID"), hostBundleID_}};
    // The format request goes first, then the registration. If one is not sent the rest are
    // skipped, but the thread still starts, and run() lets the server go if it finds the socket
    // closed.
    for (const QCborMap& message : {format, registration}) {
        if (server_->send(message, {}, &problem) != Orbicast::SendResult::sent) {
            Platform::DispatchQueue::main()->async(
                [problem] { PLXLogError("Failed to communicate with orbicast server: %s", qPrintable(problem)); });
            break;
        }
    }
    // Started last: server_, endpoint_ and hostBundleID_ are set without a lock, and starting the
    // thread is what makes them visible to it.
    thread_ = std::thread([this] { run(); });
}

void XQOrbicastConnection::run() {
    for (;;) {
        // Built anew on each pass, because handling a message can replace the viewer or drop the
        // server. With the server gone the loop still watches the viewer.
        std::vector<pollfd> watched{{wake_, POLLIN, 0}};
        if (server_) watched.push_back({server_->fd, POLLIN, 0});
        if (watchedViewer_) watched.push_back({watchedViewer_->fd, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            PLXLogError("The Orbicast link stops: %s", strerror(errno));
            return;
        }
        // The wake descriptor is always the first entry and is looked at before the peers, so a
        // link being destroyed handles no further messages.
        if (watched[0].revents) return;
        for (size_t index = 1; index < watched.size(); ++index) {
            if (!watched[index].revents) continue;
            // The copied pointer keeps the peer alive while the handlers below reset the members.
            // If a server message in this pass has just replaced the viewer, the old viewer's
            // event leads to a read of the new one, which is harmless because reading does not
            // wait.
            const std::shared_ptr<Peer> peer = (server_ && watched[index].fd == server_->fd) ? server_ : watchedViewer_;
            if (!peer) continue;
            QList<QCborMap> messages;
            QString problem;
            const Orbicast::MessageReader::Status status = peer->reader.read(peer->fd, messages, &problem);
            // Handled before the status is looked at, so whole messages that arrived ahead of a
            // close or a bad message still count.
            for (const QCborMap& message : messages) received(peer, message);
            if (status == Orbicast::MessageReader::Status::bad) {
                drop(peer, problem);
            } else if (status == Orbicast::MessageReader::Status::closed) {
                if (peer == server_) {
                    PLXLogError("Failed to communicate with orbicast server: the server closed the connection");
                    server_.reset();
                } else {
                    // An end with a problem text came from a read error and counts as interrupted;
                    // a plain end of the stream does not.
                    viewerEnded(peer, !problem.isEmpty());
                }
            }
        }
    }
}

void XQOrbicastConnection::received(const std::shared_ptr<Peer>& peer, const QCborMap& message) {
    const QString method = message.value(Orbicast::kMethod).toString();
    // Only the server steers the link; what a viewer sends is read so that its end is noticed, and
    // logged.
    if (peer != server_) {
        PLXLogInfo("The Orbicast viewer sent %s, which the link does not take.", qPrintable(method));
        return;
    }
    if (method == Orbicast::kReply) {
        std::lock_guard lock(formatMutex_);
        // A reply whose value is missing or is not a map leaves the attributes empty.
        formatAttributes_ = message.value(QStringLiteral("value")).toMap().toVariantMap();
    } else if (method == Orbicast::kPeerEstablished) {
        connectionToPeerEstablishedWithEndpoint(message.value(QStringLiteral("endpoint")).toString());
    } else if (method == Orbicast::kPeerInterrupted) {
        connectionToPeerInterrupted();
    } else {
        PLXLogInfo("The Orbicast server sent %s, which the link does not take.", qPrintable(method));
    }
}

// Called for a peer whose bytes are not valid messages. The connection is given up instead of
// reading on in a stream that can no longer be relied on.
void XQOrbicastConnection::drop(const std::shared_ptr<Peer>& peer, const QString& why) {
    PLXLogError("The Orbicast %s is dropped: %s", qPrintable(peer->name), qPrintable(why));
    if (peer == server_) {
        server_.reset();
    } else {
        viewerEnded(peer, false);
    }
}

void XQOrbicastConnection::viewerEnded(const std::shared_ptr<Peer>& viewer, bool interrupted) {
    PLXLogInfo(interrupted ? "interuption handler triggered" : "invalidation handler triggered");
    if (watchedViewer_ == viewer) watchedViewer_.reset();
    std::shared_ptr<Peer> current = viewer;
    // The display thread may already have taken this viewer out after a failed send; the exchange
    // then changes nothing. It writes the value it found into its first argument, hence the
    // separate copy.
    if (client_.compare_exchange_strong(current, nullptr)) connectionActive_ = false;
}

void XQOrbicastConnection::connectionToPeerEstablishedWithEndpoint(const QString& endpoint) {
    PLXLogInfo("connection to p2p server endpoint completed: %s", qPrintable(endpoint));
    QString problem;
    const int fd = Orbicast::connectTo(endpoint, &problem);
    if (fd < 0) {
        PLXLogInfo("Failed to connect to client endpoint: %s", qPrintable(problem));
        connectionActive_ = false;
        return;
    }
    if (!admit(fd, QStringLiteral("viewer"))) {
        ::close(fd);
        connectionActive_ = false;
        return;
    }
    const auto viewer = std::make_shared<Peer>(fd, QStringLiteral("viewer"));
    watchedViewer_ = viewer;
    // Stored before connectionActive_ is set, so a display thread that sees the link become active
    // also finds the viewer. An earlier viewer's socket closes once no send holds it any more.
    client_.store(viewer);
    connectionActive_ = true;
}

void XQOrbicastConnection::connectionToPeerInterrupted() {
    PLXLogError("connection to p2p server endpoint interrupted");
    client_.store(nullptr);
}

bool XQOrbicastConnection::setupIOSurfacesOfSize(uint32_t size) {
    // Both surfaces are made here first and moved into place together, so a failure halfway leaves
    // the current pair as it was.
    std::array<std::unique_ptr<Surface>, 2> made;
    for (auto& surface : made) {
        surface = std::make_unique<Surface>();
        surface->fd = ::memfd_create("orbicast surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        // The size must be set before the seals, which forbid any later change of it. A fixed size
        // matters to both processes: touching a mapped page beyond the end of a shortened file
        // raises SIGBUS. F_SEAL_SEAL keeps the receiver from adding seals of its own.
        if (surface->fd < 0 || ::ftruncate(surface->fd, off_t(size)) != 0 ||
            ::fcntl(surface->fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
            PLXLogError("An Orbicast surface of %u bytes cannot be made: %s", size, strerror(errno));
            return false;
        }
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, surface->fd, 0);
        if (base == MAP_FAILED) {
            PLXLogError("An Orbicast surface of %u bytes cannot be mapped: %s", size, strerror(errno));
            return false;
        }
        surface->base = base;
        surface->size = size;
        surface->id = gNextSurfaceID.fetch_add(1);
    }
    surfaces_ = std::move(made);
    surfaceAllocSize_ = size;
    // Tells the next send that the viewer's descriptors belong to an older pair.
    ++surfaceGeneration_;
    return true;
}

void XQOrbicastConnection::sendImageDataToClientOfLengthAttributes(const void* bytes, int32_t length,
                                                                   const QVariantMap& attributes) {
    if (!connectionActive_.load()) return;
    if (!bytes || length <= 0) return;
    // Any other length makes a new pair, a shorter one too. A 1920 × 1080 frame of 4 bytes a pixel
    // takes 8,294,400 bytes; a 1080 × 1920 one has the same length and keeps the pair.
    if (uint32_t(length) != surfaceAllocSize_ && !setupIOSurfacesOfSize(uint32_t(length))) {
        // A size of 0 matches no frame's length, so the next frame tries again to make the
        // surfaces.
        surfaces_ = {};
        surfaceAllocSize_ = 0;
        return;
    }
    Surface& surface = *surfaces_[nextFrameIndex_];
    {
        std::lock_guard lock(surface.lock);
        memcpy(surface.base, bytes, std::min(surface.size, size_t(length)));
    }
    if (const std::shared_ptr<Peer> client = client_.load()) {
        Orbicast::SendResult result = Orbicast::SendResult::sent;
        // A new peer starts at 0 and the generation is at least 1 by now, so a viewer is sent the
        // pair before its first frame. The generation is noted only after a successful send: a
        // viewer too slow to take the pair is offered it again with the next frame.
        if (client->surfacesGiven != surfaceGeneration_) {
            const QCborMap pair{
                {Orbicast::kMethod, Orbicast::kSurfaces},
                {QStringLiteral("surfaceIDs"), QCborArray{qint64(surfaces_[0]->id), qint64(surfaces_[1]->id)}},
                {QStringLiteral("size"), qint64(surfaceAllocSize_)}};
            // The descriptors go in the order of the identifiers in the message. The receiver gets
            // duplicates, and ours stay open.
            result = client->send(pair, {surfaces_[0]->fd, surfaces_[1]->fd});
            if (result == Orbicast::SendResult::sent) client->surfacesGiven = surfaceGeneration_;
        }
        if (result == Orbicast::SendResult::sent) {
            QCborMap frameAttributes = QCborMap::fromVariantMap(attributes);
            // Replaces an entry of that name in the caller's attributes.
            frameAttributes.insert(QStringLiteral("hostBundleID"), hostBundleID_);
            const QCborMap frame{{Orbicast::kMethod, Orbicast::kDisplayFrame},
                                 {QStringLiteral("frame"), qint64(int32_t(surface.id))},
                                 {QStringLiteral("surfaceID"), qint64(surface.id)},
                                 {QStringLiteral("attributes"), frameAttributes}};
            result = client->send(frame);
        }
        // A viewer that is gone, or out of step, is lost; one that is only slow loses this frame.
        if (result == Orbicast::SendResult::failed) {
            // While a send to viewer A fails, the link's thread may store viewer B. The exchange
            // then finds B instead of A and leaves both B and the active flag alone.
            std::shared_ptr<Peer> current = client;
            if (client_.compare_exchange_strong(current, nullptr)) connectionActive_ = false;
        }
    }
    // Goes 0, 1, 0 and so on, so the next call writes to the other surface and the frame just
    // announced stays intact until the call after it.
    nextFrameIndex_ ^= 1;
}
