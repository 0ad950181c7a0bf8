// The preview window's rules with a fake window and fake Orbicast links, opened by the main window's controller
// over real fixture clips and the kit's player on a clock that stands still: the frame attributes; rotation,
// error, trims and flag kept in step with the clip; which window feeds Orbicast; LUT choices, bad LUT files,
// late and crossing parses, and pictures the LUT cannot process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "FakePorts.h"
#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"
#include "Frameworks/XQVKPlayer/XQVKPlayerClock.h"
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Orbicast Source/XQOrbicastWire.h"
#include "Platform/UserDefaults.h"
#include "Vano/MainWindow/Core/XQVanoPreviewWindowController.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/Settings/Core/XQVanoLutErrorAlert.h"
#include "tests/Orbicast Source/FakeScopeProcess.h"
#include "tests/support/CubeLuts.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestSupport.h"

namespace PreviewWindowTests {

// A clock the tests never advance: players show their first picture and stand there.
class StillClock final : public XQVKPlayerClock {
public:
    int64_t nanoseconds() const override { return 0; }
};

// Stands in for the connection to the scopes. It counts setups and keeps a record of each picture
// handed over, so a test can tell a link that was made from one that was fed. The two atomics are
// read without the lock; the vector needs it.
class FakeLink final : public XQVanoOrbicastLink {
public:
    explicit FakeLink(bool active) : active(active) {}
    void setupConnection() override { ++setups; }
    bool connectionActive() const override { return active.load(); }
    void sendImageDataToClient(const uint8_t* bytes, uint32_t length, const QVariantMap& attributes) override {
        // The bytes are copied into a QByteArray, so the record stays valid after the caller's
        // buffer is gone.
        std::lock_guard lock(mutex);
        sent.push_back({QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length)), attributes});
    }
    size_t sentCount() {
        // The mutex is not recursive: don't call this while holding it. Code that needs the
        // recorded pictures themselves, like sentColor in the LUT test, takes the lock itself and
        // reads the vector directly.
        std::lock_guard lock(mutex);
        return sent.size();
    }

    std::atomic<bool> active;
    std::atomic<int> setups{0};
    std::mutex mutex;
    std::vector<std::pair<QByteArray, QVariantMap>> sent;
};

// The window as the controller sees it: what it was told, and the user's handles.
class FakeView final : public XQVanoPreviewWindowView {
public:
    explicit FakeView(XQVanoPreviewWindowController& controller) : controller(controller) {}

    bool hasPlayerView() const override { return withPlayerView; }
    void setPlayer(const XQVKMoviePlayerPtr& value) override { player = value; }
    // Values are appended, not overwritten, so a test can see a repeated or late call as well as
    // the last value. The trim points are kept the same way.
    void setRotation(float degrees) override { rotations.push_back(degrees); }
    void setError(const Platform::ErrorRef& value) override { error = value; }
    void setAllowUserTrimming(bool allow) override { trimming = allow; }
    void setInPointTime(float seconds) override { inPoints.push_back(seconds); }
    void setOutPointTime(float seconds) override { outPoints.push_back(seconds); }
    CMTime trimStart() const override { return start; }
    CMTime trimEnd() const override { return end; }
    void observeTrims(std::function<void()> startChanged, std::function<void()> endChanged) override {
        onStart = std::move(startChanged);
        onEnd = std::move(endChanged);
    }
    void setDisplayCallback(XQVKMoviePlayer::DisplayCallback value) override {
        callback = std::move(value);
        // The count shows that something was installed even if the new callback behaves like the
        // old one. Tests use it to see that the plain callback waits for the main thread and that
        // a parse ending late installs nothing.
        ++callbacksInstalled;
    }
    void setWindowTitle(const QString& value) override { title = value; }
    void showWindow() override { shown = true; }
    void performClose() override {
        // The flag is set before the controller is told, so a performClose that comes back out of
        // windowWillClose returns at once and the controller hears of the close a single time.
        if (closed) return;
        closed = true;
        controller.windowWillClose();
    }
    void dispose() override { disposed = true; }

    // The user moves a handle.
    void moveInHandle(const CMTime& time) {
        // The new time is stored before the observer runs: the observer is called without a value,
        // so the time has to be read back through trimStart().
        start = time;
        if (onStart) onStart();
    }
    void moveOutHandle(const CMTime& time) {
        end = time;
        if (onEnd) onEnd();
    }
    // The player view shows a picture: the installed callback may replace it.
    XQVKMoviePlayer::Frame display(XQVKMoviePlayer::Frame frame) {
        // The frame is taken by value. A callback that swaps the sample changes the returned
        // frame, while the caller's frame keeps its own pointer; the LUT test compares the two
        // pointers to see whether a picture was left alone.
        if (callback) callback(frame.sample, frame.description);
        return frame;
    }

    // The fixture keeps its views after their controllers are gone. From then on just the address
    // of this reference may be used, as viewOf does.
    XQVanoPreviewWindowController& controller;
    // Set to false before a clip is previewed to act as a window that has no player view.
    bool withPlayerView = true;
    XQVKMoviePlayerPtr player;
    std::vector<float> rotations;
    Platform::ErrorRef error;
    bool trimming = false;
    std::vector<float> inPoints, outPoints;
    CMTime start = kCMTimeInvalid, end = kCMTimeInvalid;
    std::function<void()> onStart, onEnd;
    XQVKMoviePlayer::DisplayCallback callback;
    int callbacksInstalled = 0;
    QString title;
    bool shown = false, closed = false, disposed = false;
};

// A picture of one colour as the player shows it: 32-bit BGRA, Rec. 709.
XQVKMoviePlayer::Frame solidFrame(const QColor& color, const QSize& size = QSize(64, 36), int32_t matrix = 1) {
    // Format_RGB32 keeps a pixel as a native 32-bit 0xffRRGGBB, which on a little-endian machine
    // lies in memory as B, G, R, 255. The colour (250, 120, 10) becomes the bytes 10, 120, 250,
    // 255, which is the BGRA order the codec below declares.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // QByteArray copies the pixels, so the sample outlives the local image. A 64x36 picture has
    // rows of 256 bytes and 9216 bytes in all.
    auto sample = std::make_shared<XQVKSampleData>(
        QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    auto description = std::make_shared<XQVKVideoDescription>();
    description->setCodec(kXQVKPixelFormat32BGRA);
    description->setRowBytes(int32_t(image.bytesPerLine()));
    description->setEncodedSize(QSizeF(size));
    description->setDisplaySize(QSizeF(size));
    description->setColorPrimaries(1);
    description->setColorTransferFunction(1);
    description->setColorMatrix(matrix);
    return {sample, description};
}

QColor colorOf(const XQVKMoviePlayer::Frame& frame) {
    // A missing sample, or one shorter than a pixel, gives an invalid QColor, which equals no real
    // colour, so a comparison with an expected colour fails instead of reading past the end. The
    // first pixel is enough because the test pictures have one colour throughout.
    if (!frame.sample || frame.sample->getSampleLength() < 4) return {};
    const uint8_t* bgra = frame.sample->getSamplePtr();
    return QColor(bgra[2], bgra[1], bgra[0]);
}

// 2 seconds of 25 fps H.264 at 320x180, no sound.
QString fixtureClip() {
    // The trims used in the tests must lie inside these 2 seconds. makeClip's result may be empty,
    // so callers assert on the path before using it.
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 50;
    spec.audioChannels = 0;
    return TestSupport::makeClip(spec);
}

XQVanoSourceClipItemPtr clipAt(const QString& path) {
    // Each call makes a new item, so several clips over the same file have their own rotation,
    // trims, flag and error.
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    return clip;
}

class PreviewWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The settings live in the test's temporary folder, so a run starts from the registered
        // defaults and leaves nothing behind.
        defaults = std::make_unique<Platform::UserDefaults>(folder.filePath("defaults.ini"));
        XQVanoLutErrorAlert::registerDefaults(*defaults);
        main = std::make_unique<XQVanoWindowController>(ports.windowPorts());
        main->setUserDefaults(defaults.get());
        main->setThumbnailDrawer([](const XQVKMovieReaderPtr&, const auto&, auto) { return false; });
        // The main window asks this factory for its preview windows, so what a test opens comes
        // from makePreview with fake ports. Other kinds of clip window get null.
        main->setClipWindowFactory(XQVanoClipWindowController::Kind::preview,
                                   [this](XQVanoClipWindowController::Kind kind) -> XQVanoClipWindowControllerPtr {
                                       if (kind != XQVanoClipWindowController::Kind::preview) return nullptr;
                                       return makePreview();
                                   });
        alerts = ports.alerts;
        watchAlerts(alerts);
    }
    void TearDown() override {
        // Closures still queued are run here, while main, the views and the settings are all
        // alive. Member destruction afterwards takes the views before main.
        main->windowWillClose();
        ports.executors->runMain();
        QCoreApplication::processEvents();
    }

    XQVanoPreviewWindowControllerPtr makePreview() {
        XQVanoPreviewPorts previewPorts{alerts, ports.filePicker, ports.clock, ports.executors, defaults.get()};
        // The list is shared between the link factory and linksOf, because links are made later
        // than the preview: a test sees a link here as soon as the factory has run.
        auto links = std::make_shared<std::vector<std::shared_ptr<FakeLink>>>();
        // The view factory hands out a raw pointer and the fixture keeps ownership. programLinks
        // is read now, while the preview is being made, so a test must set it before open().
        auto preview = XQVanoPreviewWindowController::make(
            previewPorts,
            [this](XQVanoPreviewWindowController& controller) {
                views.push_back(std::make_unique<FakeView>(controller));
                return views.back().get();
            },
            programLinks ? XQVanoOrbicastLinkFactory()
                         : [this, links] {
                               // linksActive is read when the link is made, not when the preview
                               // is, and later changes to it don't reach existing links.
                               auto link = std::make_shared<FakeLink>(linksActive);
                               links->push_back(link);
                               return XQVanoOrbicastLinkPtr(link);
                           },
            [](const XQVKMovieReaderPtr& reader) {
                // Player and audio port share one clock; with it standing still, neither moves the
                // other on.
                auto clock = std::make_shared<StillClock>();
                return std::make_shared<XQVKMoviePlayer>(
                    reader, XQVKMoviePlayer::Options{clock, std::make_shared<XQVKNullAudioPort>(clock)});
            });
        // Assigning replaces an entry left by an earlier controller at the same address, so a
        // lookup finds the links of the one now living there.
        linksOf[preview.get()] = links;
        return preview;
    }

    // Opens previews of the clips as the main window does for its selection: one window each.
    std::vector<XQVanoPreviewWindowControllerPtr> open(const QList<XQVanoSourceClipItemPtr>& clips) {
        main->addClipsInArray(clips, {});
        // Events run before the history is cleared, so an undo step that adding the clips leaves
        // to the event loop is cleared as well. The flag checks later rely on an empty history.
        QCoreApplication::processEvents();
        main->undoManager().removeAllActions();
        // The selection is made of positions in the arranged list, not in the argument, since
        // clips from an earlier open() may already be there. Tests pair opened[i] with the i-th
        // clip they passed.
        Platform::IndexSet selection;
        for (const XQVanoSourceClipItemPtr& clip : clips)
            selection.insert(main->sourceArrayController().arrangedObjects().indexOf(clip));
        main->sourceArrayController().setSelectionIndexes(selection);
        // Windows opened earlier stay in the list, so the result starts at the old size: with one
        // window open and two more asked for, it holds entries 1 and 2.
        const qsizetype before = main->previewWindows().size();
        main->openPreview();
        std::vector<XQVanoPreviewWindowControllerPtr> opened;
        for (qsizetype index = before; index < main->previewWindows().size(); ++index)
            opened.push_back(std::dynamic_pointer_cast<XQVanoPreviewWindowController>(main->previewWindows()[index]));
        return opened;
    }
    FakeView& viewOf(const XQVanoPreviewWindowControllerPtr& preview) { return viewOf(preview.get()); }
    // The latest view of that controller: a controller made after another has gone may take its address.
    FakeView& viewOf(XQVanoPreviewWindowController* preview) {
        for (auto view = views.rbegin(); view != views.rend(); ++view)
            if (&(*view)->controller == preview) return **view;
        // Throwing fails the test with a message; there is no view a reference could stand for.
        throw std::logic_error("no view");
    }
    std::vector<std::shared_ptr<FakeLink>>& links(const XQVanoPreviewWindowControllerPtr& preview) {
        // An empty list means no link has been made yet. at() throws for a controller that
        // makePreview did not make.
        return *linksOf.at(preview.get());
    }
    void watchAlerts(const std::shared_ptr<TLVSharedModels::AlertPresenter>& presenter) {
        QObject::connect(presenter.get(), &TLVSharedModels::AlertPresenter::detailsChanged,
                         [this](const std::optional<TLVSharedModels::AlertDetails>& details) {
                             // Details that are cleared arrive as an empty optional and are
                             // skipped, so the size of shownAlerts is the number of alerts raised,
                             // not the number of changes.
                             if (details) shownAlerts << details->title() + " | " + details->message();
                         });
    }
    // Writes a LUT file into the test's folder.
    QUrl lutFile(const QString& name, const QByteArray& contents) {
        // QFile buffers its writes; the destructor at the return flushes and closes the file, so
        // the contents are on disk before a parser opens the URL.
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        return QUrl::fromLocalFile(file.fileName());
    }
    // Parses the chosen LUTs and installs the result, as the LUT queue and then the main thread do.
    void parseLuts() {
        // The order matters: running the parse is what queues its result for the main thread, so
        // running the main queue first would leave the picture unchanged.
        ports.executors->run(XQVanoPreviewWindowController::lutQueueLabel);
        ports.executors->runMain();
    }

    // Declared first so that it is destroyed last, after the settings whose file lies in it.
    QTemporaryDir folder;
    FakePorts::Ports ports;
    std::unique_ptr<Platform::UserDefaults> defaults;
    std::unique_ptr<XQVanoWindowController> main;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts;
    QStringList shownAlerts;
    // Owns the views beyond the life of their controllers, so a test can still read what a closed
    // window was told, such as its disposed flag.
    std::vector<std::unique_ptr<FakeView>> views;
    std::map<XQVanoPreviewWindowController*, std::shared_ptr<std::vector<std::shared_ptr<FakeLink>>>> linksOf;
    bool linksActive = true;
    // The program's own link to the scope server instead of the fakes.
    bool programLinks = false;
};

TEST(PreviewFrameAttributes, SizesTruncatedNeverFlippedAndTheMatrixNamesTheColourSpace) {
    struct Case {
        QSizeF size;
        int32_t rowBytes;
        FourCharCode codec;
        int32_t matrix;
        uint width, height;
        const char* colorSpace;
    };
    // Fractions tell truncation from rounding: 1919.9 x 1079.5 must give 1919 x 1079, where
    // rounding would give 1920 x 1080. Of the matrices listed, 6 alone gives ccir601; 1, 2, 5 and
    // 9 give rec709.
    const Case cases[] = {
        {QSizeF(1920, 1080), 7680, XQVKFourCC("BGRA"), 1, 1920, 1080, "rec709"},
        {QSizeF(1919.9, 1079.5), 7680, XQVKFourCC("BGRA"), 6, 1919, 1079, "ccir601"},
        {QSizeF(720.4, 486.99), 2880, XQVKFourCC("2vuy"), 5, 720, 486, "rec709"},
        {QSizeF(3840, 2160), 15360, XQVKFourCC("BGRA"), 9, 3840, 2160, "rec709"},
        {QSizeF(64, 36), 256, XQVKFourCC("BGRA"), 2, 64, 36, "rec709"},
    };
    for (const Case& c : cases) {
        // No two cases share a matrix, so the number is enough to identify the one that failed.
        SCOPED_TRACE(c.matrix);
        XQVKVideoDescription description;
        description.setEncodedSize(c.size);
        description.setRowBytes(c.rowBytes);
        description.setCodec(c.codec);
        description.setColorMatrix(c.matrix);
        const QVariantMap attributes = XQVanoPreviewWindowController::orbicastAttributes(description);
        // QVariantMap sorts its keys, so the expected list has to be alphabetical. Comparing the
        // whole list also catches an attribute added by mistake.
        EXPECT_EQ(attributes.keys(),
                  QStringList({"codecType", "colorSpace", "height", "isFlipped", "rowbytes", "width"}));
        EXPECT_EQ(attributes.value("width").toUInt(), c.width);
        EXPECT_EQ(attributes.value("height").toUInt(), c.height);
        EXPECT_EQ(attributes.value("rowbytes").toInt(), c.rowBytes);
        EXPECT_EQ(attributes.value("isFlipped"), QVariant(false));
        EXPECT_EQ(attributes.value("codecType").toUInt(), c.codec);
        EXPECT_EQ(attributes.value("colorSpace").toString(), c.colorSpace);
    }
}

TEST_F(PreviewWindow, SetUpKeepsClipAndViewInStep) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    // Both clips are made from one file, so both windows must carry the same title. One tests
    // rotation and handles, the other a trim that exists before the window opens.
    const XQVanoSourceClipItemPtr turned = clipAt(path);
    turned->setRotation(90);
    const XQVanoSourceClipItemPtr trimmed = clipAt(path);
    trimmed->setTrimStart(CMTimeMake(10, 25));
    trimmed->setTrimEnd(CMTimeMake(30, 25));
    auto opened = open({turned, trimmed});
    ASSERT_EQ(opened.size(), 2u);
    FakeView& turnedView = viewOf(opened[0]);
    FakeView& trimmedView = viewOf(opened[1]);

    for (FakeView* view : {&turnedView, &trimmedView}) {
        EXPECT_TRUE(view->shown);
        EXPECT_EQ(view->title, turned->clipName());
        ASSERT_TRUE(view->player);
        EXPECT_TRUE(view->player->movieReader());
        EXPECT_FALSE(view->error);
        EXPECT_TRUE(view->trimming);
        // The plain callback is queued on the main thread.
        EXPECT_EQ(view->callbacksInstalled, 0);
    }
    ports.executors->runMain();
    EXPECT_EQ(turnedView.callbacksInstalled, 1);
    EXPECT_EQ(opened[0]->windowWillReturnUndoManager(), &main->undoManager());

    // Rotation follows the clip for as long as the window is open.
    EXPECT_EQ(turnedView.rotations, std::vector<float>{90});
    turned->setRotation(180);
    EXPECT_EQ(turnedView.rotations, (std::vector<float>{90, 180}));

    // The clip's trim reaches the view once, in seconds; an untrimmed clip sets no points.
    EXPECT_TRUE(turnedView.inPoints.empty() && turnedView.outPoints.empty());
    // 10/25 is 0.4 s and 30/25 is 1.2 s. The whole vector is compared, so a second call with the
    // same value would fail too.
    EXPECT_EQ(trimmedView.inPoints, std::vector<float>{0.4f});
    EXPECT_EQ(trimmedView.outPoints, std::vector<float>{1.2f});
    trimmed->setTrimStart(CMTimeMake(5, 25));
    EXPECT_EQ(trimmedView.inPoints.size(), 1u);

    // The view's handles reach the clip, whose trimEnabled follows.
    ASSERT_FALSE(turned->trimEnabled());
    // The handles use a timescale of 600 instead of the clip's 25, and CMTimeCompare compares the
    // times themselves. 200/600 is a third of a second and 900/600 is 1.5 s, both inside the clip.
    turnedView.moveInHandle(CMTimeMake(200, 600));
    EXPECT_EQ(CMTimeCompare(turned->trimStart(), CMTimeMake(200, 600)), 0);
    EXPECT_TRUE(turned->trimEnabled());
    turnedView.moveOutHandle(CMTimeMake(900, 600));
    EXPECT_EQ(CMTimeCompare(turned->trimEnd(), CMTimeMake(900, 600)), 0);

    // The flag turns over and back; the main window's history is not touched.
    QCoreApplication::processEvents();
    // Without an empty history at this point, the same check after the two flag changes would say
    // nothing about them.
    ASSERT_FALSE(main->undoManager().canUndo());
    opened[0]->flagClip();
    EXPECT_TRUE(turned->flagged());
    opened[0]->flagClip();
    EXPECT_FALSE(turned->flagged());
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->undoManager().canUndo());

    // Closing: the player is finished, the main window lets the window go, and nothing reaches the view after.
    const XQVKMoviePlayerPtr player = turnedView.player;
    opened[0]->closeWindow();
    EXPECT_TRUE(turnedView.closed);
    EXPECT_EQ(main->previewWindows().size(), 1);
    // Both directions are tried after the close: the clip's new rotation must not reach the view,
    // and the view's handle must not reach the clip, whose trim start stays at 200/600.
    turned->setRotation(270);
    turnedView.moveInHandle(CMTimeMake(1, 25));
    EXPECT_EQ(turnedView.rotations.size(), 2u);
    EXPECT_EQ(CMTimeCompare(turned->trimStart(), CMTimeMake(200, 600)), 0);
    player->play();
    EXPECT_FALSE(player->isPlaying());
    // The window goes with its controller.
    EXPECT_FALSE(turnedView.disposed);
    // The local list holds the last strong reference. If the main window or a stored callback kept
    // the controller alive, the weak pointer would not expire. turnedView stays valid because the
    // fixture owns it.
    const std::weak_ptr<XQVanoPreviewWindowController> gone = opened[0];
    opened.erase(opened.begin());
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(turnedView.disposed);
}

TEST_F(PreviewWindow, AMovieThatCannotBeOpenedShowsItsErrorAndPlaysNothing) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Two ways to fail: the first twentieth of a real movie, and 1000 bytes of plain text under a
    // movie's extension.
    const std::pair<const char*, QByteArray> files[] = {
        {"truncated.mov", bytes.left(bytes.size() / 20)},
        {"not-a-movie.mov", QByteArray("this is not a movie\n").repeated(50)},
    };
    for (const auto& [name, contents] : files) {
        SCOPED_TRACE(name);
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size());
        // Flushes the contents before the clip opens the file.
        file.close();
        const XQVanoSourceClipItemPtr clip = clipAt(file.fileName());
        const auto opened = open({clip});
        ASSERT_EQ(opened.size(), 1u);
        FakeView& view = viewOf(opened[0]);
        ASSERT_TRUE(clip->error());
        EXPECT_EQ(clip->error()->domain(), "XQVanoClipFatal");
        EXPECT_EQ(clip->error()->code(), -11);
        EXPECT_EQ(clip->error()->localizedDescription(), "Could not open movie file");
        // The reader's reason goes with it, as the loading's does.
        EXPECT_TRUE(
            clip->error()->userInfo().value(Platform::NSLocalizedFailureReasonErrorKey).toString().contains(name));
        EXPECT_EQ(view.error, clip->error());
        // There is a player even for a failed movie, but it has no reader, and play() leaves it
        // standing.
        ASSERT_TRUE(view.player);
        EXPECT_FALSE(view.player->movieReader());
        view.player->play();
        EXPECT_FALSE(view.player->isPlaying());
        opened[0]->closeWindow();
        // Another window over the failed clip keeps the error it carries.
        const Platform::ErrorRef first = clip->error();
        const auto again = open({clip});
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(clip->error(), first);
        again[0]->closeWindow();
    }
}

TEST_F(PreviewWindow, TheWindowThatStartedPlayingLastFeedsOrbicast) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const auto opened = open({clipAt(path), clipAt(path), clipAt(path)});
    ASSERT_EQ(opened.size(), 3u);
    ports.executors->runMain();
    const std::vector<XQVanoPreviewWindowControllerPtr>& previews = opened;
    // The index is captured by value because the step runs after this call has returned, when its
    // parameter is gone.
    auto play = [&](int index) { return [&, index] { previews[size_t(index)]->player()->play(); }; };
    auto pause = [&](int index) { return [&, index] { previews[size_t(index)]->player()->pause(); }; };
    struct Step {
        const char* what;
        std::function<void()> act;
        int feeding;  // -1: none
    };
    // The steps build on each other, so their order is part of the test. Pausing does not give up
    // the feed, and another window's pause does not take it: B feeds until it closes. A is paused
    // by then and has to play again to feed.
    const Step steps[] = {
        {"none before any plays", [] {}, -1},
        {"A plays", play(0), 0},
        {"B plays", play(1), 1},
        {"B pauses: B still feeds", pause(1), 1},
        {"A pauses", pause(0), 1},
        {"B closes: none until another plays", [&] { previews[1]->closeWindow(); }, -1},
        {"A plays again", play(0), 0},
        {"C plays", play(2), 2},
    };
    const XQVKMoviePlayer::Frame frame = solidFrame(Qt::darkCyan);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Counts are compared before and after, since the links keep the pictures of earlier
        // steps. A window without a link counts as 0, because its link is made when it first
        // feeds.
        std::vector<size_t> before;
        for (const XQVanoPreviewWindowControllerPtr& preview : previews)
            before.push_back(links(preview).empty() ? 0 : links(preview).front()->sentCount());
        // Every open window shows a picture; only the feeding one's link gets it.
        for (const XQVanoPreviewWindowControllerPtr& preview : previews) {
            if (!preview->isClosed()) viewOf(preview).display(frame);
        }
        // The closed window stays in this check: it must report that it does not feed, and its
        // link must get nothing more.
        for (size_t index = 0; index < previews.size(); ++index) {
            EXPECT_EQ(previews[index]->activateOrbicast(), int(index) == step.feeding) << index;
            const size_t after = links(previews[index]).empty() ? 0 : links(previews[index]).front()->sentCount();
            EXPECT_EQ(after - before[index], int(index) == step.feeding ? 1u : 0u) << index;
        }
    }
    // One link per window, set up once, whatever the number of frames.
    for (const XQVanoPreviewWindowControllerPtr& preview : previews) {
        // A, B and C have each fed by now, so each has its link.
        ASSERT_EQ(links(preview).size(), 1u);
        EXPECT_EQ(links(preview).front()->setups.load(), 1);
    }
    // What went over: the picture's bytes and its attributes.
    const auto& [bytes, attributes] = links(previews[2]).front()->sent.back();
    EXPECT_EQ(bytes, frame.sample->bytes());
    EXPECT_EQ(attributes, XQVanoPreviewWindowController::orbicastAttributes(*frame.description));
}

TEST_F(PreviewWindow, AnInactiveLinkGetsNoFrameAndCostsNothingPerFrame) {
    // Must come before the first picture, when the factory reads it for the new link.
    linksActive = false;
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const auto opened = open({clipAt(path)});
    ASSERT_EQ(opened.size(), 1u);
    ports.executors->runMain();
    opened[0]->player()->play();
    // Shows that the window does have the feed, so the zero count at the end comes from the
    // inactive link and not from a missing turn.
    ASSERT_TRUE(opened[0]->activateOrbicast());
    const XQVKMoviePlayer::Frame frame = solidFrame(Qt::red);
    for (int picture = 0; picture < 50; ++picture) viewOf(opened[0]).display(frame);
    // A sample that is not there: an inactive link never reads it.
    opened[0]->sendSampleViaOrbicast(nullptr, frame.description);
    ASSERT_EQ(links(opened[0]).size(), 1u);
    EXPECT_EQ(links(opened[0]).front()->setups.load(), 1);
    EXPECT_EQ(links(opened[0]).front()->sentCount(), 0u);
}

// Through the program's link and a fake scope server and viewer (processes of their own): the first frame of the
// window that plays registers it; once the server hands it a viewer, the viewer gets the shown picture's bytes and
// attributes.
TEST_F(PreviewWindow, ThePlayingWindowsFramesReachTheScopeViewer) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The guard restores the variable even when an ASSERT leaves the test early. Locals go in
    // reverse order, so both scope processes are gone before the variable is restored and the
    // folder removed.
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    // Set before the service path is asked for and before a link exists, so the test's sockets
    // stay in its own folder, away from a running desktop session.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QString problem;
    const QString serverPath = Orbicast::serviceSocketPath(QString::fromLatin1(Orbicast::serviceName), &problem);
    ASSERT_FALSE(serverPath.isEmpty()) << problem.toStdString();
    OrbicastTest::FakeScope server({"server", serverPath});
    // Waiting for the server to listen keeps the link's registration from racing with its start.
    ASSERT_FALSE(server.waitForLine("listening").isEmpty());

    // makePreview reads this, so it has to be set before the windows open.
    programLinks = true;
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const auto opened = open({clipAt(path), clipAt(path)});
    ASSERT_EQ(opened.size(), 2u);
    ports.executors->runMain();
    opened[1]->player()->play();
    // Matrix 6 gives ccir601, so the viewer's answer shows that the colour space comes from this
    // picture's description.
    const XQVKMoviePlayer::Frame frame = solidFrame(QColor(200, 40, 90), QSize(64, 36), 6);
    viewOf(opened[0]).display(frame);
    // This first picture makes the link and registers it. No viewer is attached yet, so the link
    // is still inactive afterwards.
    viewOf(opened[1]).display(frame);
    EXPECT_FALSE(opened[0]->orbicastConnection()) << "a window that does not feed makes no link";
    const XQVanoOrbicastLinkPtr link = opened[1]->orbicastConnection();
    ASSERT_TRUE(link);
    ASSERT_FALSE(server.waitForLine("registered").isEmpty());
    EXPECT_FALSE(link->connectionActive());

    const QString endpoint = QDir(runtime.path()).filePath("viewer");
    OrbicastTest::FakeScope viewer({"viewer", endpoint});
    ASSERT_FALSE(viewer.waitForLine("listening").isEmpty());
    server.command("peer " + endpoint);
    ASSERT_FALSE(viewer.waitForLine("connected").isEmpty());
    // The viewer's line reports its own side. The link's side turns active while this process
    // handles events, so it is polled for up to 10 seconds.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return link->connectionActive(); }, 10000));

    // The picture is shown again because the earlier one came before there was a viewer to send it
    // to.
    viewOf(opened[1]).display(frame);
    const QStringList fields = viewer.waitForLine("frame").split(u' ');
    // The fields are split at spaces, so the JSON in the last one must contain none. The count is
    // asserted before indexes 3 and 4 are read.
    ASSERT_EQ(fields.size(), 5) << fields.join(u' ').toStdString();
    EXPECT_EQ(fields[3].toULongLong(nullptr, 16), OrbicastTest::checksum(frame.sample->bytes()));
    QVariantMap expected = XQVanoPreviewWindowController::orbicastAttributes(*frame.description);
    // orbicastAttributes does not supply this one; the viewer is expected to get it in addition to
    // the window's attributes.
    expected.insert("hostBundleID", "com.vuvezezovuzu.vellorin");
    // Both sides pass through JSON, so numbers are compared in the same type: the unsigned width
    // on this side would otherwise meet the number type JSON gives back.
    EXPECT_EQ(QJsonDocument::fromJson(fields[4].toUtf8()).object().toVariantMap(),
              QJsonDocument::fromVariant(expected).object().toVariantMap());
    EXPECT_EQ(expected.value("colorSpace"), "ccir601");
}

TEST_F(PreviewWindow, LutChoicesBadFilesAndParsesThatCrossOrComeLate) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    const auto opened = open({clipAt(path)});
    ASSERT_EQ(opened.size(), 1u);
    XQVanoPreviewWindowController& preview = *opened[0];
    FakeView& view = viewOf(opened[0]);
    ports.executors->runMain();
    preview.player()->play();
    const QUrl swap = lutFile("swap.cube", TestSupport::kSwapRedBlueCube);
    const QUrl identity =
        lutFile("identity.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    // The header promises 17 x 17 x 17 = 4913 entries, but one entry and a line of text follow.
    const QUrl corrupt = lutFile("corrupt.cube", "LUT_3D_SIZE 17\n0 0 0\nnot a number\n");
    // Red and blue differ widely, so swapping them is plain to see: (250, 120, 10) becomes (10,
    // 120, 250), with green as it was.
    const QColor orange(250, 120, 10);
    // Every call shows a new picture and so also sends one; sentColor reads the last picture sent
    // and therefore has to follow a call of this.
    const auto shownColor = [&] { return colorOf(view.display(solidFrame(orange))); };
    const auto sentColor = [&] {
        std::lock_guard lock(links(opened[0]).front()->mutex);
        const QByteArray& bytes = links(opened[0]).front()->sent.back().first;
        return QColor(uint8_t(bytes[2]), uint8_t(bytes[1]), uint8_t(bytes[0]));
    };
    ASSERT_EQ(shownColor(), orange);

    // The panel: one file of a kind a parser reads, no folders; cancelling it changes nothing.
    preview.enableLUT();
    ASSERT_EQ(ports.filePicker->requests.size(), 1u);
    const XQVanoFilePicker::Options& options = ports.filePicker->requests.front().options;
    EXPECT_EQ(options.allowedFileTypes, XQVKLutParser::supportedFormats());
    EXPECT_TRUE(options.canChooseFiles);
    EXPECT_FALSE(options.canChooseDirectories);
    EXPECT_FALSE(options.allowsMultipleSelection);
    ASSERT_TRUE(ports.filePicker->answer({}));
    // No parse is waiting, so a cancelled panel has not started one.
    EXPECT_EQ(ports.executors->waiting(XQVanoPreviewWindowController::lutQueueLabel), 0);

    // Chosen: the picture is shown and sent through the table.
    preview.enableLUT();
    ASSERT_TRUE(ports.filePicker->answer({swap}));
    parseLuts();
    EXPECT_EQ(shownColor(), QColor(10, 120, 250));
    EXPECT_EQ(sentColor(), QColor(10, 120, 250));

    // A corrupt table of a supported kind: the alert a tenth of a second later; the picture goes on plainly.
    preview.setLUTURL(corrupt);
    parseLuts();
    // Orange also shows that the swap table chosen before is no longer in use, though the new file
    // gave no table to replace it.
    EXPECT_EQ(shownColor(), orange);
    EXPECT_TRUE(shownAlerts.isEmpty());
    // 99 ms and then 1 more pin the delay at 100 ms: no alert before, one exactly then. The
    // further second shows that it is not repeated.
    ports.clock->advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(shownAlerts.isEmpty());
    ports.clock->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(shownAlerts.size(), 1);
    EXPECT_EQ(shownAlerts[0], "Error loading LUT | " + XQVanoLutErrorAlert::details(*defaults).message());
    EXPECT_TRUE(shownAlerts[0].endsWith("  If in doubt, please email support at support@vellorin.app."));
    ports.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(shownAlerts.size(), 1);

    // Two quick choices: the later one is shown, whichever parse ends first.
    for (const bool laterEndsFirst : {false, true}) {
        SCOPED_TRACE(laterEndsFirst);
        preview.setLUTURL(identity);
        preview.setLUTURL(swap);
        // The waiting parses are taken out of the queue and run by hand, which is how the test
        // chooses the order in which they end.
        auto& parses = ports.executors->pending[XQVanoPreviewWindowController::lutQueueLabel];
        ASSERT_EQ(parses.size(), 2u);
        std::function<void()> earlier = std::move(parses.front()), later = std::move(parses.back());
        // The functions have been moved from, so the entries are dropped before the queue is used
        // again.
        parses.clear();
        (laterEndsFirst ? later : earlier)();
        ports.executors->runMain();
        (laterEndsFirst ? earlier : later)();
        ports.executors->runMain();
        // The earlier choice is the identity table, which would show orange. When its parse ends
        // last, its result has to be dropped.
        EXPECT_EQ(shownColor(), QColor(10, 120, 250));
    }

    // A picture the table cannot process is shown and sent as it is; that is logged once per window.
    preview.setLUTURL(swap);
    parseLuts();
    // The level is changed so that the message reaches stderr for counting, and put back
    // afterwards for the tests that follow in this process.
    const unsigned level = PLXLogging::logLevel();
    PLXLogging::setLogLevel(5);
    testing::internal::CaptureStderr();
    XQVKMoviePlayer::Frame odd = solidFrame(orange);
    // The codec changes but the bytes stay those of the orange picture, so sentColor can still
    // read them as BGRA.
    odd.description->setCodec(XQVKFourCC("2vuy"));
    for (int picture = 0; picture < 3; ++picture) {
        const XQVKMoviePlayer::Frame shown = view.display(odd);
        // Comparing pointers shows that the very same sample was displayed, not a copy with equal
        // bytes.
        EXPECT_EQ(shown.sample, odd.sample);
        EXPECT_EQ(sentColor(), orange);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    PLXLogging::setLogLevel(level);
    EXPECT_EQ(QString::fromStdString(said).count("without its LUT"), 1) << said;

    // A parse that ends after the window closed installs nothing and raises no alert.
    preview.setLUTURL(identity);
    preview.setLUTURL(corrupt);
    // Taken with both parses still waiting, so the later comparison covers them both. The one
    // alert still counted at the end is that of the earlier corrupt file.
    const int installed = view.callbacksInstalled;
    preview.closeWindow();
    parseLuts();
    ports.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(view.callbacksInstalled, installed);
    EXPECT_EQ(shownAlerts.size(), 1);
    EXPECT_TRUE(main->previewWindows().isEmpty());
}

TEST_F(PreviewWindow, WithoutAPlayerViewALutChoiceDoesNothing) {
    const QString path = fixtureClip();
    ASSERT_FALSE(path.isEmpty());
    // Made directly rather than through the main window, so the player view can be taken away
    // before the clip is previewed. The main window doesn't know this preview, so the test closes
    // it itself.
    auto preview = makePreview();
    preview->showWindow();
    viewOf(preview.get()).withPlayerView = false;
    preview->previewSourceClip(clipAt(path));
    // The file is a good LUT that works in the test above, so an empty queue is due to the missing
    // player view and not to the choice.
    preview->setLUTURL(lutFile("swap.cube", TestSupport::kSwapRedBlueCube));
    EXPECT_EQ(ports.executors->waiting(XQVanoPreviewWindowController::lutQueueLabel), 0);
    preview->closeWindow();
}

}  // namespace PreviewWindowTests
