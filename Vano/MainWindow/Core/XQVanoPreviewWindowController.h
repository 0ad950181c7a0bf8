// The preview window's rules: one clip of a main window's list played with the kit's player, its trims set in the
// player view, its flag toggled, its pictures seen through a LUT, and the frames of the window that played last
// handed to the Orbicast scope server. The window's widgets implement XQVanoPreviewWindowView; tests give a fake.
// Set-up, observers and "playerPlaying" run on the main thread; the display callbacks on the player's display
// thread, which reaches the controller only through a weak reference (the controller is always deleted on the
// main thread, whichever thread lets it go last).
#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKPlayer/XQVKDisplayLUT.h"
#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Platform/NotificationCenter.h"
#include "Vano/MainWindow/Core/XQVanoWindowCompanions.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"

namespace Platform {
class UndoManager;
class UserDefaults;
}  // namespace Platform
class XQVanoWindowController;

// The preview window as its controller drives it: the kit's player view in it and the window around it. Main
// thread only, but for the display callback, which the player view hands to its player.
class XQVanoPreviewWindowView {
public:
    virtual ~XQVanoPreviewWindowView() = default;

    // Whether the window holds a player view; without one the player-view calls below do nothing.
    virtual bool hasPlayerView() const = 0;
    virtual void setPlayer(const XQVKMoviePlayerPtr& player) = 0;
    virtual void setRotation(float degrees) = 0;
    virtual void setError(const Platform::ErrorRef& error) = 0;
    virtual void setAllowUserTrimming(bool allow) = 0;
    // The play head's in and out points, in seconds.
    virtual void setInPointTime(float seconds) = 0;
    virtual void setOutPointTime(float seconds) = 0;
    // The points the user set with the handles; invalid until the user has moved that handle.
    virtual CMTime trimStart() const = 0;
    virtual CMTime trimEnd() const = 0;
    // Called when the user moved a handle; empty functions stop the observation.
    virtual void observeTrims(std::function<void()> trimStartChanged, std::function<void()> trimEndChanged) = 0;
    virtual void setDisplayCallback(XQVKMoviePlayer::DisplayCallback callback) = 0;

    virtual void setWindowTitle(const QString& title) = 0;
    virtual void showWindow() = 0;
    // Closes the window as the user does: the controller then hears windowWillClose().
    virtual void performClose() = 0;
    // The controller is going: the window leaves the screen and goes once the call it is in has returned.
    virtual void dispose() = 0;
};

// What a preview hands its frames to: the Orbicast link (XQOrbicastConnection) in the program, a fake in tests.
// setupConnection() comes once, from the thread of the first frame the window would send; the rest from the
// display thread.
class XQVanoOrbicastLink {
public:
    virtual ~XQVanoOrbicastLink() = default;
    // Starts the handshake with the scope server and returns at once; without a server the link stays inactive.
    virtual void setupConnection() = 0;
    virtual bool connectionActive() const = 0;
    // The bytes stay valid for the call only.
    virtual void sendImageDataToClient(const uint8_t* bytes, uint32_t length, const QVariantMap& attributes) = 0;
};

using XQVanoOrbicastLinkPtr = std::shared_ptr<XQVanoOrbicastLink>;
// Makes the link of one window, when it first has a frame to send.
using XQVanoOrbicastLinkFactory = std::function<XQVanoOrbicastLinkPtr()>;

// Where the preview shows alerts, asks for files and waits.
struct XQVanoPreviewPorts {
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts;
    std::shared_ptr<XQVanoFilePicker> filePicker;
    std::shared_ptr<XQVanoClock> clock;
    std::shared_ptr<XQVanoExecutors> executors;
    // The support address of the LUT error; the standard defaults when null. Not owned.
    Platform::UserDefaults* defaults = nullptr;
};

class XQVanoPreviewWindowController : public XQVanoClipWindowController,
                                      public std::enable_shared_from_this<XQVanoPreviewWindowController> {
    Q_OBJECT

public:
    static inline const QString windowNibName = QStringLiteral("XQVanoPreviewWindow");
    // Posted on the default centre, with the controller whose player started playing as its object.
    static inline const QString playerPlayingNotification = QStringLiteral("playerPlaying");
    // What a clip without a reader gets as its error.
    static inline const QString clipFatalDomain = QStringLiteral("XQVanoClipFatal");
    static constexpr qint64 couldNotOpenMovieCode = -11;
    // Where LUT files are parsed (a concurrent queue).
    static inline const QString lutQueueLabel = QStringLiteral("com.vellorin.preview.lut");

    // Builds the window when it is first shown; the view stays the window's, which goes when the controller
    // goes (XQVanoPreviewWindowView::dispose).
    using WindowLoader = std::function<XQVanoPreviewWindowView*(XQVanoPreviewWindowController& controller)>;
    // Makes the player over the clip's reader (none: a player that never plays).
    using PlayerMaker = std::function<XQVKMoviePlayerPtr(const XQVKMovieReaderPtr& reader)>;

    // The controller and the observation of "playerPlaying". The links default to the program's Orbicast link, the
    // player to the kit's with the system's clock and sound.
    static std::shared_ptr<XQVanoPreviewWindowController> make(XQVanoPreviewPorts ports, WindowLoader loader,
                                                               XQVanoOrbicastLinkFactory connections = {},
                                                               PlayerMaker players = {});
    ~XQVanoPreviewWindowController() override;

    // XQVanoClipWindowController
    Kind kind() const override { return Kind::preview; }
    void setWindowDelegate(XQVanoWindowController* controller) override;
    void showWindow() override;
    void openSourceClip(const XQVanoSourceClipItemPtr& clip) override { previewSourceClip(clip); }
    XQVanoSourceClipItemPtr shownClip() const override { return sourceClip_; }
    void closeWindow() override;

    // Sets the preview up for the clip: title, reader (or the clip's error), player, observations, the plain
    // display callback (queued on the main queue), trimming and the clip's trim once.
    void previewSourceClip(const XQVanoSourceClipItemPtr& clip);
    XQVanoSourceClipItemPtr sourceClip() const { return sourceClip_; }
    XQVKMoviePlayerPtr player() const { return player_; }
    XQVanoWindowController* delegate() const;

    // Keeps clip, player and view in step for one key path: "rotation" and "error" (clip to view), "isPlaying"
    // (a player that starts playing posts "playerPlaying"), "trimStart" and "trimEnd" (view to clip).
    void observeValueForKeyPath(const QString& keyPath);
    // Whether this window feeds Orbicast: the one whose player started playing last. From any thread.
    bool activateOrbicast() const { return activateOrbicast_.load(); }
    void orbicastResync(const Platform::Notification& notification);
    // Hands one shown frame to Orbicast when this window feeds it and the link is active; the first frame it
    // would send makes the link. From the display thread (or any one thread at a time).
    void sendSampleViaOrbicast(const XQVKSampleDataPtr& sample, const XQVKVideoDescriptionPtr& description);
    // The frame attributes Orbicast gets with the picture's bytes.
    static QVariantMap orbicastAttributes(const XQVKVideoDescription& description);
    // The link, once the first frame made it; from any thread.
    XQVanoOrbicastLinkPtr orbicastConnection() const;

    // The flag button: the clip's flag turned over, with no undo step.
    void flagClip();
    // The LUT button: one LUT file of a supported kind from the file picker goes to setLUTURL.
    void enableLUT();
    // Parses the LUT on the LUT queue and shows the pictures through it, or plainly when there is none or it
    // could not be read; of several choices the last one made is shown. Nothing without a player view.
    void setLUTURL(const QUrl& url);
    // The LUT of the file, by the parser of its extension; none for none. A file no parser reads brings up the
    // LUT error alert 0.1 seconds later on the main thread (unless the window has closed) and gives none. From
    // any thread.
    XQVKLutPtr openLUTurl(const QUrl& url);

    // The undo manager of the window: the main window's, shared with it; null without a delegate.
    Platform::UndoManager* windowWillReturnUndoManager() const;
    // Tears the preview down: observations, the player paused and finished, the delegate told.
    void windowWillClose();
    bool isClosed() const { return closed_; }

signals:
    // previewSourceClip: the window's controls bind to the clip (its flag).
    void sourceClipChanged();

private:
    struct Deleter;
    XQVanoPreviewWindowController(XQVanoPreviewPorts ports, WindowLoader loader, XQVanoOrbicastLinkFactory connections,
                                  PlayerMaker players);
    void windowDidLoad();
    // Installs the plain display callback, or the one through the LUT, unless a later choice was made since the
    // generation or the window has closed. Main thread.
    void installDisplayCallback(quint64 generation, const XQVKDisplayLUTPtr& lut);
    void stopObserving();

    XQVanoPreviewPorts ports_;
    WindowLoader loader_;
    XQVanoOrbicastLinkFactory connections_;
    PlayerMaker players_;
    std::shared_ptr<XQVanoExecutor> lutQueue_;

    XQVanoSourceClipItemPtr sourceClip_;
    XQVanoPreviewWindowView* window_ = nullptr;
    XQVKMoviePlayerPtr player_;
    QPointer<XQVanoWindowController> delegate_;
    std::atomic<bool> activateOrbicast_{false};
    mutable std::mutex connectionMutex_;
    XQVanoOrbicastLinkPtr orbicastConnection_;
    // A LUT failure is said once per window.
    std::atomic<bool> lutFailureLogged_{false};
    // Counts the display choices (set-up, each LUT choice): only the latest one's callback is installed.
    quint64 displayGeneration_ = 0;
    bool closed_ = false;

    Platform::ScopedObservation playerPlayingObservation_;
    std::vector<QMetaObject::Connection> clipObservations_;
    QMetaObject::Connection playerObservation_;
    std::list<std::unique_ptr<XQVanoTimer>> alertTimers_;
};

using XQVanoPreviewWindowControllerPtr = std::shared_ptr<XQVanoPreviewWindowController>;
