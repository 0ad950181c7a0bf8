// Crash reporting in the graphical mode: the first start-up operation starts the crash-reporting client on the
// main thread, with a hook that asks the user, in a modal alert, before each report of an earlier run leaves
// the machine. The client's options are the same in both modes (crashClientOptions).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Frameworks/CrashReporter/CrashReporter.h"
#include "Platform/OperationQueue.h"
#include "TLVSharedModels/Alert.h"

namespace Vano {

// The client's options in both modes: the build's endpoint (empty sends nothing), no hang tracking, no metrics,
// the program's name and version; no hooks.
CrashReporter::Options crashClientOptions();

}  // namespace Vano

class XQCrashReportStartupOperation : public Platform::Operation {
public:
    // Runs the alert modally and returns the index of the chosen button, -1 for none. Main thread.
    using ModalAlert = std::function<int(const TLVSharedModels::AlertDetails& alert)>;

    static std::shared_ptr<XQCrashReportStartupOperation> make(ModalAlert modalAlert);

    bool isOperationFinished() const { return isFinished(); }

    // The graphical hook: asks on the main thread (waiting for it when called elsewhere) whether to send the
    // report; "Send" sends it unchanged, any other answer drops it.
    static std::optional<CrashReporter::Event> graphicalBeforeSend(const CrashReporter::Event& event,
                                                                   const ModalAlert& modalAlert);
    // The alert it shows.
    static TLVSharedModels::AlertDetails reportAlert();

protected:
    explicit XQCrashReportStartupOperation(ModalAlert modalAlert) : modalAlert_(std::move(modalAlert)) {}
    // Starts the client on the main thread, then finishes.
    void main() override;
    bool isAsynchronous() const override { return true; }

private:
    ModalAlert modalAlert_;
};
