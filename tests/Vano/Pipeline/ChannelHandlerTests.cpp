// The channel handler interface as a file converter sees it.
#include <gtest/gtest.h>

#include "Vano/Pipeline/XQVanoChannelHandler.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

// Ends with the error it is told to, and ends again when cancelled afterwards.
class FakeHandler : public XQVanoChannelHandler {
public:
    void prerollConversion() override { prerolled = true; }
    void startWithCompletionHandler(CompletionHandler handler) override {
        setCompletionHandler(std::move(handler));
        if (auto progress = progressHandler()) progress(1.5f);
        callCompletionHandler(XQVanoMakeUserSilentError());
    }
    void pause() override {}
    void resume() override {}
    void cancel() override { callCompletionHandler(Platform::makeError(kXQVanoClipFatal, 1, "cancelled")); }

    bool prerolled = false;
};

}  // namespace

TEST(ChannelHandler, EndsThroughItsCompletionHandlerOnce) {
    FakeHandler handler;
    float progress = 0;
    handler.setProgressHandler([&](float seconds) { progress = seconds; });
    std::vector<Platform::ErrorRef> endings;
    handler.prerollConversion();
    handler.startWithCompletionHandler([&](Platform::ErrorRef error) { endings.push_back(error); });
    handler.cancel();

    EXPECT_TRUE(handler.prerolled);
    EXPECT_FLOAT_EQ(progress, 1.5f);
    ASSERT_EQ(endings.size(), 1u);
    // The restart request of a channel: silent domain, code -1.
    EXPECT_TRUE(XQVanoIsUserSilentError(endings[0]));
    EXPECT_FALSE(XQVanoIsUserSilentError(Platform::makeError(kXQVanoUserSilentErrorDomain, 0, "other")));
    EXPECT_TRUE(handler.completionHandler());
}
