// The built program's graphical road on a private X server, with a profile of its own (HOME, XDG_RUNTIME_DIR,
// VELLORIN_CONFIG_DIR, VELLORIN_DATA_DIR): later starts hand their files and URLs over to the first one, an
// instance killed with SIGKILL is replaced, the started event's script (one chosen in the scripting pane from the
// keyboard) runs once per launch, a pending crash report is asked about once, and an announcement page is shown
// before the first window. Pictures of what the user sees are kept as test artefacts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "Platform/UserDefaults.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "Vellorin_Server/AppEvents.h"
#include "ZEVEventScripting/ScriptTrigger.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/Process.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

const QString kProgram = QStringLiteral(VELLORIN_PROGRAM);

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program started in the background, its standard error going to a file.
class BackgroundProgram {
public:
    BackgroundProgram(const QStringList& arguments, const QString& logPath) : logPath_(logPath) {
        std::vector<QByteArray> storage{kProgram.toLocal8Bit()};
        for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& bytes : storage) argv.push_back(bytes.data());
        argv.push_back(nullptr);
        const QByteArray log = QFile::encodeName(logPath);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() { kill(SIGKILL); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return pid_ > 0; }
    QString log() const { return QString::fromUtf8(readAll(logPath_)); }
    bool logContains(const QString& text, int timeoutMs = 30000) const {
        return TestSupport::processEventsUntil([&] { return log().contains(text); }, timeoutMs);
    }
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        if (signal == SIGKILL) wait(30000);
    }
    // The exit status, or nothing while it runs after the time-out.
    std::optional<int> wait(int timeoutMs) {
        if (pid_ <= 0) return exitStatus_;
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitStatus_;
            }
            if (deadline.hasExpired()) return std::nullopt;
            QThread::msleep(20);
        }
    }

private:
    QString logPath_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
};

// The program's visible windows (of its window class), smallest first, as xdotool finds them.
QStringList programWindows() {
    const TestSupport::ProcessResult found =
        TestSupport::runProcess("sh",
                                QStringList{"-c",
                                            "for w in $(xdotool search --onlyvisible --classname vellorin); do "
                                            "xdotool getwindowgeometry --shell $w | tr '\\n' ' '; echo; done"},
                                10000);
    QList<std::pair<int, QString>> windows;
    static const QRegularExpression fields(QStringLiteral("WINDOW=(\\d+) .*WIDTH=(\\d+) HEIGHT=(\\d+)"));
    for (const QString& line : QString::fromUtf8(found.standardOutput).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = fields.match(line);
        if (match.hasMatch())
            windows.append({match.captured(2).toInt() * match.captured(3).toInt(), match.captured(1)});
    }
    std::sort(windows.begin(), windows.end());
    QStringList ids;
    for (const auto& window : windows) ids << window.second;
    return ids;
}

bool windowCountIs(qsizetype count, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    while (programWindows().size() != count) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

// The visible windows of that title.
QStringList windowsTitled(const QString& title) {
    const TestSupport::ProcessResult found = TestSupport::runProcess(
        "xdotool", QStringList{"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)}, 10000);
    return QString::fromUtf8(found.standardOutput).split(u'\n', Qt::SkipEmptyParts);
}

// Gives the window the keyboard (there is no window manager) and types the keys (separated by spaces).
void typeInto(const QString& window, const QString& keys) {
    TestSupport::runProcess("xdotool", QStringList{"windowfocus", "--sync", window}, 10000);
    const TestSupport::ProcessResult typed = TestSupport::runProcess(
        "xdotool", QStringList{"key", "--delay", "50"} + keys.split(u' ', Qt::SkipEmptyParts), 10000);
    EXPECT_TRUE(typed.finished && typed.exitCode == 0) << typed.standardError.toStdString();
}

// Types the text as keystrokes into the window, then presses the key.
void typeTextInto(const QString& window, const QString& text, const QString& key) {
    TestSupport::runProcess("xdotool", QStringList{"windowfocus", "--sync", window}, 10000);
    const TestSupport::ProcessResult typed =
        TestSupport::runProcess("xdotool", QStringList{"type", "--delay", "20", text}, 30000);
    EXPECT_TRUE(typed.finished && typed.exitCode == 0) << typed.standardError.toStdString();
    typeInto(window, key);
}

// A window's size as the server has it.
QSize windowSize(const QString& window) {
    const TestSupport::ProcessResult found =
        TestSupport::runProcess("xdotool", QStringList{"getwindowgeometry", "--shell", window}, 10000);
    static const QRegularExpression fields(QStringLiteral("WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
    const QRegularExpressionMatch match = fields.match(QString::fromUtf8(found.standardOutput));
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Lets the server draw before a picture is taken.
void settle() {
    TestSupport::processEventsUntil([] { return false; }, 300);
}

class GraphicalProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(profile_.isValid());
        for (const char* folder : {"home", "runtime", "config", "data", "work"})
            ASSERT_TRUE(QDir(profile_.path()).mkpath(folder));
        QFile::setPermissions(path("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The program started from here, and everything it starts, sees this profile only.
        qputenv("HOME", path("home").toUtf8());
        qputenv("XDG_RUNTIME_DIR", path("runtime").toUtf8());
        qputenv("VELLORIN_CONFIG_DIR", path("config").toUtf8());
        qputenv("VELLORIN_DATA_DIR", path("data").toUtf8());
        // The program under the sanitizer ignores what its system libraries are known to do.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":suppressions=" VELLORIN_ASAN_SUPPRESSIONS);
        // Relative paths given to the program are taken from here.
        ASSERT_TRUE(QDir::setCurrent(path("work")));
    }

    QString path(const QString& name) const { return profile_.filePath(name); }
    QString socketPath() const { return path("runtime/Vellorin.socket"); }

    QTemporaryDir profile_;
};

}  // namespace

// A second start hands its file and its URL over and exits 0; the first shows both. Its Settings window shows
// the four panes in order, each at its size, driven from the keyboard: switches flipped, an address typed, and in
// the scripting pane the notice accepted and another script chosen for "Vellorin Started" through the real open
// panel; all of it is in the settings file after the program quits. Killed with SIGKILL, the first leaves its socket
// behind, and the next start takes its place. The started event's script runs once per launch once the user has
// accepted: at the first launch the stored script does not run, at the next the chosen one runs once.
TEST_F(GraphicalProgram, LaterStartsHandOverToTheFirstInstance) {
    // A script stored for "Vellorin Started", but the user has not accepted responsibility for scripts yet.
    const QString script = path("started.py");
    const QString marks = path("started.txt");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("with open(" + QByteArray("'") + QFile::encodeName(marks) +
                   "', 'a') as f:\n    f.write('started\\n')\n");
    }
    const auto store = TLVSystemServicesInjection::UserDefaultsStore::standard();
    Vellorin_Server::appScriptTriggers(store).at(0).setScriptURL(QUrl::fromLocalFile(script));
    Platform::UserDefaults::standard().synchronize();
    const auto startedMarks = [&] { return readAll(marks).count("started"); };

    BackgroundProgram first({"-l", "info"}, path("first.log"));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(windowCountIs(1)) << first.log().toStdString();
    EXPECT_TRUE(QFileInfo(socketPath()).exists());
    const QString eventLog = path("data/Vellorin/Event Log/VellorinEvents.log");
    EXPECT_TRUE(
        TestSupport::processEventsUntil([&] { return readAll(eventLog).contains("Not executing script"); }, 30000))
        << "not accepted: " << readAll(eventLog).toStdString();

    const QString clips = path("work/My Clips");
    ASSERT_TRUE(QDir().mkpath(clips));
    const TestSupport::ProcessResult second = TestSupport::runProcess(
        kProgram, QStringList{"a.mov", "vellorin://add?sourcePath=" + QUrl::toPercentEncoding(clips, "/")}, 60000);
    EXPECT_TRUE(second.finished && second.exitCode == 0) << second.standardError.toStdString();
    EXPECT_TRUE(first.logContains("Opened in the window: " + path("work/a.mov"))) << first.log().toStdString();
    EXPECT_TRUE(first.logContains("Opened in the window: " + clips)) << first.log().toStdString();
    // The folder gives no clip: the address gets the message a drop of it gets, over the first start's window.
    ASSERT_TRUE(windowCountIs(2, 20000)) << "the message of an address that added nothing";
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("no-clips-found-for-an-address").isEmpty());
    typeInto(programWindows().value(0), "Return");
    EXPECT_TRUE(windowCountIs(1)) << "the second start opened no window of its own";

    // What the user sees: the window with what was handed over, then the preferences window over it.
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("main-window-after-hand-over").isEmpty());
    typeInto(programWindows().value(0), "ctrl+comma");
    ASSERT_TRUE(windowCountIs(2, 20000));
    const QStringList settingsWindows = windowsTitled("Settings");
    ASSERT_EQ(settingsWindows.size(), 1);
    const QString settings = settingsWindows.first();

    // From the keyboard, the panes in the toolbar's order. General first: its two switches flipped (Write ALE
    // Files on, Hardware Acceleration off).
    const QSize general = windowSize(settings);
    EXPECT_EQ(general.width(), 575);
    typeInto(settings, "Tab Tab Tab Tab Tab Tab space Tab space");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-general").isEmpty());
    // Advanced, larger: its master switch on, "Don't Join Spanned Files" checked. ("Learn More", off without a
    // documentation site, takes no Tab.)
    typeInto(settings, "Tab Tab space");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return windowSize(settings).height() > general.height(); }))
        << "the Advanced pane is taller than General";
    EXPECT_EQ(windowSize(settings).width(), 575);
    const QSize advanced = windowSize(settings);
    typeInto(settings, "Tab Tab Tab space Tab Tab Tab Tab Tab Tab space");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-advanced").isEmpty());
    // Tallyport: reports on, an FTP address refused in the field, an HTTPS one taken.
    typeInto(settings, "Tab Tab Tab space");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return windowSize(settings) != advanced; }));
    const QSize tallyport = windowSize(settings);
    EXPECT_EQ(tallyport.width(), 575);
    typeInto(settings, "Tab Tab space Tab");
    typeTextInto(settings, "ftp://tallyport.example.com", "Return");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-tallyport-refused").isEmpty());
    typeInto(settings, "ctrl+a");
    typeTextInto(settings, "https://tallyport.example.com", "Return");
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-tallyport").isEmpty());

    // Scripting, at its own size: its notice accepted, "Browse…" of "Vellorin Started" opens the open panel,
    // where the script's path is typed.
    typeInto(settings, "Tab Tab Tab Tab space");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return windowSize(settings).width() == 703; }, 10000))
        << "the scripting pane is 703 wide: " << windowSize(settings).width();
    const int toolbar = windowSize(settings).height() - 347;
    EXPECT_GT(toolbar, 0) << "the pane's 347 under the toolbar";
    EXPECT_GE(general.height() - toolbar, 285);
    EXPECT_GE(advanced.height() - toolbar, 470) << "grown to what its content asks";
    EXPECT_EQ(tallyport.height() - toolbar, 380);
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-scripting-notice").isEmpty());
    const QString chosen = path("chosen.py");
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("with open(" + QByteArray("'") + QFile::encodeName(marks) +
                   "', 'a') as f:\n    f.write('chosen\\n')\n");
    }
    const QStringList before = programWindows();
    typeInto(settings, "Tab space Tab space Tab space");
    ASSERT_TRUE(windowCountIs(3, 20000)) << "the open panel";
    QString panel;
    for (const QString& window : programWindows())
        if (!before.contains(window)) panel = window;
    ASSERT_FALSE(panel.isEmpty());
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("scripting-open-panel").isEmpty());
    typeTextInto(panel, chosen, "Return");
    ASSERT_TRUE(windowCountIs(2, 20000)) << "the panel closed";
    const QString ini = path("config/Vellorin.ini");
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return readAll(ini).contains("chosen.py"); }, 20000))
        << "the choice is stored: " << readAll(ini).toStdString();
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("preferences-scripting").isEmpty());

    // Killed, it leaves its socket behind; the next start finds nothing answering there and takes its place.
    first.kill(SIGKILL);
    ASSERT_TRUE(QFileInfo(socketPath()).exists()) << "a socket left behind";
    BackgroundProgram third({"-l", "info", "b.mov"}, path("third.log"));
    EXPECT_TRUE(third.logContains("Opened in the window: " + path("work/b.mov"))) << third.log().toStdString();
    const TestSupport::ProcessResult fourth = TestSupport::runProcess(kProgram, QStringList{"c.mov"}, 60000);
    EXPECT_TRUE(fourth.finished && fourth.exitCode == 0) << fourth.standardError.toStdString();
    EXPECT_TRUE(third.logContains("Opened in the window: " + path("work/c.mov"))) << third.log().toStdString();
    const auto chosenMarks = [&] { return readAll(marks).count("chosen"); };
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return chosenMarks() == 1; }, 30000))
        << "the script chosen in the pane runs at the next launch";
    settle();
    EXPECT_EQ(chosenMarks(), 1) << "once per launch";
    EXPECT_EQ(startedMarks(), 0) << "the script it replaced never ran: it was not accepted at the first launch";

    // Quit from the keyboard: nothing converts, so nothing is asked. What was flipped and typed is in the file.
    ASSERT_TRUE(windowCountIs(1));
    typeInto(programWindows().value(0), "ctrl+q");
    EXPECT_EQ(third.wait(30000), 0) << third.log().toStdString();
    EXPECT_FALSE(third.log().contains("ERROR")) << third.log().toStdString();
    const QString stored = QString::fromUtf8(readAll(ini));
    for (const QString line :
         {"writeALEFiles=true", "disableHardwareCodec=true", "enableAdvancedSettings=true", "disableSpanDetection=true",
          "GLMDefaultsTallyportNotifications=true", "TallyportServiceURL=https://tallyport.example.com"})
        EXPECT_TRUE(stored.contains(line)) << line.toStdString() << " in\n" << stored.toStdString();
    EXPECT_FALSE(stored.contains("ftp:")) << "refused, never stored";
}

// A transcode address handed to the running program adds its clip to the window and converts it with the preset
// into the destination folder; the output is what the preset asks for.
TEST_F(GraphicalProgram, ATranscodeAddressAddsAndConvertsTheClip) {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 10;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    const QString source = path("work/Card A/A001.mov");
    const QString destination = path("work/Out");
    ASSERT_TRUE(QDir().mkpath(path("work/Card A")) && QDir().mkpath(destination));
    ASSERT_TRUE(QFile::copy(movie, source));

    BackgroundProgram program({"-l", "info"}, path("transcode.log"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(windowCountIs(1)) << program.log().toStdString();
    const QString address = "vellorin://transcode?sourcePath=" + QUrl::toPercentEncoding(source, "/") +
                            "&preset=" + QUrl::toPercentEncoding("ProRes 422 (Proxy)") +
                            "&destinationPath=" + QUrl::toPercentEncoding(destination, "/");
    const TestSupport::ProcessResult handed = TestSupport::runProcess(kProgram, QStringList{address}, 60000);
    EXPECT_TRUE(handed.finished && handed.exitCode == 0) << handed.standardError.toStdString();

    const QString output = destination + "/A001.mov";
    ASSERT_TRUE(
        TestSupport::processEventsUntil([&] { return program.log().contains("finished converting file"); }, 60000))
        << program.log().toStdString();
    ASSERT_TRUE(QFileInfo::exists(output)) << QDir(destination).entryList().join(", ").toStdString();
    const TestSupport::ProbeResult probed = TestSupport::probe(output, true);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    const std::optional<TestSupport::ProbeStream> video = probed.first("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, "prores");
    EXPECT_EQ(video->profile, "Proxy");
    EXPECT_EQ(video->width, 320);
    EXPECT_EQ(video->height, 180);
    EXPECT_EQ(video->frameCount, 10);
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("window-after-transcode-address").isEmpty());

    typeInto(programWindows().value(0), "ctrl+q");
    EXPECT_EQ(program.wait(30000), 0) << program.log().toStdString();
}

// As a screen reader meets the program over AT-SPI (accessibility_walk.py, in a session bus of its own), in one
// run of it: every window and sheet is a window named by its title, and every control in them has a name that is
// not its value, a role, its state and a place in the Tab order -- the main window in both views with a row
// expanded, the settings pane with every section, a pop-up menu open, the feature sheet, the save sheet, the preset
// manager, the overlay editor with a text box and a picture, a clip's metadata window and its add-metadata sheet,
// the preview, About, the four preference panes, the problems sheet (the file that is no movie), the progress tab
// of the paused batch, the quit alert it brings, and the batch ended. A row's and a tile's selected state follow
// clicks and arrow keys. The clips last long enough (ten seconds of small pictures) for the pause to land among
// them.
TEST_F(GraphicalProgram, EveryWindowAndControlTellsAReaderWhatItIs) {
    TestSupport::ClipSpec spec;
    spec.width = 160;
    spec.height = 90;
    spec.frames = 250;
    const QString movie = TestSupport::makeClip(spec);
    ASSERT_FALSE(movie.isEmpty());
    QStringList arguments{QStringLiteral(VELLORIN_ACCESSIBILITY_WALK), "--", kProgram};
    for (const char* name : {"A001", "A002", "A003"}) {
        const QString clip = path(QStringLiteral("work/%1.mov").arg(QLatin1String(name)));
        ASSERT_TRUE(QFile::copy(movie, clip));
        arguments << clip;
    }
    const QString broken = path(QStringLiteral("work/broken.mov"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64 * 1024, 'x'));
    }
    arguments << broken;
    qputenv("ACCESSIBILITY_PROGRAM_LOG", path("accessibility-program.log").toUtf8());
    const TestSupport::ProcessResult walked =
        TestSupport::runProcess("dbus-run-session", QStringList{"--", "/usr/bin/python3"} + arguments, 300000);
    const QString listing = QString::fromUtf8(walked.standardOutput);
    EXPECT_TRUE(walked.finished && walked.exitCode == 0) << listing.toStdString() << walked.standardError.toStdString()
                                                         << readAll(path("accessibility-program.log")).toStdString();
    EXPECT_TRUE(listing.contains("accessibility: 0 failures")) << listing.toStdString();
    qunsetenv("ACCESSIBILITY_PROGRAM_LOG");
}

// A report left by a crashed run is offered once: the alert asks, "Don't Send" (Escape) drops it, and the next
// launch asks nothing. The first window does not wait for the answer.
TEST_F(GraphicalProgram, APendingCrashReportAsksOnce) {
    const QString reports = path("data/Vellorin/Crash Reports");
    ASSERT_TRUE(QDir().mkpath(reports));
    QFile::setPermissions(reports, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString report = reports + "/1700000000-4242.crash";
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("release: Vellorin 1.0.0\npid: 4242\nsignal: 11\ntime: 1700000000\nstack:\n");
    }

    for (const int launch : {1, 2}) {
        SCOPED_TRACE(launch);
        BackgroundProgram program({"-l", "info"}, path(QStringLiteral("launch%1.log").arg(launch)));
        ASSERT_TRUE(program.started());
        if (launch == 1) {
            ASSERT_TRUE(program.logContains("A crash report of an earlier run is pending: 1700000000-4242.crash"));
            // The alert and the first window, which does not wait for the answer; the alert is the smaller.
            ASSERT_TRUE(windowCountIs(2)) << program.log().toStdString();
            settle();
            EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("crash-report-alert").isEmpty());
            EXPECT_TRUE(QFileInfo::exists(report)) << "nothing happens to it before the user answers";
            const QString alert = programWindows().value(0);
            typeInto(alert, "Escape");
            EXPECT_TRUE(program.logContains("The crash report 1700000000-4242.crash is dropped."))
                << program.log().toStdString();
            EXPECT_TRUE(TestSupport::processEventsUntil([&] { return !QFileInfo::exists(report); }, 10000));
            EXPECT_TRUE(windowCountIs(1));
        } else {
            ASSERT_TRUE(windowCountIs(1)) << program.log().toStdString();
            settle();
        }
        typeInto(programWindows().value(0), "ctrl+q");
        EXPECT_EQ(program.wait(30000), 0) << program.log().toStdString();
        EXPECT_EQ(program.log().count("is pending"), launch == 1 ? 1 : 0) << program.log().toStdString();
    }
    EXPECT_TRUE(QDir(reports + "/kept").entryList(QDir::Files).isEmpty()) << "a dropped report is not kept";
}

// Closes the window as a window manager does: the WM_DELETE_WINDOW message of the window's protocols.
void closeAsTheWindowManagerDoes(const QString& window) {
    const char* script = R"(
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", Message), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XCloseDisplay(display)
)";
    const TestSupport::ProcessResult sent =
        TestSupport::runProcess("python3", QStringList{"-c", QString::fromUtf8(script), window}, 10000);
    EXPECT_TRUE(sent.finished && sent.exitCode == 0) << sent.standardError.toStdString();
}

// An announcement from a feed on 127.0.0.1 is shown in its own window before the first main window, which waits
// for it beyond 3 seconds. The first launch's page asks for what it does not get (a download, permissions) and is
// closed by the window manager: the check ends, nothing is dismissed. The second launch's page logs, asks to open
// a web address and a file (only the first reaches the browser), and closes itself with a click, dismissing its
// announcement for good. Each time the main window opens once the page has closed, and the page's window takes the
// whole page, its body's margins included.
TEST_F(GraphicalProgram, AnAnnouncementPageShowsBeforeTheFirstWindow) {
    const QByteArray style = R"(<style>
        body { width: 480px; height: 300px; overflow: hidden; background: #1d2430; color: #e8e8e8;
               font: 18px sans-serif; }
        h2 { margin: 0; padding: 16px; }
        button { position: absolute; left: 0; top: 120px; width: 480px; height: 180px; font-size: 22px; }
        </style>)";
    const QByteArray pages[] = {
        "<!doctype html><html><head><title>Vellorin survey</title>" + style + R"(</head><body>
        <h2>A survey</h2><script>
        alert("hi");
        Notification.requestPermission();
        navigator.geolocation.getCurrentPosition(function () {}, function () {});
        var link = document.createElement("a");
        link.href = "/download.bin";
        link.download = "download.bin";
        document.body.appendChild(link);
        link.click();
        megaphone.log("asked");
        </script></body></html>)",
        "<!doctype html><html><head><title>Vellorin news</title>" + style + R"(</head><body>
        <h2>Something new</h2><p>&nbsp;Click to close.</p><button id="close">Close</button><script>
        megaphone.log("hello from the page");
        megaphone.launchURLString("https://example.com/offer");
        megaphone.launchURLString("file:///etc/passwd");
        document.getElementById("close").onclick = function () { megaphone.closeMegaphone(true); };
        </script></body></html>)",
    };
    const QString uuids[] = {QStringLiteral("0c9e4b1a-7d52-4f0e-9a61-3b8c2e5d7f14"),
                             QStringLiteral("5b8f2d6e-93a1-4c7e-b0f4-2a9d7c3e1f60")};
    int launch = 0;
    TestSupport::LocalHttpServer server([&](const QByteArray& target, const QByteArray&) {
        TestSupport::LocalHttpServer::Answer answer;
        if (target.startsWith("/feed?")) {
            answer.body = QStringLiteral(R"([{"UUID": "%1", "minCnt": -1, "URL": "%2"}])")
                              .arg(uuids[launch], server.url(QStringLiteral("/page")))
                              .toUtf8();
        } else if (target == "/page") {
            answer.contentType = "text/html; charset=utf-8";
            answer.body = pages[launch];
        } else {
            answer.contentType = "application/octet-stream";
            answer.body = "data";
        }
        return answer;
    });
    ASSERT_TRUE(server.isListening());
    {
        Platform::UserDefaults defaults(path("config/Vellorin.ini"));
        defaults.setObject(server.url(QStringLiteral("/feed")), QStringLiteral("XQMegaphoneURL"));
        defaults.synchronize();
    }
    // The browser the program opens addresses with records them.
    const QString opened = path("opened.txt");
    ASSERT_TRUE(QDir().mkpath(path("bin")));
    {
        QFile browser(path("bin/xdg-open"));
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write("#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(opened) + "'\n");
        browser.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const auto start = [&](const QString& log) {
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(path("bin")) + ':' + oldPath);
        // The web engine's sandbox refuses to run as root, as CI does; the program itself keeps it.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        // The web engine, built without the sanitizer, frees some of its objects with the size of a base class.
        // What it keeps until the process ends is mostly found under its name (tests/support/lsan.supp), but
        // some of it was allocated where its code keeps no frame pointer, so the leak check cannot tell whose it
        // is: these runs leave the leak check out; the controller's objects are checked in its own tests.
        const QByteArray oldSanitizerOptions = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", oldSanitizerOptions + ":new_delete_type_mismatch=0:detect_leaks=0");
        auto program = std::make_unique<BackgroundProgram>(QStringList{"-l", "info"}, path(log));
        qputenv("ASAN_OPTIONS", oldSanitizerOptions);
        qputenv("PATH", oldPath);
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        return program;
    };
    // Past the 3 seconds, the first main window still waits for the page, alone on the screen.
    const auto pageAlone = [&](BackgroundProgram& program, const QString& title) {
        TestSupport::processEventsUntil([] { return false; }, 3500);
        EXPECT_EQ(programWindows().size(), 1) << program.log().toStdString();
        const QString page = programWindows().value(0);
        EXPECT_EQ(windowsTitled(title), QStringList{page}) << "the page names its window";
        return page;
    };
    const auto mainWindowOpens = [&](BackgroundProgram& program, const QString& page) {
        ASSERT_TRUE(program.logContains("megaphone returning")) << program.log().toStdString();
        EXPECT_TRUE(TestSupport::processEventsUntil(
            [&] { return programWindows().size() == 1 && programWindows().value(0) != page; }, 30000))
            << "the main window opens once the page closed";
    };
    const auto quit = [&](BackgroundProgram& program) {
        typeInto(programWindows().value(0), "ctrl+q");
        EXPECT_EQ(program.wait(30000), 0) << program.log().toStdString();
        EXPECT_EQ(program.log().count("megaphone returning"), 1);
    };
    Platform::UserDefaults defaults(path("config/Vellorin.ini"));

    {
        const auto program = start("survey.log");
        ASSERT_TRUE(program->started());
        ASSERT_TRUE(program->logContains("Megaphone: asked", 60000)) << program->log().toStdString();
        const QString page = pageAlone(*program, "Vellorin survey");
        closeAsTheWindowManagerDoes(page);
        mainWindowOpens(*program, page);
        quit(*program);
        const QString log = program->log();
        EXPECT_TRUE(
            log.contains("XQMegaphoneController received webView:runJavaScriptAlertPanelWithMessage: with 'hi'"))
            << log.toStdString();
        EXPECT_TRUE(log.contains("the page's request was refused: the permission Notifications for"));
        EXPECT_TRUE(log.contains("the page's request was refused: the permission Geolocation for"));
        EXPECT_TRUE(log.contains("the page's request was refused: downloading " + server.url("/download.bin")));
        defaults.synchronize();
        EXPECT_EQ(defaults.arrayForKey(QStringLiteral("MegaphoneDismissedUUIDs")), QVariantList{});
    }

    launch = 1;
    const auto program = start("news.log");
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(program->logContains("Megaphone: hello from the page", 60000)) << program->log().toStdString();
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return QFileInfo::exists(opened); }, 10000));
    const QString page = pageAlone(*program, "Vellorin news");
    // The whole page: its body with the margins it stands in (8 on every side), no scroll bar.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return windowSize(page) == QSize(496, 316); }, 10000))
        << "the page's window is " << windowSize(page).width() << "x" << windowSize(page).height();
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("announcement-page").isEmpty());
    // A click on the page's button closes it through the page's own bridge.
    const TestSupport::ProcessResult clicked = TestSupport::runProcess(
        "xdotool", QStringList{"mousemove", "--window", page, "240", "200", "click", "1"}, 10000);
    EXPECT_TRUE(clicked.finished && clicked.exitCode == 0) << clicked.standardError.toStdString();
    mainWindowOpens(*program, page);
    settle();
    EXPECT_FALSE(TestSupport::keepScreenshotOfScreen("main-window-after-announcement").isEmpty());
    quit(*program);
    EXPECT_TRUE(program->log().contains("file:///etc/passwd, which is not an http or https address"));
    EXPECT_EQ(QString::fromUtf8(readAll(opened)), "https://example.com/offer\n");
    defaults.synchronize();
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("MegaphoneDismissedUUIDs")), QVariantList{uuids[1]});
}

// As root, Qt's web engine ends the whole process as it starts unless its sandbox is switched off, which the program
// does not do: an announcement to show stays unshown and unseen, one log line says why, and the main window opens.
TEST_F(GraphicalProgram, AsRootAnAnnouncementThatCannotBeShownLeavesTheStartToTheMainWindow) {
    if (getuid() != 0) GTEST_SKIP() << "the web engine refuses its sandbox to root only";
    const QString uuid = QStringLiteral("6d1f3a2b-0c4e-4e8a-9b7d-5f2a1c3e4d50");
    TestSupport::LocalHttpServer server([&](const QByteArray& target, const QByteArray&) {
        TestSupport::LocalHttpServer::Answer answer;
        if (target.startsWith("/feed?")) {
            answer.body = QStringLiteral(R"([{"UUID": "%1", "minCnt": -1, "URL": "%2"}])")
                              .arg(uuid, server.url(QStringLiteral("/page")))
                              .toUtf8();
        } else {
            answer.contentType = "text/html";
            answer.body = "<html><body>news</body></html>";
        }
        return answer;
    });
    ASSERT_TRUE(server.isListening());
    Platform::UserDefaults defaults(path("config/Vellorin.ini"));
    defaults.setObject(server.url(QStringLiteral("/feed")), QStringLiteral("XQMegaphoneURL"));
    defaults.synchronize();
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    BackgroundProgram program({"-l", "info"}, path("root.log"));
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.logContains("megaphone returning")) << program.log().toStdString();
    ASSERT_TRUE(windowCountIs(1)) << program.log().toStdString();
    EXPECT_EQ(windowsTitled("Vellorin"), programWindows()) << "the main window, not a page";
    const QString refusal = QStringLiteral(
                                "The announcement %1 is not shown: the web engine does not run as root with "
                                "its sandbox, which Vellorin keeps on.")
                                .arg(uuid);
    EXPECT_EQ(program.log().count(refusal), 1) << program.log().toStdString();
    typeInto(programWindows().value(0), "ctrl+q");
    EXPECT_EQ(program.wait(30000), 0) << program.log().toStdString();
    defaults.synchronize();
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("MegaphoneDismissedUUIDs")), QVariantList{}) << "unseen";
}
