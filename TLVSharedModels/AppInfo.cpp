/*
 * Gathers the running program's information entries, paths and resources into an AppBundle and
 * turns that into an AppInfo value. AppInfo::main() calls AppBundle::main() and passes the result
 * to fromBundle, which reads the version first and gives up without one, while other entries may
 * be missing. The constructor derives the release type from the version, and ribbonPublisher later
 * picks the ribbon by it. The entry readers test the stored type and convert nothing, so an entry
 * of the wrong type counts as missing.
 */
#include "TLVSharedModels/AppInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "PellixKit/Core/ResourceBundle.h"
#include "TLVSharedModels/MainBundleInfo.h"

namespace TLVSharedModels {
namespace {

// An entry read as text: only a text counts, not a number that could be written as one.
std::optional<QString> textEntry(const QVariantMap& info, const QString& key) {
    const auto found = info.constFind(key);
    if (found == info.constEnd() || found->metaType().id() != QMetaType::QString) return std::nullopt;
    return found->toString();
}

// A QStringList in a QVariant has its own type id and would fail a test for QVariantList alone, so
// both are taken. Any other value, a missing entry included, is absent rather than an empty list.
std::optional<QVariantList> listEntry(const QVariant& value) {
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantList) return value.toList();
    if (type == QMetaType::QStringList) return value.toList();
    return std::nullopt;
}

// The first scheme of the first URL type, when the types are a list of dictionaries and that type's schemes a
// list of texts.
std::optional<QString> urlSchemeEntry(const QVariantMap& info) {
    const std::optional<QVariantList> types = listEntry(info.value(QStringLiteral("CFBundleURLTypes")));
    if (!types || types->isEmpty()) return std::nullopt;
    // One entry that is no dictionary rejects the whole list, even when the first is sound. The
    // loop over the schemes is as strict: "a" followed by the number 5 gives no scheme, although
    // "a" alone would.
    for (const QVariant& type : *types) {
        if (type.metaType().id() != QMetaType::QVariantMap) return std::nullopt;
    }
    const std::optional<QVariantList> schemes =
        listEntry(types->first().toMap().value(QStringLiteral("CFBundleURLSchemes")));
    if (!schemes || schemes->isEmpty()) return std::nullopt;
    for (const QVariant& scheme : *schemes) {
        if (scheme.metaType().id() != QMetaType::QString) return std::nullopt;
    }
    return schemes->first().toString();
}

// Alpha is tested first, so a version that answers yes to both tests counts as alpha.
ReleaseType releaseTypeOf(const Version& version) {
    if (version.isAlpha()) return ReleaseType::alpha;
    if (version.isBeta()) return ReleaseType::beta;
    return ReleaseType::production;
}

// Read from /proc so it works before (or without) an application object.
std::optional<QString> executablePath() {
    // With an error code the call reports failure here instead of throwing, and the path is then
    // simply absent.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return QString::fromStdString(exe.string());
}

}  // namespace

AppBundle AppBundle::main() {
    AppBundle bundle;
    bundle.infoDictionary = mainBundleInfoDictionary();
    const std::optional<QString> executable = executablePath();
    // Without a path both addresses keep their defaults: executableURL absent, bundleURL empty.
    if (executable) {
        bundle.executableURL = QUrl::fromLocalFile(*executable);
        bundle.bundleURL = QUrl::fromLocalFile(QFileInfo(*executable).absolutePath() + u'/');
    }
    // When no folder is located resourcesPath stays empty, which urlForResource tests before it
    // looks for anything.
    if (const auto resources = PellixKit::Bundle::locate(PellixKit::Bundle::candidateFolders()))
        bundle.resourcesPath = resources->path();
    return bundle;
}

std::optional<Version> AppBundle::version() const {
    if (!infoDictionary) return std::nullopt;
    const std::optional<QString> text = textEntry(*infoDictionary, QStringLiteral("CFBundleShortVersionString"));
    if (!text) return std::nullopt;
    // The constructor reports a text that is no version by throwing; only that error becomes an
    // absent value, other exceptions pass through.
    try {
        return Version(*text);
    } catch (const Version::Error&) {
        return std::nullopt;
    }
}

std::optional<QUrl> AppBundle::urlForResource(const QString& name, const QString& extension) const {
    if (resourcesPath.isEmpty()) return std::nullopt;
    const QUrl url = PellixKit::Bundle(resourcesPath).urlForResource(name, extension);
    // An empty address is how a resource that was not found shows here; callers get an absent
    // value instead.
    if (url.isEmpty()) return std::nullopt;
    return url;
}

// releaseType_ is computed from the member version_, not from the parameter, which has been moved
// from by then. Members are initialised in the order the class declares them, so version_ must
// stay declared before releaseType_.
AppInfo::AppInfo(QString name, Version version, QString buildNumber, QString bundleId, QUrl bundleURL,
                 std::optional<QUrl> executableURL, std::optional<QString> urlScheme, std::optional<QString> copyright,
                 std::optional<QUrl> acknowledgments)
    : name_(std::move(name)),
      version_(std::move(version)),
      buildNumber_(std::move(buildNumber)),
      bundleId_(std::move(bundleId)),
      bundleURL_(std::move(bundleURL)),
      executableURL_(std::move(executableURL)),
      releaseType_(releaseTypeOf(version_)),
      urlScheme_(std::move(urlScheme)),
      copyright_(std::move(copyright)),
      acknowledgments_(std::move(acknowledgments)) {}

std::optional<AppInfo> AppInfo::fromBundle(const AppBundle& bundle) {
    std::optional<Version> version = bundle.version();
    if (!version) return std::nullopt;
    // version() is absent without a dictionary, so once a version was read infoDictionary holds a
    // value and may be dereferenced.
    const QVariantMap& info = *bundle.infoDictionary;
    return AppInfo(textEntry(info, QStringLiteral("CFBundleName")).value_or(QString()), std::move(*version),
                   textEntry(info, QStringLiteral("CFBundleVersion")).value_or(QString()),
                   textEntry(info, QStringLiteral("CFBundleIdentifier")).value_or(QString()), bundle.bundleURL,
                   bundle.executableURL, urlSchemeEntry(info),
                   textEntry(info, QStringLiteral("NSHumanReadableCopyright")),
                   bundle.urlForResource(QStringLiteral("Acknowledgments"), QStringLiteral("rtf")));
}

AppInfo AppInfo::main() {
    std::optional<AppInfo> info = fromBundle(AppBundle::main());
    // qFatal does not return, so the dereference below is reached only with a value.
    if (!info) qFatal("The program's bundle information has no version that reads: the build wrote it wrongly.");
    return std::move(*info);
}

AppInfo AppInfo::forPreview() {
    return AppInfo(QStringLiteral("PreviewAppName"), Version(QStringLiteral("13.37")), QStringLiteral("1337"),
                   QStringLiteral("preview.bundle.id"), QUrl::fromLocalFile(QStringLiteral("/path/to/bundle")),
                   std::nullopt, std::nullopt, QStringLiteral("copyrightForPreview"),
                   QUrl(QStringLiteral("/some/link/to/acknowledgments")));
}

QIcon AppInfo::icon() { return QGuiApplication::windowIcon(); }

TLVSharedExtensions::Publisher<std::optional<Ribbon>> AppInfo::ribbonPublisher(
    std::shared_ptr<TLVSharedExtensions::Scheduler> scheduler) const {
    using namespace TLVSharedExtensions;
    std::optional<Ribbon> ribbon;
    // Both values go in through one arg call, so a "%2" inside the version text would not be
    // replaced by the build number, as it would with chained calls.
    const QString text = QStringLiteral("%1(b%2)").arg(version_.description(), buildNumber_);
    if (releaseType_ == ReleaseType::alpha) ribbon = Ribbon(text, Ribbon::Background::solidBlue, Priority::least());
    if (releaseType_ == ReleaseType::beta)
        ribbon = Ribbon(QStringLiteral("Beta ") + text, Ribbon::Background::purpleGradient, Priority::least());
    // The ribbon is settled now and captured by value, so a subscription does not depend on this
    // AppInfo still existing. The captured scheduler pointer keeps the scheduler alive as long as
    // the closure.
    return Publisher<std::optional<Ribbon>>(
        [ribbon, scheduler](SubscriberPtr<std::optional<Ribbon>, Never> subscriber) {
            subscriber->receive(std::nullopt);
            return scheduler->schedule(std::chrono::seconds(4), [ribbon, subscriber] {
                subscriber->receive(ribbon);
                // Completion comes after the ribbon in the same scheduled call, so a subscriber
                // has both values before the end.
                subscriber->receiveCompletion(std::nullopt);
            });
        });
}

}  // namespace TLVSharedModels
