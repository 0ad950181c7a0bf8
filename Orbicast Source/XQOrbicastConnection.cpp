#include "Orbicast Source/XQOrbicastConnection.h"

#include "Frameworks/PLXLogging/PLXLogging.h"

namespace {

// No scope server can be reached from this build: the link never becomes active, so frames cost a flag's read.
class UnreachableOrbicastConnection final : public XQOrbicastConnection {
public:
    void setupConnection() override {
        PLXLogWarning("%s", "The Orbicast scope server cannot be reached: no frames are sent to it.");
    }
    bool connectionActive() const override { return false; }
    void sendImageDataToClient(const uint8_t*, uint32_t, const QVariantMap&) override {}
};

}  // namespace

std::shared_ptr<XQOrbicastConnection> XQOrbicastConnection::make() {
    return std::make_shared<UnreachableOrbicastConnection>();
}
