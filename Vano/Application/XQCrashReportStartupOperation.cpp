/*
 * Starts the crash-reporting client from a start-up operation and puts a question to the user
 * between a pending report and its sending. main() builds the options, adds two hooks and starts
 * the client on the main queue. The client hands a report to graphicalBeforeSend, which shows the
 * alert from reportAlert and turns the chosen button's index into "send" or "drop". The second
 * hook logs the outcome.
 */
#include "Vano/Application/XQCrashReportStartupOperation.h"

#include <QCoreApplication>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"

namespace {

QString crashAlertText(const char* text) { return QCoreApplication::translate("XQCrashReportStartupOperation", text); }

}  // namespace

namespace Vano {

CrashReporter::Options crashClientOptions() {
    CrashReporter::Options options;
    options.endpoint = QStringLiteral(VELLORIN_CRASH_REPORT_ENDPOINT);
    options.enableAppHangTracking = false;
    options.enableMetrics = false;
    // Both placeholders are filled in one call, so a "%2" inside the name is not replaced.
    // Trimming drops the space left when the version is empty.
    options.releaseName = QStringLiteral("%1 %2")
                              .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                              .trimmed();
    return options;
}

}  // namespace Vano

std::shared_ptr<XQCrashReportStartupOperation> XQCrashReportStartupOperation::make(ModalAlert modalAlert) {
    return std::shared_ptr<XQCrashReportStartupOperation>(new XQCrashReportStartupOperation(std::move(modalAlert)));
}

// The buttons' handlers are empty: the answer travels as the button's index. "Send" must stay
// first, because graphicalBeforeSend takes 0 as consent.
TLVSharedModels::AlertDetails XQCrashReportStartupOperation::reportAlert() {
    return TLVSharedModels::AlertDetails(
        crashAlertText("Something unexpected happened"),
        crashAlertText("A report has been created, ready to be sent to Tolvane HQ. Please do so, and we'll get back to "
                       "you as soon as possible."),
        {TLVSharedModels::ButtonAction(
             crashAlertText("Send"), [] {}, std::nullopt),
         TLVSharedModels::ButtonAction(
             crashAlertText("Don't Send"), [] {}, TLVSharedModels::ButtonRole::cancel)},
        std::nullopt);
}

std::optional<CrashReporter::Event> XQCrashReportStartupOperation::graphicalBeforeSend(
    const CrashReporter::Event& event, const ModalAlert& modalAlert) {
    // Starts as no choice, so an alert closed without a button drops the report. The block may
    // write to this local by reference because sync returns after it has run.
    int answer = -1;
    Platform::DispatchQueue::main()->sync([&] {
        PLXLogInfo("A crash report of an earlier run is pending: %s", qPrintable(event.identifier));
        answer = modalAlert(reportAlert());
    });
    if (answer != 0) {
        PLXLogInfo("The crash report %s is dropped.", qPrintable(event.identifier));
        return std::nullopt;
    }
    return event;
}

void XQCrashReportStartupOperation::main() {
    Platform::DispatchQueue::main()->sync([this] {
        CrashReporter::Options options = Vano::crashClientOptions();
        // Captures a copy of the alert function instead of the operation, so the hook stays usable
        // after the operation is gone.
        options.beforeSend = [alert = modalAlert_](const CrashReporter::Event& event) {
            return graphicalBeforeSend(event, alert);
        };
        options.afterHandling = [](const CrashReporter::Event& event, bool sent, const QString& keptPath) {
            if (sent) {
                PLXLogInfo("The crash report %s was sent.", qPrintable(event.identifier));
            } else {
                PLXLogInfo("The crash report %s was not sent; it is kept in %s.", qPrintable(event.identifier),
                           qPrintable(keptPath));
            }
        };
        CrashReporter::start(options);
        finish();
    });
}
