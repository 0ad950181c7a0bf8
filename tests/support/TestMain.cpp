// GoogleTest entry for every test executable. It gives each run a private config and data folder
// (so no test touches a real profile) and creates the Qt application object the code expects: a
// QCoreApplication, a QGuiApplication (GUI) or a QApplication (WIDGETS) on the offscreen platform, or a
// QApplication on a private X server started for the run (XVFB).
// A test executable runs the same on its own as under CTest: the resources folder, the shared test-media
// folder and the offscreen platform default to what the build configured, unless the environment says
// otherwise.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "Platform/LogSink.h"
#include "Platform/UserDefaults.h"

#ifdef VELLORIN_TEST_GUI
#include <QGuiApplication>
#endif
#if defined(VELLORIN_TEST_WIDGETS) || defined(VELLORIN_TEST_XVFB)
#include <QApplication>
#endif
#ifdef VELLORIN_TEST_XVFB
#include <cstdio>
#include <optional>

#include "tests/support/Xvfb.h"
#endif

// The sanitizers read these before main; the environment (as scripts/test.sh sets it) still wins.
extern "C" const char* __lsan_default_options() { return "suppressions=\"" VELLORIN_TEST_LSAN_SUPPRESSIONS "\""; }
extern "C" const char* __asan_default_options() { return "suppressions=\"" VELLORIN_TEST_ASAN_SUPPRESSIONS "\""; }
#if defined(__SANITIZE_THREAD__)
// FFmpeg and Qt are built without ThreadSanitizer: the memory calls they make (memcpy, free, operator new) reach
// the sanitizer without the atomics that order them and read as races. Calls from those libraries are not
// checked; their locks still count, and every access of our own code, on any thread, is.
extern "C" const char* __tsan_default_options() {
    return "ignore_noninstrumented_modules=1:suppressions=\"" VELLORIN_TEST_TSAN_SUPPRESSIONS "\"";
}
#endif

namespace {

void setDefault(const char* name, const QByteArray& value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir profile;
    setDefault("VELLORIN_CONFIG_DIR", profile.filePath("config").toUtf8());
    setDefault("VELLORIN_DATA_DIR", profile.filePath("data").toUtf8());
    setDefault("VELLORIN_RESOURCES_DIR", VELLORIN_TEST_RESOURCES_DIR);
    setDefault("VELLORIN_TEST_MEDIA_DIR", VELLORIN_TEST_MEDIA_DIR);
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("VELLORIN_TEST_ARTEFACTS_DIR", VELLORIN_TEST_ARTEFACTS_DIR);

    // Tests read the kit's info and warning lines, as the program shows them with "-l info". A test about
    // the threshold itself sets its own.
    Platform::setLogThreshold(Platform::LogSeverity::info);

#ifdef VELLORIN_TEST_XVFB
    // Listing the tests (as CTest does before every run) needs no display.
    std::optional<TestSupport::Xvfb> xvfb;
    if (!GTEST_FLAG_GET(list_tests)) {
        xvfb.emplace();
        if (!xvfb->isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(xvfb->error()));
            return 1;
        }
        xvfb->exportToEnvironment();
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
#endif

#ifdef VELLORIN_TEST_GUI
    QGuiApplication app(argc, argv);
#elif defined(VELLORIN_TEST_WIDGETS) || defined(VELLORIN_TEST_XVFB)
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    int result = RUN_ALL_TESTS();
    // Under CTest, a run whose every case was skipped says so by its exit status (cmake/TestProcesses.cmake).
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (const int skipped = qEnvironmentVariableIntValue("VELLORIN_TEST_SKIPPED_EXIT_STATUS");
        skipped && result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        result = skipped;
    // What the tests left unwritten in the user defaults goes into the profile now; written at exit, it would
    // make the profile's folder again after it is gone.
    Platform::UserDefaults::standard().synchronize();
    return result;
}
