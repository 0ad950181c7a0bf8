/*
 * Checks how an app record is read from a bundle's dictionary or built from plain values, how the
 * version's suffix settles the release type, and which ribbon a build then publishes. Small
 * builders turn a few dictionary entries into a bundle, so a test states just the entry it is
 * about. A ribbon is flattened to one line of text, which lets title, background and level be
 * compared together. The ribbon's delay runs on a scheduler moved by hand, so its four seconds
 * cost no real waiting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantList>
#include <chrono>
#include <memory>

#include "TLVSharedExtensions/Scheduler.h"
#include "TLVSharedModels/AppInfo.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedModels;
using namespace TLVSharedExtensions;
using namespace std::chrono_literals;

namespace {

// The bundle URL is fixed, so a test can expect it back from the record. The executable's URL and
// the resources path keep their defaults; a test that needs them sets them on the returned bundle.
AppBundle bundleWith(QVariantMap info) {
    AppBundle bundle;
    bundle.infoDictionary = std::move(info);
    bundle.bundleURL = QUrl::fromLocalFile("/opt/app/");
    return bundle;
}

// A bundle without a version text gives no record at all, so tests of other entries add theirs
// through here. The version goes in last and replaces an entry of the same key in the extra ones.
QVariantMap versioned(const QString& version, QVariantMap more = {}) {
    more.insert("CFBundleShortVersionString", version);
    return more;
}

// The fixed version makes the record itself readable, so an absent scheme can only come from the
// URL types.
QVariantMap urlTypes(const QVariantList& types) { return versioned("1.0", {{"CFBundleURLTypes", types}}); }

// Takes any variant instead of a list, so that a case can put in a wrong shape such as a bare
// text.
QVariantMap schemes(const QVariant& list) { return QVariantMap{{"CFBundleURLSchemes", list}}; }

QString describe(const std::optional<Ribbon>& ribbon) {
    if (!ribbon) return "none";
    // Indexed by the enumerator's number: the names must stand in the order of Ribbon::Background,
    // and a new background needs its name here.
    const char* backgrounds[] = {"solidRed", "solidBlue", "purpleGradient"};
    return QString("%1 %2 %3")
        .arg(ribbon->title(), backgrounds[int(ribbon->background())])
        .arg(ribbon->priority().level);
}

// Just the version and the build number vary, the two values that show up in a ribbon's title.
AppInfo build(const QString& version, const QString& buildNumber) {
    return AppInfo("App", Version(version), buildNumber, "id", QUrl(), std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt);
}

}  // namespace

TEST(AppInfo, ReadFromBundleInformation) {
    // The version decides whether there is a record and which release type it is.
    const std::pair<const char*, std::optional<ReleaseType>> versions[] = {
        {"1.2.3b", ReleaseType::beta},
        {"1.2α", ReleaseType::alpha},
        {"1.2", ReleaseType::production},
        {"1.2ß", ReleaseType::beta},
        {"1.2a", ReleaseType::alpha},
        {"1.2x", std::nullopt},
        {"", std::nullopt},
    };
    // The table's α and ß are UTF-8 bytes, hence fromUtf8 below. Both b and ß read as beta, both a
    // and α as alpha, no suffix as production; an x spoils the whole version and so the record.
    for (const auto& [text, type] : versions) {
        SCOPED_TRACE(text);
        const auto info = AppInfo::fromBundle(bundleWith(versioned(QString::fromUtf8(text))));
        // Stops here on a mismatch, because the next step dereferences both optionals.
        ASSERT_EQ(info.has_value(), type.has_value());
        if (info) {
            EXPECT_EQ(info->releaseType(), *type);
        }
    }
    EXPECT_FALSE(AppInfo::fromBundle(AppBundle{}));
    EXPECT_FALSE(AppInfo::fromBundle(bundleWith({{"CFBundleName", "App"}})));
    EXPECT_FALSE(AppInfo::fromBundle(bundleWith({{"CFBundleShortVersionString", 1.5}}))) << "a number is no text";
    EXPECT_FALSE(AppBundle{}.version());
    // What follows the space is dropped: "2.0 (7)" leaves the value "2.0".
    EXPECT_EQ(bundleWith(versioned("2.0 (7)")).version()->value(), "2.0");

    // Missing entries leave empty texts and absent values, never the whole record.
    const auto bare = AppInfo::fromBundle(bundleWith(versioned("1.2", {{"CFBundleVersion", 12}})));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name(), "");
    EXPECT_EQ(bare->buildNumber(), "") << "a number is no text";
    EXPECT_EQ(bare->bundleId(), "");
    EXPECT_FALSE(bare->urlScheme() || bare->copyright() || bare->acknowledgments() || bare->executableURL());
    EXPECT_EQ(bare->bundleURL(), QUrl::fromLocalFile("/opt/app/"));

    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    // The file stays empty: the record gives its address for being in the resources folder under
    // this name, whatever it contains.
    QFile acknowledgments(resources.filePath("Acknowledgments.rtf"));
    ASSERT_TRUE(acknowledgments.open(QIODevice::WriteOnly));
    acknowledgments.close();
    AppBundle full = bundleWith(versioned("3.1b", {{"CFBundleName", "Clip Tool"},
                                                   {"CFBundleVersion", "345"},
                                                   {"CFBundleIdentifier", "com.example.cliptool"},
                                                   {"NSHumanReadableCopyright", "© Example"}}));
    full.executableURL = QUrl::fromLocalFile("/opt/app/cliptool");
    full.resourcesPath = resources.path();
    const auto info = AppInfo::fromBundle(full);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name(), "Clip Tool");
    EXPECT_EQ(info->version().description(), "3.1b");
    EXPECT_EQ(info->buildNumber(), "345");
    EXPECT_EQ(info->bundleId(), "com.example.cliptool");
    EXPECT_EQ(info->copyright(), QString("© Example"));
    EXPECT_EQ(info->executableURL(), QUrl::fromLocalFile("/opt/app/cliptool"));
    EXPECT_EQ(info->acknowledgments(), QUrl::fromLocalFile(acknowledgments.fileName()));
}

// The scheme is the first of the first URL type; anything not shaped as a list of dictionaries of lists of texts
// gives none.
TEST(AppInfo, URLSchemeIsTheFirstOfTheFirstType) {
    // Both kinds of list are accepted, QVariantList and QStringList. One wrong element voids its
    // whole list: {1, "one"} does not fall through to "one", and a text next to a good URL type
    // loses that type's scheme too.
    const std::pair<QVariantMap, std::optional<QString>> cases[] = {
        {urlTypes({schemes(QVariantList{"one", "two"}), schemes(QVariantList{"three"})}), "one"},
        {urlTypes({schemes(QStringList{"listed"})}), "listed"},
        {urlTypes({}), std::nullopt},
        {urlTypes({schemes(QVariantList{})}), std::nullopt},
        {urlTypes({QVariantMap{}}), std::nullopt},
        {urlTypes({schemes(QVariantList{1, "one"})}), std::nullopt},
        {urlTypes({schemes("one")}), std::nullopt},
        {urlTypes({schemes(QVariantList{"one"}), "not a type"}), std::nullopt},
        {versioned("1.0", {{"CFBundleURLTypes", "one"}}), std::nullopt},
    };
    for (const auto& [info, scheme] : cases) {
        const auto read = AppInfo::fromBundle(bundleWith(info));
        // The record is there in every case; a malformed entry costs the scheme and nothing else.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->urlScheme(), scheme) << scheme.value_or("none").toStdString();
    }
}

TEST(AppInfo, MadeFromValuesForPreviewAndForThisProgram) {
    EXPECT_EQ(build("2.0α", "1").releaseType(), ReleaseType::alpha);
    EXPECT_TRUE(isProduction(build("2.0", "1").releaseType()));
    EXPECT_FALSE(isProduction(build("2.0b", "1").releaseType()));
    // Built from components and a suffix, since the text "2x" would not read as a version. This is
    // how an unknown suffix gets as far as the release type.
    EXPECT_TRUE(isProduction(
        AppInfo("App", Version({2}, "x"), "1", "id", QUrl(), std::nullopt, std::nullopt, std::nullopt, std::nullopt)
            .releaseType()))
        << "any other suffix counts as a release";

    const AppInfo preview = AppInfo::forPreview();
    EXPECT_EQ(preview.name(), "PreviewAppName");
    EXPECT_EQ(preview.version().description(), "13.37");
    EXPECT_EQ(preview.buildNumber(), "1337");
    EXPECT_EQ(preview.bundleId(), "preview.bundle.id");
    EXPECT_EQ(preview.bundleURL(), QUrl::fromLocalFile("/path/to/bundle"));
    EXPECT_EQ(preview.copyright(), QString("copyrightForPreview"));
    EXPECT_EQ(preview.acknowledgments(), QUrl("/some/link/to/acknowledgments"));
    // Made from a path without a scheme, unlike the bundle URL, which is a file URL.
    EXPECT_TRUE(preview.acknowledgments()->isRelative());
    EXPECT_FALSE(preview.executableURL() || preview.urlScheme());
    EXPECT_EQ(preview.releaseType(), ReleaseType::production);

    // This program's own record, as the build wrote it.
    const AppInfo program = AppInfo::main();
    EXPECT_EQ(program.name(), "Vellorin");
    EXPECT_EQ(program.bundleId(), "com.vuvezezovuzu.vellorin");
    EXPECT_EQ(program.urlScheme(), QString("vellorin"));
    EXPECT_FALSE(program.buildNumber().isEmpty());
    // The version is not pinned to a number, so raising it does not break the test; it needs two
    // components, as in 1.2.
    EXPECT_GE(program.version().components().size(), 2);
    // applicationFilePath needs a living application object, so the test program must have created
    // one before this runs.
    EXPECT_EQ(program.executableURL(), QUrl::fromLocalFile(QCoreApplication::applicationFilePath()));
    EXPECT_TRUE(AppInfo::icon().isNull()) << "the program sets no icon";
}

TEST(Ribbon, CopiesWithAPrefixOrABackground) {
    int clicks = 0;
    // The action counts through a reference, so a call made by way of a copy shows up in the same
    // counter.
    const Ribbon ribbon("Beta", Ribbon::Background::purpleGradient, 0.5, [&] { ++clicks; });
    EXPECT_EQ(describe(ribbon.prefix("New ")), "New Beta purpleGradient 0.5");
    const Ribbon red = ribbon.background(Ribbon::Background::solidRed);
    EXPECT_EQ(describe(red), "Beta solidRed 0.5");
    // The first parentheses fetch the action, the second call it.
    red.action()();
    EXPECT_EQ(clicks, 1) << "the action stays";
    EXPECT_EQ(describe(ribbon), "Beta purpleGradient 0.5") << "the original stays";
    // Made without an action; the ribbon must still hand out something that can be called.
    Ribbon changed("x", Ribbon::Background::solidBlue, Priority::top());
    changed.setTitle("y");
    changed.setPriority(Priority::low());
    changed.action()();  // does nothing
    EXPECT_EQ(describe(changed), "y solidBlue 0.25");
}

// Each subscription: no ribbon at once, the build's ribbon (or again none) 4 seconds later, then the end.
TEST(Ribbon, PublishedForPreReleaseBuildsAfterFourSeconds) {
    // A beta's title begins with "Beta", an alpha's is the bare version and build number, and each
    // has its own background. Both have level 0, so any ribbon of a higher level wins over them.
    const std::pair<AppInfo, QString> builds[] = {
        {build("3.0", "12"), "none"},
        {build("3.0β", "12"), "Beta 3.0β(b12) purpleGradient 0"},
        {build("3.0a", "12"), "3.0a(b12) solidBlue 0"},
        {build("2.1b", "345"), "Beta 2.1b(b345) purpleGradient 0"},
    };
    for (const auto& [info, delayed] : builds) {
        SCOPED_TRACE(delayed.toStdString());
        auto scheduler = std::make_shared<ManualScheduler>();
        QStringList events;
        // Stamps each event with the scheduler's time in milliseconds, so that one list comparison
        // checks values, order and timing.
        const auto record = [&](const QString& what) {
            events << QString("%1 at %2").arg(what).arg(scheduler->now().count());
        };
        const auto publisher = info.ribbonPublisher(scheduler);
        auto subscription = publisher.sink([&](const std::optional<Ribbon>& ribbon) { record(describe(ribbon)); },
                                           [&](Completion<Never>) { record("finished"); });
        // One millisecond short of the delay, so only the immediate "none" may be there. The step
        // after it reaches 4000 and brings the ribbon and the end together; a production build
        // gets a second "none" there.
        scheduler->advance(3999ms);
        EXPECT_EQ(events, QStringList{"none at 0"});
        scheduler->advance(1ms);
        EXPECT_EQ(events, (QStringList{"none at 0", delayed + " at 4000", "finished at 4000"}));

        // Another subscription runs its own sequence; released early, it gets nothing more.
        events.clear();
        // The clock stands at 4000 now, so this subscription's first event bears that time and its
        // ribbon would be due at 8000. Cancelling removes the waiting job, and the ten seconds
        // below pass 8000 without an event.
        auto early = publisher.sink([&](const std::optional<Ribbon>& ribbon) { record(describe(ribbon)); });
        early.cancel();
        EXPECT_EQ(scheduler->pendingCount(), 0u);
        scheduler->advance(10s);
        EXPECT_EQ(events, QStringList{"none at 4000"});
    }
}
