#include "Vano/ApplicationUI/MegaphoneWeb/XQMegaphoneWebView.h"

#include <QFile>
#include <QMetaEnum>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

namespace {

bool isWebScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The object behind window.megaphone; its three methods are all the page reaches. Owned by the channel, so a
// page that deletes it through the transport only cuts its own bridge.
class MegaphoneBridge : public QObject {
    Q_OBJECT
public:
    MegaphoneBridge(const XQMegaphoneWebView::Handlers& handlers, QObject* parent)
        : QObject(parent), handlers_(handlers) {}

    Q_INVOKABLE void log(const QString& message) {
        if (handlers_.log) handlers_.log(message);
    }
    Q_INVOKABLE void launchURLString(const QString& text) {
        if (handlers_.launchURLString) handlers_.launchURLString(text);
    }
    Q_INVOKABLE void closeMegaphone(bool dismiss) {
        if (handlers_.closeMegaphone) handlers_.closeMegaphone(dismiss);
    }

private:
    const XQMegaphoneWebView::Handlers& handlers_;
};

class MegaphonePage : public QWebEnginePage {
public:
    MegaphonePage(QWebEngineProfile* profile, const XQMegaphoneWebView::Handlers& handlers)
        : QWebEnginePage(profile), handlers_(handlers) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            refuse(
                QStringLiteral("the permission %1 for %2")
                    .arg(QString::fromLatin1(QMetaEnum::fromType<Feature>().valueToKey(feature)), origin.toString()));
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
        connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
            refuse(QStringLiteral("full screen"));
            request.reject();
        });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [this](QWebEngineRegisterProtocolHandlerRequest request) {
                    refuse(QStringLiteral("handling %1 addresses").arg(request.scheme()));
                    request.reject();
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [this](QWebEngineFileSystemAccessRequest request) {
                    refuse(QStringLiteral("access to the files at %1").arg(request.filePath().toString()));
                    request.reject();
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        // Frames may start blank; everything else is on the web.
        if (isWebScheme(url) || (!isMainFrame && url.scheme() == u"about")) return true;
        refuse(QStringLiteral("going to %1").arg(url.toString()));
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        refuse(QStringLiteral("a new window"));
        return nullptr;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        refuse(QStringLiteral("choosing files"));
        return {};
    }
    void javaScriptAlert(const QUrl&, const QString& message) override {
        if (handlers_.alert) handlers_.alert(message);
    }

private:
    void refuse(const QString& what) {
        if (handlers_.refused) handlers_.refused(what);
    }

    const XQMegaphoneWebView::Handlers& handlers_;
};

// Defines window.megaphone before the page's own scripts run. The channel's script is wrapped in a function,
// so the page sees no other name of ours; calls made before the channel is ready wait for it.
QString bridgeScript() {
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channelScript.open(QIODevice::ReadOnly);
    return QStringLiteral("(function () {\n") + QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"(
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) return;
    var bridge = null, waiting = [];
    function call(name, argument) {
        if (bridge) bridge[name](argument); else waiting.push([name, argument]);
    }
    Object.defineProperty(window, "megaphone", {value: Object.freeze({
        log: function (message) { call("log", String(message)); },
        launchURLString: function (text) { call("launchURLString", String(text)); },
        closeMegaphone: function (dismiss) { call("closeMegaphone", !!dismiss); }
    })});
    new QWebChannel(transport, function (channel) {
        bridge = channel.objects.megaphone;
        waiting.forEach(function (c) { bridge[c[0]](c[1]); });
        waiting = [];
    });
})();
)");
}

class MegaphoneWebView : public XQMegaphoneWebView {
public:
    explicit MegaphoneWebView(const XQMegaphoneWebView::Handlers& handlers)
        : handlers_(handlers), profile_(std::make_unique<QWebEngineProfile>()) {
        // A profile without a storage name keeps nothing on disk: no cookies, cache or local storage.
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                         [this](QWebEngineDownloadRequest* download) {
                             if (handlers_.refused)
                                 handlers_.refused(QStringLiteral("downloading %1").arg(download->url().toString()));
                             download->cancel();
                         });
        page_ = new MegaphonePage(profile_.get(), handlers_);
        QWebEngineSettings* settings = page_->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);

        auto* channel = new QWebChannel(page_);
        channel->registerObject(QStringLiteral("megaphone"), new MegaphoneBridge(handlers_, channel));
        page_->setWebChannel(channel);
        QWebEngineScript script;
        script.setName(QStringLiteral("megaphone"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        // Only the page itself, not the frames it embeds from elsewhere, may close it or open addresses.
        script.setRunsOnSubFrames(false);
        script.setSourceCode(bridgeScript());
        page_->scripts().insert(script);

        QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool ok) {
            if (!ok) return;
            // Measured in a world of its own, so that the page's scripts cannot change the answer's shape. The body
            // with its margins (the default 8 pixels on every side) across, and the whole document down, which also
            // holds the margins of the body's first and last blocks that fall outside the body: the body alone cuts
            // off the bottom of the page. A body without width or height counts as none.
            page_->runJavaScript(QStringLiteral(R"((function () {
                    var body = document.body;
                    if (!body || !body.offsetWidth || !body.offsetHeight) return [document.title, 0, 0];
                    var style = getComputedStyle(body);
                    return [document.title,
                            Math.ceil(body.offsetWidth + parseFloat(style.marginLeft) + parseFloat(style.marginRight)),
                            Math.ceil(document.documentElement.getBoundingClientRect().height)];
                })())"),
                                 QWebEngineScript::ApplicationWorld, [this](const QVariant& result) {
                                     const QVariantList values = result.toList();
                                     if (values.size() != 3 || !handlers_.didFinishLoad) return;
                                     handlers_.didFinishLoad(values[0].toString(), values[1].toInt(),
                                                             values[2].toInt());
                                 });
        });

        view_ = new QWebEngineView();
        view_->setPage(page_);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
    }

    ~MegaphoneWebView() override {
        // The page goes before its profile.
        delete view_.data();
        delete page_.data();
    }

    QWidget* widget() const override { return view_; }
    void load(const QUrl& url) override { page_->load(url); }

private:
    XQMegaphoneWebView::Handlers handlers_;
    std::unique_ptr<QWebEngineProfile> profile_;
    QPointer<MegaphonePage> page_;
    QPointer<QWebEngineView> view_;
};

}  // namespace

extern "C" XQMegaphoneWebView* vellorinMakeMegaphoneWebView(const XQMegaphoneWebView::Handlers& handlers) {
    // On Linux the engine reads its pages to screen readers only when asked to (and then only while one listens):
    // without it a reader meets an empty, unnamed document. Read as the engine starts, with the first profile.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    return new MegaphoneWebView(handlers);
}

#include "XQMegaphoneWebView.moc"
