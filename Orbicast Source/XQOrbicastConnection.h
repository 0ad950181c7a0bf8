// The Orbicast frame link: makes this program a frame source of the scope server. It registers with the server,
// waits for the server to hand it a viewer, then copies each frame the preview window displays into one of two
// shared memory surfaces and announces it to the viewer with a small message. XQOrbicastWire.h says what crosses
// the process boundary.
//
// Threads: sendImageDataToClientOfLengthAttributes is called on the player's display thread; the server's and the
// viewer's messages are read on the link's own thread. connectionActive and the viewer are atomic: a frame sent
// to a viewer that has just gone is lost harmlessly. The link never blocks on a peer: a viewer that stops reading
// loses frames, one that dies leaves the link inactive.
#pragma once

#include <QCborMap>
#include <QString>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "Orbicast Source/XQOrbicastWire.h"

class XQOrbicastConnection {
public:
    struct Options {
        // The host's identifier as the program knows itself; the program's own when empty.
        QString bundleIdentifier;
        // The server's socket; the service's in the user's runtime folder when empty.
        QString serverSocketPath;
        // Which peers may talk to the link; processes of the same user by default.
        Orbicast::PeerCheck peerCheck;
    };

    XQOrbicastConnection();
    explicit XQOrbicastConnection(Options options);
    ~XQOrbicastConnection();
    XQOrbicastConnection(const XQOrbicastConnection&) = delete;
    XQOrbicastConnection& operator=(const XQOrbicastConnection&) = delete;

    // The identifier a host registers under: "com.adobe.Adobe QT32 Server.application" is known to the server as
    // "com.adobe.QT32Server"; any other as it is.
    static QString hostBundleIDForBundleIdentifier(const QString& bundleIdentifier);

    // Registers with the scope server. Called once, right after the link is made; without a server the link
    // stays inactive (logged).
    void setupConnection();
    // Publishes one frame: the bytes (held for reading during the call), their length and the frame's
    // attributes ("width", "height", "rowbytes", "isFlipped", "codecType", "colorSpace"); "hostBundleID" is added.
    // Returns at once while no viewer is connected.
    void sendImageDataToClientOfLengthAttributes(const void* bytes, int32_t length, const QVariantMap& attributes);
    // A viewer is connected: the caller may skip preparing frames otherwise.
    bool connectionActive() const { return connectionActive_.load(); }

    // What the server calls.
    // Connects to the viewer listening at the endpoint.
    void connectionToPeerEstablishedWithEndpoint(const QString& endpoint);
    void connectionToPeerInterrupted();

    const QString& hostBundleID() const { return hostBundleID_; }
    // The server's default format for the host, as last received.
    QVariantMap formatAttributes() const;
    // The link's own listener endpoint, registered with the server; empty before setupConnection.
    const QString& endpoint() const { return endpoint_; }
    // The surface the next frame goes to (0 or 1) and the size of the current pair (0 before the first frame).
    uint32_t nextFrameIndex() const { return nextFrameIndex_; }
    uint32_t surfaceAllocSize() const { return surfaceAllocSize_; }
    // The identifiers of the current pair; 0 before the first frame.
    std::array<uint32_t, 2> surfaceIDs() const;

private:
    struct Peer;
    struct Surface;

    void run();
    // Replaces both surfaces by new ones of that size.
    bool setupIOSurfacesOfSize(uint32_t size);
    void received(const std::shared_ptr<Peer>& peer, const QCborMap& message);
    void drop(const std::shared_ptr<Peer>& peer, const QString& why);
    void viewerEnded(const std::shared_ptr<Peer>& viewer, bool interrupted);
    bool admit(int fd, const QString& what);

    Options options_;
    QString hostBundleID_;
    QString endpoint_;
    int listener_ = -1;
    int wake_ = -1;
    std::thread thread_;

    std::shared_ptr<Peer> server_;
    mutable std::mutex formatMutex_;
    QVariantMap formatAttributes_;
    uint64_t nextReply_ = 1;

    std::atomic<bool> connectionActive_{false};
    std::atomic<std::shared_ptr<Peer>> client_;
    // Viewers whose end the link's thread watches; only that thread touches it.
    std::shared_ptr<Peer> watchedViewer_;

    // The display thread's: the surfaces and where the next frame goes.
    std::array<std::unique_ptr<Surface>, 2> surfaces_;
    uint64_t surfaceGeneration_ = 0;
    uint32_t nextFrameIndex_ = 0;
    uint32_t surfaceAllocSize_ = 0;
};
