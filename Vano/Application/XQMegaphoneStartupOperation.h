// The announcement step of the graphical mode's start: runs an XQMegaphoneController on the main thread and
// finishes once the controller's finish closure has run (no announcement, an error, 3 seconds without an
// answer, or the page closed). The first main window waits for it.
#pragma once

#include <memory>

#include "Platform/OperationQueue.h"
#include "Vano/Application/XQMegaphoneController.h"

class XQMegaphoneStartupOperation : public Platform::Operation {
public:
    static std::shared_ptr<XQMegaphoneStartupOperation> make(XQMegaphoneController::Environment environment);

    bool isMegaphoneFinished() const { return isFinished(); }
    // The controller while the check runs. Main thread.
    const std::shared_ptr<XQMegaphoneController>& controller() const { return controller_; }

protected:
    explicit XQMegaphoneStartupOperation(XQMegaphoneController::Environment environment)
        : environment_(std::move(environment)) {}
    void main() override;
    bool isAsynchronous() const override { return true; }

private:
    XQMegaphoneController::Environment environment_;
    std::shared_ptr<XQMegaphoneController> controller_;
};
