// GoogleTest entry for every test executable. It gives each run a private config and data folder
// (so no test touches a real profile) and creates the Qt application object the code expects.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "Platform/LogSink.h"
#include "Platform/UserDefaults.h"

#ifdef VELLORIN_TEST_GUI
#include <QGuiApplication>
#endif

#if defined(__SANITIZE_THREAD__)
// FFmpeg and Qt are built without ThreadSanitizer: the memory calls they make (memcpy, free, operator new) reach
// the sanitizer without the atomics that order them and read as races. Calls from those libraries are not
// checked; their locks still count, and every access of our own code, on any thread, is.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir profile;
    if (qEnvironmentVariableIsEmpty("VELLORIN_CONFIG_DIR"))
        qputenv("VELLORIN_CONFIG_DIR", profile.filePath("config").toUtf8());
    if (qEnvironmentVariableIsEmpty("VELLORIN_DATA_DIR"))
        qputenv("VELLORIN_DATA_DIR", profile.filePath("data").toUtf8());

    // Tests read the kit's info and warning lines, as the program shows them with "-l info". A test about
    // the threshold itself sets its own.
    Platform::setLogThreshold(Platform::LogSeverity::info);

#ifdef VELLORIN_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    // What the tests left unwritten in the user defaults goes into the profile now; written at exit, it would
    // make the profile's folder again after it is gone.
    Platform::UserDefaults::standard().synchronize();
    return result;
}
