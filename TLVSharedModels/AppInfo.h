// What shared code knows of the running application: name, version, build number, identifier, URL scheme and
// the rest of its bundle information, with the release type the version implies and the ribbon a pre-release
// build shows. The program's own record is AppInfo::main(), which the build writes once from the project's
// name and version, the build number, the identifier and the URL scheme: every place that names the program
// (output files, the application object, the command URLs) reads it from there, and the desktop entry is written
// from the same values.
#pragma once

#include <QIcon>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "TLVSharedExtensions/Publisher.h"
#include "TLVSharedModels/Ribbon.h"
#include "TLVSharedModels/Version.h"

namespace TLVSharedModels {

enum class ReleaseType { alpha, beta, production };

inline bool isProduction(ReleaseType type) { return type == ReleaseType::production; }

// A bundle as the application info reads it: its information entries under the platform's keys
// ("CFBundleName", "CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier", "CFBundleURLTypes",
// "NSHumanReadableCopyright"), where it is, and the folder that holds its resources.
struct AppBundle {
    std::optional<QVariantMap> infoDictionary;  // absent: the bundle has none
    QUrl bundleURL;
    std::optional<QUrl> executableURL;
    QString resourcesPath;  // empty: no resources

    // The running program: the entries the build wrote, the program's folder and file, its resources folder.
    static AppBundle main();

    // "CFBundleShortVersionString" read as a version; absent when it is missing, not text, or not a version.
    std::optional<Version> version() const;
    // The resource "<name>.<extension>"; absent when the bundle holds no such file.
    std::optional<QUrl> urlForResource(const QString& name, const QString& extension) const;
};

class AppInfo {
public:
    // Stores the values; the release type follows from the version.
    AppInfo(QString name, Version version, QString buildNumber, QString bundleId, QUrl bundleURL,
            std::optional<QUrl> executableURL, std::optional<QString> urlScheme, std::optional<QString> copyright,
            std::optional<QUrl> acknowledgments);

    // Absent when the bundle has no information entries or no version that reads; the missing entries besides
    // give empty texts or absent values. The URL scheme is the first scheme of the first URL type.
    static std::optional<AppInfo> fromBundle(const AppBundle& bundle);
    // The running program's, read afresh from AppBundle::main() on each call. The build always writes a version
    // that reads; if it did not, this stops the program (a build defect).
    static AppInfo main();
    // For previews of views: "PreviewAppName" 13.37 (1337), a production build.
    static AppInfo forPreview();

    const QString& name() const { return name_; }
    const Version& version() const { return version_; }
    const QString& buildNumber() const { return buildNumber_; }
    const QString& bundleId() const { return bundleId_; }
    const QUrl& bundleURL() const { return bundleURL_; }
    const std::optional<QUrl>& executableURL() const { return executableURL_; }
    ReleaseType releaseType() const { return releaseType_; }
    const std::optional<QString>& urlScheme() const { return urlScheme_; }
    const std::optional<QString>& copyright() const { return copyright_; }
    const std::optional<QUrl>& acknowledgments() const { return acknowledgments_; }

    // The application's icon (empty while the application sets none).
    static QIcon icon();

    // For an alpha or a beta build, the ribbon that says so ("3.0a(b12)", "Beta 3.0β(b12)"), level 0, doing
    // nothing when clicked; none for a production build. Each subscription gets no ribbon at once, on the
    // subscribing thread, then the build's ribbon (or again none) 4 seconds later on the scheduler, and finishes.
    TLVSharedExtensions::Publisher<std::optional<Ribbon>> ribbonPublisher(
        std::shared_ptr<TLVSharedExtensions::Scheduler> scheduler = TLVSharedExtensions::Scheduler::mainQueue()) const;

private:
    QString name_;
    Version version_;
    QString buildNumber_;
    QString bundleId_;
    QUrl bundleURL_;
    std::optional<QUrl> executableURL_;
    ReleaseType releaseType_;
    std::optional<QString> urlScheme_;
    std::optional<QString> copyright_;
    std::optional<QUrl> acknowledgments_;
};

}  // namespace TLVSharedModels
