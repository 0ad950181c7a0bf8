#include "Vano/ApplicationUI/GraphicalMode.h"

#include <QApplication>
#include <QLockFile>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"
#include "Vano/Application/InstanceHandOver.h"
#include "Vano/Application/ProgramOptions.h"
#include "Vano/Application/XQVanoApplicationController.h"
#include "Vano/ApplicationUI/XQVanoApplicationWidgets.h"

namespace Vano {
namespace {

constexpr int kLockWaitMs = 10000;

}  // namespace

int runGraphicalMode(int& argc, char** argv, const QStringList& positionalArguments) {
    const QStringList arguments = handOverArguments(positionalArguments);
    const QString socketPath = instanceSocketPath();

    // Two starts at once must not both find no instance and both listen: the check and the listening happen
    // under a lock. The lock of a start that died is taken over.
    QLockFile lock(socketPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(kLockWaitMs)) PLXLogWarning("Vellorin could not lock %s.", qPrintable(lock.fileName()));

    // Asked before the application object exists: a start that hands over needs no display.
    QString problem;
    switch (handOverToRunningInstance(socketPath, arguments, &problem)) {
        case HandOverResult::delivered:
            return static_cast<int>(ExitStatus::success);
        case HandOverResult::failed:
            PLXLogError("The running Vellorin could not be given the files and addresses: %s", qPrintable(problem));
            return static_cast<int>(ExitStatus::workFailed);
        case HandOverResult::noInstance:
            break;
    }

    QApplication application(argc, argv);
    // The last main window's close ends the application, after the delegate has let conversions end.
    QApplication::setQuitOnLastWindowClosed(false);
    XQVanoApplicationWidgets shell;
    XQVanoApplicationController::Environment environment;
    environment.shell = &shell;
    XQVanoApplicationController delegate(std::move(environment));
    InstanceServer server([&delegate](const QStringList& handedOver) { delegate.handOver(handedOver); });
    if (!server.listen(socketPath, &problem)) {
        PLXLogWarning("Other starts of Vellorin cannot hand their files over to this one: %s", qPrintable(problem));
    }
    lock.unlock();

    delegate.applicationWillFinishLaunching();
    delegate.handOver(arguments);
    Platform::DispatchQueue::main()->async([&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}

}  // namespace Vano
