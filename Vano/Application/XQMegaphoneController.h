// The announcement check of the graphical mode's start: asks the maker's feed whether there is news, shows the
// first new announcement as a web page in a window of its own, and runs its finish closure once: when no
// announcement qualifies, when the feed fails or answers too late (3 seconds), or when the page closes.
//
// Lives on the main thread; made and kept by a shared pointer. It keeps itself alive while its request runs
// and while its page is shown, so a page that appears after the 3-second timer still works.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "Vano/Application/XQMegaphoneWindow.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace Platform {
class UserDefaults;
}
namespace TLVSystemServicesInjection {
class SystemWorkspace;
}

class XQMegaphoneController : public std::enable_shared_from_this<XQMegaphoneController> {
public:
    using FinishedBlock = std::function<void()>;
    // Runs the block on the main thread after the delay.
    using After = std::function<void(std::chrono::milliseconds delay, std::function<void()> block)>;

    // A page window for the controller, not shown yet; none, with why in whyNot, when pages cannot be shown.
    using WindowFactory = std::function<XQMegaphoneWindowPtr(XQMegaphoneController& controller, QString* whyNot)>;

    struct Environment {
        WindowFactory makeWindow;
        Platform::UserDefaults* defaults = nullptr;
        TLVSystemServicesInjection::SystemWorkspace* workspace = nullptr;
        After after;
        // The feed's address without its query; empty asks nothing.
        QString feedBaseURL;
    };

    static inline const QString dismissedUUIDsKey = QStringLiteral("MegaphoneDismissedUUIDs");
    // The user default that replaces the build's feed address.
    static inline const QString feedURLKey = QStringLiteral("XQMegaphoneURL");
    // Counts as dismissed besides the stored ones.
    static inline const QString builtInDismissedUUID = QStringLiteral("2e5293ae-5368-4132-84b0-18abdc4629fb");
    static constexpr std::chrono::milliseconds waitLimit{3000};
    // The most of the feed's answer that is read; a longer answer shows nothing.
    static constexpr qint64 maximumFeedSize = 1024 * 1024;

    static std::shared_ptr<XQMegaphoneController> make(Environment environment);
    ~XQMegaphoneController();
    XQMegaphoneController(const XQMegaphoneController&) = delete;
    XQMegaphoneController& operator=(const XQMegaphoneController&) = delete;

    // The feed's address: the user default XQMegaphoneURL when it is stored, else the build's.
    static QString feedBaseURL(const Platform::UserDefaults& defaults);
    // The request's address: the base, "?", then b, v, s, p and o, unencoded. No machine identifier leaves the
    // machine: s is always empty.
    QString feedString() const;

    // Stores the closure and asks the feed.
    void checkForNewAnnouncementThenPerformBlock(FinishedBlock block);
    // Runs the finish closure when it is still set, and clears it: it runs once, whoever calls first.
    void callFinishBlock();
    // Appends the identifier to the dismissed ones, for good.
    void dismissUUID(const QString& uuid);
    // Not dismissed, nor the built-in identifier (exact, case-sensitive comparison).
    bool isUUIDNew(const QString& uuid) const;
    // Reads the feed's answer and shows the first qualifying announcement, or finishes.
    void parseReturnedData(const QByteArray& data);

    // What the page window reports.
    // The page has loaded; its title and its body's size in points (0 when unknown).
    void webViewDidFinishLoad(const QString& title, int width, int height);
    // The page's script bridge, window.megaphone.
    void jsTriggerLog(const QString& message);
    void jsLauchURLString(const QString& text);
    void jsCloseMegaphone(bool dismiss);
    // A script alert: logged, no panel.
    void webViewRunJavaScriptAlertPanelWithMessage(const QString& message);
    // The page asked for something the window refuses (a download, a file, a permission, another address).
    void webViewRefused(const QString& what);
    // The user closed the window without the page's help: the check ends, nothing is dismissed.
    void windowWillClose();

    const QUrl& URL() const { return URL_; }
    const QString& UUID() const { return UUID_; }
    // The page window, while one is shown.
    XQMegaphoneWindow* window() const { return showing_ ? window_.get() : nullptr; }

private:
    explicit XQMegaphoneController(Environment environment);

    void checkForNewAnnouncement();
    void requestFinished(QNetworkReply* reply, bool tooLarge);
    void displayMessageWithURLAndUUID(const QUrl& url, const QString& uuid);
    // Stops listening to the page, closes its window when asked to, and lets it go.
    void endPage(bool closeWindow);

    Environment environment_;
    std::mutex finishedBlockMutex_;
    FinishedBlock finishedBlock_;
    std::atomic<bool> waiting_{false};
    std::shared_ptr<QNetworkAccessManager> session_;
    XQMegaphoneWindowPtr window_;
    bool showing_ = false;
    QUrl URL_;
    QString UUID_;
    // Held while the request runs or the page is shown.
    std::shared_ptr<XQMegaphoneController> keepAlive_;
};
