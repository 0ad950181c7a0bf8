// The link to the Orbicast scope server, over which a preview window hands its shown pictures to the scope
// application. One per preview window that sends frames. setupConnection() comes from whichever thread sends
// the first frame; connectionActive() and sendImageDataToClient() from the player's display thread.
#pragma once

#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <memory>

class XQOrbicastConnection {
public:
    virtual ~XQOrbicastConnection() = default;

    // The program's link.
    static std::shared_ptr<XQOrbicastConnection> make();

    // Opens the connection to the scope server and starts its handshake; returns at once. A connection that
    // cannot be made is logged and stays inactive.
    virtual void setupConnection() = 0;
    // True once the scope server has connected back; false before that and after the connection ended.
    virtual bool connectionActive() const = 0;
    // Copies the picture's bytes out for the scope server with the frame attributes; nothing while inactive.
    // The bytes need stay valid for the call only.
    virtual void sendImageDataToClient(const uint8_t* bytes, uint32_t length, const QVariantMap& attributes) = 0;
};

using XQOrbicastConnectionPtr = std::shared_ptr<XQOrbicastConnection>;
using XQOrbicastConnectionFactory = std::function<XQOrbicastConnectionPtr()>;
