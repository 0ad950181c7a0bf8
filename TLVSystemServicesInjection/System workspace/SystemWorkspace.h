// The injectable way to reach the desktop: open URLs and documents, find applications and icons, and show
// files in the file browser. Workspace implements it over the freedesktop conventions; what the Linux
// desktop has no equivalent for reports failure (false, nothing or WorkspaceError).
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QMimeType>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

namespace TLVSystemServicesInjection {

// How documents are opened with a chosen application.
struct OpenConfiguration {
    bool activates = true;
};

struct RunningApplication {
    QString bundleIdentifier;
    qint64 processIdentifier = 0;
};

enum class IconCreationOptions : unsigned { none = 0, excludeQuickDrawElementsIconCreationOption = 1 << 1 };

class WorkspaceError : public std::runtime_error {
public:
    explicit WorkspaceError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& localizedDescription() const { return description_; }

private:
    QString description_;
};

class SystemWorkspace {
public:
    virtual ~SystemWorkspace() = default;

    virtual bool open(const QUrl& url) = 0;
    // Blocks until the application has been started; throws WorkspaceError.
    virtual RunningApplication open(const QList<QUrl>& urls, const QUrl& applicationURL,
                                    const OpenConfiguration& configuration) = 0;
    // The default application (its desktop entry) for a document, or for a type of content.
    virtual std::optional<QUrl> urlForApplication(const QUrl& documentURL) = 0;
    virtual std::optional<QUrl> urlForApplication(const QMimeType& contentType) = 0;
    // The desktop entry named by an application identifier ("org.kde.dolphin").
    virtual std::optional<QUrl> urlForApplicationWithBundleIdentifier(const QString& bundleIdentifier) = 0;
    virtual QIcon icon(const QMimeType& contentType) = 0;
    // No image removes a custom icon.
    virtual bool setIcon(const std::optional<QImage>& image, const QString& file, IconCreationOptions options) = 0;
    virtual void activateFileViewerSelecting(const QList<QUrl>& urls) = 0;
};

class Workspace : public SystemWorkspace {
public:
    // The instance callers hand in.
    static Workspace& shared();

    // Opening needs a running graphical application; without one it fails.
    bool open(const QUrl& url) override;
    // Not on Linux: there is no launch of a chosen application with documents; throws WorkspaceError.
    RunningApplication open(const QList<QUrl>& urls, const QUrl& applicationURL,
                            const OpenConfiguration& configuration) override;
    std::optional<QUrl> urlForApplication(const QUrl& documentURL) override;
    std::optional<QUrl> urlForApplication(const QMimeType& contentType) override;
    std::optional<QUrl> urlForApplicationWithBundleIdentifier(const QString& bundleIdentifier) override;
    QIcon icon(const QMimeType& contentType) override;
    // Not on Linux: the desktop keeps no custom file icons; always false.
    bool setIcon(const std::optional<QImage>& image, const QString& file, IconCreationOptions options) override;
    // Asks the desktop's file manager to show the items; without one, opens the first item's folder. With an
    // application running it returns at once and the answer comes through its event loop.
    void activateFileViewerSelecting(const QList<QUrl>& urls) override;
};

}  // namespace TLVSystemServicesInjection
