#include "Vano/ApplicationUI/XQMegaphoneWindowController.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Application/XQMegaphoneController.h"
#include "Vano/ApplicationUI/XQVanoAlertBoxes.h"
#include "Vano/Look/XQWindowNiceCenter.h"

// Qt's own setter of the context that Qt::AA_ShareOpenGLContexts makes; exported by Qt Gui, not declared in its
// public headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

const char* const kLibraryName = "libVanoMegaphoneWeb.so";

// The installed library: in the plug-in folder the installation gives the program, where its run path finds the
// OP-Atom plug-in too (lib/vellorin, or lib/<multiarch>/vellorin under /usr).
QString pluginFolderLibrary(const QDir& programFolder) {
    return QDir::cleanPath(programFolder.filePath(QStringLiteral(VELLORIN_PLUGIN_DIR_FROM_PROGRAM)) + u'/' +
                           QLatin1String(kLibraryName));
}

// The web view's entry point: in the process already when it was linked (tests), else from the library beside
// the program (a build tree) or in its library folder (installed). Looked up once; null, with why, when not found.
XQMakeMegaphoneWebView makeWebViewFunction(QString* whyNot) {
    static QString problem;
    static const XQMakeMegaphoneWebView function = [] {
        if (void* linked = dlsym(RTLD_DEFAULT, VELLORIN_MAKE_MEGAPHONE_WEB_VIEW))
            return reinterpret_cast<XQMakeMegaphoneWebView>(linked);
        // The web engine draws with a graphics context shared with the application's. Asked for before the
        // application object exists (Qt::AA_ShareOpenGLContexts), the application would make it, loading the
        // OpenGL driver, at every start, page or not; it is made here instead, before the engine is loaded.
        if (!QOpenGLContext::globalShareContext()) {
            auto* context = new QOpenGLContext(QCoreApplication::instance());
            if (!context->create()) PLXLogWarning("Announcement pages get no shared graphics context.");
            qt_gl_set_global_share_context(context);
        }
        const QDir programFolder(QCoreApplication::applicationDirPath());
        QStringList problems;
        for (const QString& candidate : {programFolder.filePath(kLibraryName), pluginFolderLibrary(programFolder)}) {
            if (!QFileInfo::exists(candidate)) continue;
            // Never unloaded: the web engine's threads outlive any page.
            void* library = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (!library) {
                problems << QString::fromLocal8Bit(dlerror());
                continue;
            }
            if (void* function = dlsym(library, VELLORIN_MAKE_MEGAPHONE_WEB_VIEW))
                return reinterpret_cast<XQMakeMegaphoneWebView>(function);
            problems << candidate + QStringLiteral(" has no web view");
        }
        problem = problems.isEmpty()
                      ? QStringLiteral("%1 was found neither beside the program nor in %2")
                            .arg(QLatin1String(kLibraryName), QFileInfo(pluginFolderLibrary(programFolder)).path())
                      : problems.join(QStringLiteral("; "));
        return XQMakeMegaphoneWebView(nullptr);
    }();
    if (!function && whyNot) *whyNot = problem;
    return function;
}

// Chromium refuses its sandbox to the super-user and then ends the process (a log line and exit status 1), as the
// engine starts; whether the sandbox is switched off is read the way Qt's engine reads it.
std::optional<QString> rootRefusal() {
    if (getuid() != 0) return std::nullopt;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return std::nullopt;
    const QStringList flags = QString::fromLocal8Bit(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ');
    const QStringList arguments = QCoreApplication::arguments();
    if (flags.contains(QStringLiteral("--no-sandbox")) || arguments.contains(QStringLiteral("--no-sandbox")))
        return std::nullopt;
    return QStringLiteral("the web engine does not run as root with its sandbox, which Vellorin keeps on");
}

// Tells the controller when the user closes the window (a title-bar button, the window manager).
class MegaphoneWindow : public QWidget {
public:
    explicit MegaphoneWindow(std::weak_ptr<XQMegaphoneController> controller)
        : QWidget(nullptr, Qt::Window), controller_(std::move(controller)) {}

    // Closed by the program, not by the user.
    void closeQuietly() {
        quiet_ = true;
        QWidget::close();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (quiet_) return;
        if (const auto controller = controller_.lock()) controller->windowWillClose();
    }

private:
    std::weak_ptr<XQMegaphoneController> controller_;
    bool quiet_ = false;
};

}  // namespace

XQMegaphoneWebEngine XQMegaphoneWebEngine::system() {
    XQMegaphoneWebEngine engine;
    engine.whyItCannotStart = rootRefusal;
    engine.makeView = [](const XQMegaphoneWebView::Handlers& handlers, QString* whyNot) -> XQMegaphoneWebView* {
        const XQMakeMegaphoneWebView make = makeWebViewFunction(whyNot);
        return make ? make(handlers) : nullptr;
    };
    return engine;
}

std::shared_ptr<XQMegaphoneWindowController> XQMegaphoneWindowController::make(XQMegaphoneController& controller,
                                                                               QString* whyNot,
                                                                               const XQMegaphoneWebEngine& engine) {
    if (const std::optional<QString> refusal = engine.whyItCannotStart ? engine.whyItCannotStart() : std::nullopt) {
        if (whyNot) *whyNot = *refusal;
        return nullptr;
    }
    // The page may call in after its window was let go: it reaches the controller only while that lives.
    const std::weak_ptr<XQMegaphoneController> weak = controller.weak_from_this();
    const auto forward = [weak](auto call) {
        return [weak, call](auto... arguments) {
            if (const auto controller = weak.lock()) ((*controller).*call)(arguments...);
        };
    };
    XQMegaphoneWebView::Handlers handlers;
    handlers.log = forward(&XQMegaphoneController::jsTriggerLog);
    handlers.launchURLString = forward(&XQMegaphoneController::jsLauchURLString);
    handlers.closeMegaphone = forward(&XQMegaphoneController::jsCloseMegaphone);
    handlers.didFinishLoad = forward(&XQMegaphoneController::webViewDidFinishLoad);
    handlers.alert = forward(&XQMegaphoneController::webViewRunJavaScriptAlertPanelWithMessage);
    handlers.refused = forward(&XQMegaphoneController::webViewRefused);

    std::shared_ptr<XQMegaphoneWindowController> made(new XQMegaphoneWindowController());
    made->webView_.reset(engine.makeView ? engine.makeView(handlers, whyNot) : nullptr);
    if (!made->webView_) return nullptr;
    auto* window = new MegaphoneWindow(weak);
    window->setWindowTitle(QCoreApplication::translate("XQMegaphoneWindowController", "Announcement"));
    window->setAccessibleName(window->windowTitle());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(made->webView_->widget());
    window->resize(defaultContentSize);
    made->window_ = window;
    return made;
}

XQMegaphoneWindowController::~XQMegaphoneWindowController() {
    // The web view goes first: its page belongs to a profile it deletes after it.
    webView_.reset();
    delete window_.data();
}

void XQMegaphoneWindowController::showWindow() {
    if (!window_) return;
    centerWindowNice(*window_);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void XQMegaphoneWindowController::loadURL(const QUrl& url) { webView_->load(url); }

void XQMegaphoneWindowController::setTitle(const QString& title) {
    if (!window_) return;
    window_->setWindowTitle(title);
    window_->setAccessibleName(title);
}

void XQMegaphoneWindowController::setContentSize(const QSize& size) {
    if (!window_) return;
    window_->resize(size);
    centerWindowNice(*window_);
}

void XQMegaphoneWindowController::showAlert(const TLVSharedModels::AlertDetails& alert) {
    if (window_) XQVanoAlertBoxes::beginSheet(*window_, alert, false);
}

void XQMegaphoneWindowController::close() {
    if (window_) static_cast<MegaphoneWindow*>(window_.data())->closeQuietly();
}
