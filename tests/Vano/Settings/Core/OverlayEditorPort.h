// The settings pane's overlay editor over an editor's core without its window, forwarding as the window does.
#pragma once

#include <functional>
#include <utility>

#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"

namespace OverlayTests {

class EditorPort : public XQVanoOverlayEditor {
public:
    explicit EditorPort(XQVanoOverlayEditorWindowController& core) : core_(core) {}
    void showWindow() override {}
    void loadOverlayItemsDescription(const QVariantList& items) override { core_.loadOverlayItemsDescription(items); }
    QVariantList overlayItemsDescription() const override { return core_.overlayItemsDescription(); }
    void setChangedHandler(std::function<void()> handler) override { core_.setChangedHandler(std::move(handler)); }
    void setOutputFrame(const XQVanoOverlayFrame& frame) override { core_.setOutputFrame(frame); }

private:
    XQVanoOverlayEditorWindowController& core_;
};

}  // namespace OverlayTests
