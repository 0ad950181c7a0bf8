/*
 * Runs the preview of one clip: it opens the clip's movie, hands the player to the window, copies
 * the clip's error and rotation to the window and the window's trims back to the clip, and offers
 * displayed frames, with or without a LUT, to the scope link. make() creates it, showWindow() has
 * to load the window before previewSourceClip() can fill it, and windowWillClose() ends it once. A
 * notification posted when a player starts decides which preview feeds the scope. A generation
 * counter settles which display callback may be installed.
 */
#include "Vano/MainWindow/Core/XQVanoPreviewWindowController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Orbicast Source/XQOrbicastConnection.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Settings/Core/XQVanoLutErrorAlert.h"

namespace {

constexpr auto kLutErrorDelay = std::chrono::milliseconds(100);

QString previewText(const char* text) { return QCoreApplication::translate("XQVanoPreviewWindowController", text); }

// The program's link to the scope server.
class OrbicastConnectionLink final : public XQVanoOrbicastLink {
public:
    void setupConnection() override { connection_.setupConnection(); }
    bool connectionActive() const override { return connection_.connectionActive(); }
    void sendImageDataToClient(const uint8_t* bytes, uint32_t length, const QVariantMap& attributes) override {
        // The cast keeps the value, as sendSampleViaOrbicast() drops longer samples beforehand.
        connection_.sendImageDataToClientOfLengthAttributes(bytes, int32_t(length), attributes);
    }

private:
    XQOrbicastConnection connection_;
};

}  // namespace

// The last reference may be dropped on the display thread (a callback that held the controller while the
// window closed) or on the LUT queue: the controller, a QObject of the main thread with its observations and
// its link, always goes on the main thread.
struct XQVanoPreviewWindowController::Deleter {
    void operator()(XQVanoPreviewWindowController* controller) const {
        // Deletes at once on the controller's own thread, or when no application object is left to
        // take a queued call; otherwise the delete waits for the application's event loop.
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == controller->thread()) {
            delete controller;
            return;
        }
        QMetaObject::invokeMethod(
            application, [controller] { delete controller; }, Qt::QueuedConnection);
    }
};

std::shared_ptr<XQVanoPreviewWindowController> XQVanoPreviewWindowController::make(
    XQVanoPreviewPorts ports, WindowLoader loader, XQVanoOrbicastLinkFactory connections, PlayerMaker players) {
    // Created first and observed afterwards: the callback needs a weak reference, which cannot be
    // had while the constructor runs. Being weak, it does not let the notification center keep the
    // controller alive.
    std::shared_ptr<XQVanoPreviewWindowController> controller(
        new XQVanoPreviewWindowController(std::move(ports), std::move(loader), std::move(connections),
                                          std::move(players)),
        Deleter{});
    // init: every preview hears which one started playing last.
    controller->playerPlayingObservation_ =
        Platform::ScopedObservation(Platform::NotificationCenter::defaultCenter().addObserver(
            playerPlayingNotification, nullptr,
            [weak = std::weak_ptr(controller)](const Platform::Notification& notification) {
                if (const auto self = weak.lock()) self->orbicastResync(notification);
            }));
    return controller;
}

XQVanoPreviewWindowController::XQVanoPreviewWindowController(XQVanoPreviewPorts ports, WindowLoader loader,
                                                             XQVanoOrbicastLinkFactory connections, PlayerMaker players)
    : ports_(std::move(ports)),
      loader_(std::move(loader)),
      connections_(std::move(connections)),
      players_(std::move(players)) {
    if (!ports_.alerts) ports_.alerts = TLVSharedModels::AlertPresenter::make();
    if (!connections_) connections_ = [] { return std::make_shared<OrbicastConnectionLink>(); };
    if (!players_)
        players_ = [](const XQVKMovieReaderPtr& reader) { return std::make_shared<XQVKMoviePlayer>(reader); };
    // The executors get no default above and are used here at once, so the caller has to supply
    // them.
    lutQueue_ = ports_.executors->makeConcurrentQueue(lutQueueLabel);
}

XQVanoPreviewWindowController::~XQVanoPreviewWindowController() {
    // Comes before the window is disposed of, because it takes back the trim callbacks that
    // capture a bare this.
    stopObserving();
    if (player_) player_->finishPlayer();
    // window_ is already null when dispose() runs, so a call back into the controller finds no
    // window.
    if (window_) std::exchange(window_, nullptr)->dispose();
}

void XQVanoPreviewWindowController::setWindowDelegate(XQVanoWindowController* controller) { delegate_ = controller; }

XQVanoWindowController* XQVanoPreviewWindowController::delegate() const { return delegate_; }

void XQVanoPreviewWindowController::showWindow() {
    // Loads the window on the first call only, and not again after a close.
    if (!window_ && loader_ && !closed_) {
        window_ = loader_(*this);
        if (window_) windowDidLoad();
    }
    if (window_) window_->showWindow();
}

void XQVanoPreviewWindowController::windowDidLoad() {
    // The window's close reaches windowWillClose() through the view; nothing else to hook here.
}

void XQVanoPreviewWindowController::closeWindow() {
    if (closed_) return;
    // With a window the close comes back through windowWillClose(); without one that is called
    // directly, so the player still stops and the delegate is still told.
    if (window_)
        window_->performClose();
    else
        windowWillClose();
}

void XQVanoPreviewWindowController::previewSourceClip(const XQVanoSourceClipItemPtr& clip) {
    // One clip per controller: once a clip is set, a further call changes nothing.
    if (!clip || closed_ || sourceClip_) return;
    sourceClip_ = clip;
    if (window_) window_->setWindowTitle(clip->clipName());

    // Connected before the movie is opened, so that an error set further down is heard too.
    clipObservations_.push_back(
        connect(clip.get(), &XQVanoSourceClipItem::errorChanged, this, [this] { observeValueForKeyPath("error"); }));
    // Called once by hand, since the signal tells only of later changes and the clip may already
    // carry an error.
    observeValueForKeyPath(QStringLiteral("error"));

    Platform::ErrorRef reason;
    const XQVKMovieReaderPtr reader = XQVKMovieReader::movieReaderForSourceClip(clip->clipitem(), &reason);
    // The list, the tiles and this window all show it through the clip item's error. An error the clip carries
    // already (the loading's, with its reason) is the same failure and stays.
    if (!reader && clip->clipitem() && !clip->clipitem()->error()) {
        QVariantMap userInfo;
        if (reason && !reason->localizedDescription().isEmpty())
            userInfo.insert(Platform::NSLocalizedFailureReasonErrorKey, reason->localizedDescription());
        clip->clipitem()->setError(Platform::makeError(clipFatalDomain, couldNotOpenMovieCode,
                                                       previewText("Could not open movie file"), userInfo));
    }
    // Called even when the reader is null; the checks below allow for a null player.
    player_ = players_(reader);
    if (window_) window_->setPlayer(player_);
    if (player_) {
        playerObservation_ = connect(player_.get(), &XQVKMoviePlayer::isPlayingChanged, this,
                                     [this] { observeValueForKeyPath(QStringLiteral("isPlaying")); });
    }

    clipObservations_.push_back(connect(clip.get(), &XQVanoSourceClipItem::rotationChanged, this,
                                        [this] { observeValueForKeyPath(QStringLiteral("rotation")); }));
    observeValueForKeyPath(QStringLiteral("rotation"));

    // The plain callback carries the generation of this moment. If setLUTURL() raises it from 4 to
    // 5 before the posted call runs, installDisplayCallback() finds 4 != 5 and does not put the
    // plain callback over the LUT's.
    const quint64 generation = displayGeneration_;
    ports_.executors->postToMain([weak = weak_from_this(), generation] {
        if (const auto self = weak.lock()) self->installDisplayCallback(generation, nullptr);
    });

    // Without a window there are no trims to exchange, but the clip and its player are set, so the
    // change is still announced.
    if (!window_) {
        emit sourceClipChanged();
        return;
    }
    window_->setAllowUserTrimming(true);
    // The clip's trim reaches the view this once; later changes made in the main window do not.
    if (clip->trimEnabled()) {
        window_->setInPointTime(float(CMTimeGetSeconds(clip->trimStart())));
        window_->setOutPointTime(float(CMTimeGetSeconds(clip->trimEnd())));
    }
    // Hooked up after the in and out points are set, so that setting them does not write values
    // that went through float seconds back to the clip.
    window_->observeTrims([this] { observeValueForKeyPath(QStringLiteral("trimStart")); },
                          [this] { observeValueForKeyPath(QStringLiteral("trimEnd")); });
    emit sourceClipChanged();
}

void XQVanoPreviewWindowController::observeValueForKeyPath(const QString& keyPath) {
    // The observed changes all end here. Each branch reads the current value instead of getting it
    // from the signal, which is why a call by hand is enough to bring the window up to date.
    if (!sourceClip_ || closed_) return;
    if (keyPath == QLatin1String("rotation")) {
        // A clip without a rotation is shown at 0.
        if (window_) window_->setRotation(float(sourceClip_->rotation().value_or(0)));
    }
    if (keyPath == QLatin1String("error")) {
        if (window_) window_->setError(sourceClip_->error());
    }
    if (keyPath == QLatin1String("isPlaying")) {
        // Only a start is posted. Pausing posts nothing, so the scope stays with the preview that
        // started last.
        if (player_ && player_->isPlaying())
            Platform::NotificationCenter::defaultCenter().post(playerPlayingNotification, this);
    }
    if (keyPath == QLatin1String("trimStart")) {
        if (window_) sourceClip_->setTrimStart(window_->trimStart());
    }
    if (keyPath == QLatin1String("trimEnd")) {
        if (window_) sourceClip_->setTrimEnd(window_->trimEnd());
    }
}

void XQVanoPreviewWindowController::orbicastResync(const Platform::Notification& notification) {
    // Each observing preview runs this for the same post and compares the sender with itself. When
    // B starts while A feeds the scope, A stores false and B stores true. The flag is atomic
    // because the display callback reads it.
    activateOrbicast_.store(notification.object == this);
}

QVariantMap XQVanoPreviewWindowController::orbicastAttributes(const XQVKVideoDescription& description) {
    const QSizeF size = description.encodedSize();
    // Truncated, as the scope takes whole pixels; a size that is not a pixel count gives 0.
    const auto whole = [](double value) { return value >= 0 && value < 4294967296.0 ? uint(value) : 0u; };
    // 1919.9 gives 1919, while -1 and NaN give 0. The bounds matter, as converting a double
    // outside the range of uint is undefined.
    return {{QStringLiteral("width"), whole(size.width())},
            {QStringLiteral("height"), whole(size.height())},
            {QStringLiteral("rowbytes"), description.rowBytes()},
            {QStringLiteral("isFlipped"), false},
            {QStringLiteral("codecType"), uint(description.codec())},
            {QStringLiteral("colorSpace"),
             description.colorMatrix() == 6 ? QStringLiteral("ccir601") : QStringLiteral("rec709")}};
}

XQVanoOrbicastLinkPtr XQVanoPreviewWindowController::orbicastConnection() const {
    std::lock_guard lock(connectionMutex_);
    return orbicastConnection_;
}

void XQVanoPreviewWindowController::sendSampleViaOrbicast(const XQVKSampleDataPtr& sample,
                                                          const XQVKVideoDescriptionPtr& description) {
    // Tested first, so a preview that does not feed the scope neither takes the lock nor creates a
    // link.
    if (!activateOrbicast_.load()) return;
    XQVanoOrbicastLinkPtr connection;
    {
        // The link is made for the first frame to be sent, under the lock so that two threads
        // cannot make two. If the factory gives null, the next frame asks it again.
        std::lock_guard lock(connectionMutex_);
        if (!orbicastConnection_) {
            orbicastConnection_ = connections_();
            if (orbicastConnection_) orbicastConnection_->setupConnection();
        }
        // Copied out so that the sending below runs without the lock and orbicastConnection() need
        // not wait for it.
        connection = orbicastConnection_;
    }
    // Until the scope server answers the frame is dropped; the bytes are not touched.
    if (!connection || !connection->connectionActive() || !sample || !description) return;
    // The sample's bytes cannot change: holding the sample for the call is what keeps them.
    const XQVKSampleDataPtr held = sample;
    const int64_t length = held->getSampleLength();
    // The length ends up in a signed 32-bit number: 2147483647 bytes still pass, one more drops
    // the frame.
    if (length < 0 || length > int64_t(INT32_MAX)) return;
    connection->sendImageDataToClient(held->getSamplePtr(), uint32_t(length), orbicastAttributes(*description));
}

void XQVanoPreviewWindowController::flagClip() {
    if (sourceClip_) sourceClip_->setFlagged(!sourceClip_->flagged());
}

void XQVanoPreviewWindowController::enableLUT() {
    if (closed_ || !ports_.filePicker) return;
    XQVanoFilePicker::Options options;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.allowedFileTypes = XQVKLutParser::supportedFormats();
    // The controller may be gone by the time the answer comes, so it is held weakly. An empty
    // choice leaves the present callback in place.
    ports_.filePicker->chooseURLs(options, [weak = weak_from_this()](const QList<QUrl>& urls) {
        const auto self = weak.lock();
        if (self && !urls.isEmpty()) self->setLUTURL(urls.first());
    });
}

void XQVanoPreviewWindowController::setLUTURL(const QUrl& url) {
    if (closed_ || !window_ || !window_->hasPlayerView()) return;
    // Raised before the parsing starts, as the queue is concurrent and a later choice may finish
    // first. If file A gets 5 and file B gets 6, A's result is refused whenever it arrives.
    const quint64 generation = ++displayGeneration_;
    // The strong reference keeps the controller alive while the file is parsed; the step back to
    // the main thread holds it weakly, so a waiting installation does not prolong its life.
    lutQueue_->async([self = shared_from_this(), url, generation] {
        const XQVKDisplayLUTPtr lut = XQVKDisplayLUT::make(self->openLUTurl(url));
        // A window closed meanwhile installs nothing: the check is made where the choice is installed.
        self->ports_.executors->postToMain([weak = std::weak_ptr(self), generation, lut] {
            if (const auto controller = weak.lock()) controller->installDisplayCallback(generation, lut);
        });
    });
}

XQVKLutPtr XQVanoPreviewWindowController::openLUTurl(const QUrl& url) {
    // An empty URL gives null without a log entry or an alert; other failures bring both.
    if (url.isEmpty()) return nullptr;
    Platform::ErrorRef error;
    XQVKLutPtr lut;
    // If no parser takes the suffix, error stays empty and the log entry below uses its fallback
    // text.
    if (const auto parser = XQVKLutParser::lutParserOfType(QFileInfo(url.path()).suffix()))
        lut = parser->parseLutAtURL(url, &error);
    if (lut) return lut;
    PLXLogWarning("The LUT %s cannot be used: %s", qPrintable(url.toDisplayString()),
                  error ? qPrintable(error->localizedDescription()) : "no parser reads its kind");
    ports_.executors->postToMain([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || self->closed_) return;
        // The timer needs an owner while it waits, and its callback needs the owner's address to
        // cancel it. alertTimers_ must therefore be a container that does not move its elements
        // when another is added.
        std::unique_ptr<XQVanoTimer>* slot = &self->alertTimers_.emplace_back();
        *slot = self->ports_.clock->scheduleRepeating(kLutErrorDelay, [weak, slot] {
            // The clock's timer repeats, so the first tick cancels it and each failure brings one
            // alert.
            const auto controller = weak.lock();
            if (!controller) return;
            (*slot)->cancel();
            if (controller->closed_) return;
            Platform::UserDefaults& defaults =
                controller->ports_.defaults ? *controller->ports_.defaults : Platform::UserDefaults::standard();
            controller->ports_.alerts->setDetails(XQVanoLutErrorAlert::details(defaults));
        });
    });
    return nullptr;
}

void XQVanoPreviewWindowController::installDisplayCallback(quint64 generation, const XQVKDisplayLUTPtr& lut) {
    // Both the plain callback and the LUT ones are installed through here. After a close, without
    // a window or with an outdated generation the present callback stays.
    if (closed_ || !window_ || generation != displayGeneration_) return;
    // The controller holds the window and the window holds the callback, so a strong reference
    // here would keep the controller alive through its own window.
    const std::weak_ptr<XQVanoPreviewWindowController> weak = weak_from_this();
    if (!lut) {
        window_->setDisplayCallback([weak](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
            if (const auto self = weak.lock()) self->sendSampleViaOrbicast(sample, description);
        });
        return;
    }
    // The callback owns the LUT and can go on processing frames without the controller, which it
    // needs only for the scope and for logging a failure once.
    window_->setDisplayCallback([weak, lut](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
        Platform::ErrorRef error;
        XQVKMoviePlayer::Frame processed = lut->runOneFrame(sample, description, &error);
        const auto self = weak.lock();
        if (processed.sample) {
            // Written back through the reference parameters, so the display and the scope both get
            // the processed picture.
            sample = std::move(processed.sample);
            description = std::move(processed.description);
        } else if (self && !self->lutFailureLogged_.exchange(true)) {
            // Shown and sent as it is; said once, as every later picture of the window would fail alike.
            PLXLogWarning("A picture is shown without its LUT: %s",
                          error ? qPrintable(error->localizedDescription()) : "the LUT could not be applied");
        }
        if (self) self->sendSampleViaOrbicast(sample, description);
    });
}

Platform::UndoManager* XQVanoPreviewWindowController::windowWillReturnUndoManager() const {
    // The preview has no undo manager of its own: it gives out the delegate's, or null without a
    // delegate.
    return delegate_ ? &delegate_->undoManager() : nullptr;
}

void XQVanoPreviewWindowController::stopObserving() {
    // Runs at the close and again in the destructor, so each step has to bear repeating:
    // disconnecting a dead connection does nothing, and the list is empty the second time.
    disconnect(playerObservation_);
    playerPlayingObservation_.reset();
    for (const QMetaObject::Connection& connection : clipObservations_) disconnect(connection);
    clipObservations_.clear();
    if (window_) window_->observeTrims({}, {});
}

void XQVanoPreviewWindowController::windowWillClose() {
    if (closed_) return;
    // Set before the steps below, so that whatever they call back, and work still waiting for the
    // main thread, finds the controller closed.
    closed_ = true;
    // The delegate lets the controller go; it finishes this call first.
    const auto self = shared_from_this();
    // Cut before pause(), whose change of isPlaying no longer needs an answer.
    disconnect(playerObservation_);
    if (player_) {
        player_->pause();
        player_->finishPlayer();
    }
    stopObserving();
    // A closed window feeds nobody, whichever window plays next.
    activateOrbicast_.store(false);
    alertTimers_.clear();
    // Told last, when the player and the observations are already down.
    if (delegate_) delegate_->windowControllerWillClose(this);
}
