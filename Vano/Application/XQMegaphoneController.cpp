/*
 * Fetches a JSON list of announcements and opens the first one that passes its tests in a page
 * window. A check goes from checkForNewAnnouncement through the network reply to requestFinished
 * and parseReturnedData, then over the main queue to displayMessageWithURLAndUUID. Each path ends
 * in callFinishBlock, which empties the stored closure, so a timer, a failure and a closing page
 * can all call it. Two flags steer this: waiting_ tells the timer that the request is still open,
 * and showing_ makes the page's later reports count for nothing. keepAlive_ holds the controller
 * first for the request and then for the page.
 */
#include "Vano/Application/XQMegaphoneController.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/Dispatch.h"
#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

namespace {

// The feed and the page are reached over the web only: another scheme could name a local file or a program.
bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // The host is tested apart from validity, since an address such as "https:/news" parses but
    // names no host.
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

}  // namespace

std::shared_ptr<XQMegaphoneController> XQMegaphoneController::make(Environment environment) {
    return std::shared_ptr<XQMegaphoneController>(new XQMegaphoneController(std::move(environment)));
}

XQMegaphoneController::XQMegaphoneController(Environment environment) : environment_(std::move(environment)) {
    // Defaults and timer are filled in here because later code uses them without a test. The
    // window factory and the workspace may stay unset and are tested where they are used.
    if (!environment_.defaults) environment_.defaults = &Platform::UserDefaults::standard();
    if (!environment_.after) {
        environment_.after = [](std::chrono::milliseconds delay, std::function<void()> block) {
            Platform::DispatchQueue::main()->after(delay, std::move(block));
        };
    }
}

XQMegaphoneController::~XQMegaphoneController() = default;

QString XQMegaphoneController::feedBaseURL(const Platform::UserDefaults& defaults) {
    // A stored value wins even when it is empty, and an empty base makes the check end without a
    // request.
    if (defaults.hasStoredValue(feedURLKey)) return defaults.stringForKey(feedURLKey);
    return QStringLiteral(VELLORIN_ANNOUNCEMENT_FEED_URL);
}

QString XQMegaphoneController::feedString() const {
    const QVersionNumber qt = QLibraryInfo::version();
    const QString fields[][2] = {
        {QStringLiteral("b"), QStringLiteral(VELLORIN_BUNDLE_IDENTIFIER)},
        {QStringLiteral("v"), QStringLiteral(VELLORIN_BUILD_NUMBER)},
        {QStringLiteral("s"), QString()},
        {QStringLiteral("p"), QStringLiteral("Intel")},
        {QStringLiteral("o"), QStringLiteral("%1.%2").arg(qt.majorVersion()).arg(qt.minorVersion())},
    };
    QStringList pairs;
    for (const auto& [name, value] : fields) pairs << name + u'=' + value;
    // The base must come without a query of its own, as "?" is added regardless. The values are
    // joined as they stand, so they must need no escaping.
    return environment_.feedBaseURL + u'?' + pairs.join(u'&');
}

void XQMegaphoneController::checkForNewAnnouncementThenPerformBlock(FinishedBlock block) {
    {
        std::lock_guard lock(finishedBlockMutex_);
        // The closure is stored before the check begins, because a missing or unsuitable address
        // finishes the check before this call returns. A closure still waiting here is replaced
        // without being run.
        finishedBlock_ = std::move(block);
    }
    checkForNewAnnouncement();
}

void XQMegaphoneController::callFinishBlock() {
    FinishedBlock block;
    {
        std::lock_guard lock(finishedBlockMutex_);
        // The closure is taken out under the lock but run after its release. If it started another
        // check while the lock was held, storing the new closure would deadlock.
        block = std::exchange(finishedBlock_, nullptr);
    }
    if (block) block();
}

void XQMegaphoneController::checkForNewAnnouncement() {
    if (environment_.feedBaseURL.isEmpty()) {
        PLXLogInfo("The announcement feed has no address; nothing is asked.");
        callFinishBlock();
        return;
    }
    const QUrl url(feedString());
    if (!isWebAddress(url)) {
        PLXLogWarning("The announcement feed's address %s is not an http or https address; nothing is asked.",
                      qPrintable(environment_.feedBaseURL));
        callFinishBlock();
        return;
    }

    waiting_ = true;
    // The timer ends the wait, not the request: a late answer is still read and may show its page.
    // An answer after 1 second clears waiting_, so the timer at 3 seconds does nothing and cannot
    // run the closure while the page is open. The weak pointer keeps the timer from prolonging the
    // controller's life.
    environment_.after(waitLimit, [weak = weak_from_this()] {
        const std::shared_ptr<XQMegaphoneController> self = weak.lock();
        if (self && self->waiting_) self->callFinishBlock();
    });

    // A session of its own that keeps nothing: no cookies, no cache, no credentials.
    session_ = std::make_shared<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = session_->get(request);
    // The reply's finished handler uses a plain this, so the controller must hold itself until
    // requestFinished lets go.
    keepAlive_ = shared_from_this();

    // The answer is read as it comes, so that an endless one stops at the limit.
    const auto body = std::make_shared<QByteArray>();
    const auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
        if (*tooLarge) return;
        // Reads up to one byte past the limit, to tell an answer of exactly 1048576 bytes from a
        // longer one. With 1048000 bytes gathered, at most 577 more are taken, and a total of
        // 1048577 counts as too large.
        body->append(reply->read(maximumFeedSize + 1 - body->size()));
        if (body->size() > maximumFeedSize) {
            *tooLarge = true;
            // The flag is set before this call because abort() emits finished, whose handler must
            // already see it.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, body, tooLarge] {
        // Collects what arrived after the last readyRead, under the same limit.
        if (!*tooLarge) body->append(reply->read(maximumFeedSize + 1 - body->size()));
        reply->setProperty("body", *body);
        requestFinished(reply, *tooLarge || body->size() > maximumFeedSize);
    });
}

// Gives up the request's hold on the controller and then sorts the outcome; just a 200 answer goes
// on to the parser. keepAlive_ is empty afterwards, free for the page to set again.
void XQMegaphoneController::requestFinished(QNetworkReply* reply, bool tooLarge) {
    // The session and the reply go once the reply's signal has returned.
    Platform::DispatchQueue::main()->async([keep = std::move(keepAlive_), session = std::move(session_)] {});
    reply->deleteLater();
    waiting_ = false;
    const QByteArray body = reply->property("body").toByteArray();
    // Tested before the reply's error, since an aborted reply also reports one and would be logged
    // as a network failure.
    if (tooLarge) {
        PLXLogInfo("The announcement feed answered with more than %lld bytes; it is not read.",
                   static_cast<long long>(maximumFeedSize));
        callFinishBlock();
    } else if (reply->error() != QNetworkReply::NoError) {
        PLXLogInfo("%s", qPrintable(reply->errorString()));
        callFinishBlock();
    } else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        parseReturnedData(body);
    } else {
        callFinishBlock();
    }
}

// Either finishes the check or queues one page. An entry that fails a test is skipped and the next
// one is tried, so a malformed entry does not hide a good one behind it.
void XQMegaphoneController::parseReturnedData(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        PLXLogInfo("%s", qPrintable(error.errorString()));
        callFinishBlock();
        return;
    }
    if (!document.isArray() || document.array().isEmpty()) {
        callFinishBlock();
        return;
    }
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject()) continue;
        const QJsonObject announcement = element.toObject();
        const QJsonValue uuid = announcement.value(QStringLiteral("UUID"));
        const QJsonValue minimumCount = announcement.value(QStringLiteral("minCnt"));
        const QJsonValue url = announcement.value(QStringLiteral("URL"));
        if (!uuid.isString() || !isUUIDNew(uuid.toString())) continue;
        // The count must be a number below zero: -1 passes, while 0, a missing value or the text
        // "-1" skips the entry.
        if (!minimumCount.isDouble() || !(minimumCount.toDouble() < 0)) continue;
        if (!url.isString()) continue;
        const QUrl page(url.toString(), QUrl::StrictMode);
        if (!isWebAddress(page)) {
            PLXLogInfo("The announcement %s is not shown: its page %s is not an http or https address.",
                       qPrintable(uuid.toString()), qPrintable(url.toString()));
            continue;
        }
        // The finish closure runs when the page closes.
        Platform::DispatchQueue::main()->async([self = shared_from_this(), page, uuid = uuid.toString()] {
            self->displayMessageWithURLAndUUID(page, uuid);
        });
        // Returns without finishing: the closure is now left to the page's closing, or to the
        // display step if no window can be had.
        return;
    }
    callFinishBlock();
}

bool XQMegaphoneController::isUUIDNew(const QString& uuid) const {
    if (uuid == builtInDismissedUUID) return false;
    for (const QVariant& dismissed : environment_.defaults->arrayForKey(dismissedUUIDsKey))
        if (dismissed.toString() == uuid) return false;
    return true;
}

void XQMegaphoneController::dismissUUID(const QString& uuid) {
    // The list is stored as one value, so it is read, extended and written back whole.
    QVariantList dismissed = environment_.defaults->arrayForKey(dismissedUUIDsKey);
    dismissed << uuid;
    environment_.defaults->setObject(dismissed, dismissedUUIDsKey);
    environment_.defaults->synchronize();
}

void XQMegaphoneController::displayMessageWithURLAndUUID(const QUrl& url, const QString& uuid) {
    QString whyNot;
    if (!window_ && environment_.makeWindow) window_ = environment_.makeWindow(*this, &whyNot);
    // A page that cannot be shown ends the check as no announcement does: it stays unseen (shown at a later start),
    // and the start goes on. One line says why.
    if (!window_) {
        PLXLogError("The announcement %s is not shown: %s.", qPrintable(uuid),
                    qPrintable(whyNot.isEmpty() ? QStringLiteral("there is no window for it") : whyNot));
        callFinishBlock();
        return;
    }
    keepAlive_ = shared_from_this();
    window_->showWindow();
    // Set together with the identifier and address before loading starts, so that the page's first
    // reports are accepted and find both in place.
    showing_ = true;
    UUID_ = uuid;
    URL_ = url;
    window_->loadURL(url);
}

void XQMegaphoneController::webViewDidFinishLoad(const QString& title, int width, int height) {
    if (!showing_) return;
    window_->setTitle(title);
    // Both sizes must be known: a report of 600 by 0 leaves the window as it is.
    if (width > 0 && height > 0) window_->setContentSize(QSize(width, height));
}

void XQMegaphoneController::jsTriggerLog(const QString& message) {
    if (showing_) PLXLogInfo("Megaphone: %s", qPrintable(message));
}

void XQMegaphoneController::jsLauchURLString(const QString& text) {
    if (!showing_) return;
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url)) {
        PLXLogWarning("Megaphone: the page asked to open %s, which is not an http or https address; it is not opened.",
                      qPrintable(text));
        return;
    }
    // An address nothing can open (no browser set up, no xdg-open) is told to the user, over the page.
    if (environment_.workspace && environment_.workspace->open(url)) return;
    PLXLogWarning("Megaphone: there is no browser to open %s in.", qPrintable(url.toString()));
    if (window_)
        window_->showAlert(TLVSharedModels::AlertDetails(
            QCoreApplication::translate("XQMegaphoneController", "The page could not be opened"),
            QCoreApplication::translate("XQMegaphoneController",
                                        "Vellorin could not open %1: no web browser is set up on this computer "
                                        "(addresses are opened with xdg-open).")
                .arg(url.toDisplayString()),
            {TLVSharedModels::ButtonAction(
                QCoreApplication::translate("XQMegaphoneController", "OK"), [] {}, std::nullopt)},
            std::nullopt));
}

void XQMegaphoneController::jsCloseMegaphone(bool dismiss) {
    if (!showing_) return;
    // endPage gives away the controller's hold on itself and the closure may drop the owner's, so
    // this local keeps the object alive to the end of the call.
    const std::shared_ptr<XQMegaphoneController> keep = shared_from_this();
    // Copied first because endPage clears UUID_, which the dismissal below still needs.
    const QString uuid = UUID_;
    endPage(true);
    if (dismiss) dismissUUID(uuid);
    callFinishBlock();
}

void XQMegaphoneController::windowWillClose() {
    if (!showing_) return;
    const std::shared_ptr<XQMegaphoneController> keep = shared_from_this();
    // The window is already closing, so it is not told to close again. The identifier is not
    // stored, which lets the announcement appear at a later start.
    endPage(false);
    callFinishBlock();
}

void XQMegaphoneController::webViewRunJavaScriptAlertPanelWithMessage(const QString& message) {
    PLXLogInfo("%s received %s with '%s'", "XQMegaphoneController",
               "webView:runJavaScriptAlertPanelWithMessage:", qPrintable(message));
}

void XQMegaphoneController::webViewRefused(const QString& what) {
    PLXLogWarning("Megaphone: the page's request was refused: %s", qPrintable(what));
}

void XQMegaphoneController::endPage(bool closeWindow) {
    // Cleared before the window is closed: should closing report back through windowWillClose,
    // that call returns at its test instead of ending the page twice.
    showing_ = false;
    UUID_.clear();
    URL_.clear();
    if (closeWindow) window_->close();
    // The window reported from inside its own code: it goes once that has returned.
    Platform::DispatchQueue::main()->async([window = std::move(window_), keep = std::move(keepAlive_)] {});
}
