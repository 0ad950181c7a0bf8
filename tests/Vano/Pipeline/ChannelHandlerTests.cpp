// The channel handler interface as a file converter sees it, and the window-centring geometry.
#include <gtest/gtest.h>

#include "Vano/Pipeline/XQVanoChannelHandler.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQWindowGeometry.h"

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

TEST(WindowGeometry, CentresInTheVisibleFrameAndShrinksOnlyMuchLargerWindows) {
    const QRectF visible(0, 25, 1440, 850);
    const struct {
        QRectF window;
        std::optional<QRectF> screen;
        QRectF centred;
    } cases[] = {
        {QRectF(5, 5, 400, 300), visible, QRectF(520, 300, 400, 300)},
        // Up to 20 points larger keeps its size (and overhangs evenly).
        {QRectF(0, 0, 1460, 870), visible, QRectF(-10, 15, 1460, 870)},
        // More than 20 points larger shrinks to 20 less than the visible frame.
        {QRectF(0, 0, 1461, 300), visible, QRectF(10, 300, 1420, 300)},
        {QRectF(0, 0, 600, 2000), visible, QRectF(420, 35, 600, 830)},
        // On no screen the window stays where it is.
        {QRectF(7, 9, 600, 400), std::nullopt, QRectF(7, 9, 600, 400)},
    };
    for (const auto& c : cases) EXPECT_EQ(centerWindowNiceFrame(c.window, c.screen), c.centred) << c.window.width();
}
