#include "Vano/Application/XQMegaphoneStartupOperation.h"

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"

std::shared_ptr<XQMegaphoneStartupOperation> XQMegaphoneStartupOperation::make(
    XQMegaphoneController::Environment environment) {
    return std::shared_ptr<XQMegaphoneStartupOperation>(new XQMegaphoneStartupOperation(std::move(environment)));
}

void XQMegaphoneStartupOperation::main() {
    const auto self = std::static_pointer_cast<XQMegaphoneStartupOperation>(shared_from_this());
    Platform::DispatchQueue::main()->async([self] {
        self->controller_ = XQMegaphoneController::make(self->environment_);
        // The queue holds the operation until it has finished; the controller need not.
        self->controller_->checkForNewAnnouncementThenPerformBlock([weak = std::weak_ptr(self)] {
            Platform::DispatchQueue::main()->async([weak] {
                const auto self = weak.lock();
                if (!self) return;
                PLXLogInfo("megaphone returning");
                // A page shown after the start-up went on keeps its controller alive by itself.
                self->controller_.reset();
                self->finish();
            });
        });
    });
}
