/*
 * Builds a documentation address from the build's host and a path, and passes it to an opener only
 * when it parses back to exactly those parts. The path overload joins the steps: build, check,
 * then open in the given or shared workspace.
 */
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"

#include <QCoreApplication>
#include <atomic>

#include "TLVSystemServicesInjection/Diagnostics.h"
#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

namespace TLVSystemServicesInjection {

QString documentationHost() { return QStringLiteral(VELLORIN_DOCUMENTATION_HOST); }

std::optional<QUrl> documentationPage(const QString& path, const QString& host) {
    if (host.isEmpty()) return std::nullopt;
    // QUrl lowercases the host, hence the toLower below. With "example.org:8080" the parsed host
    // is "example.org", which differs, so there is no page; a "?" in the path fails the path
    // comparison likewise.
    const QUrl page(QStringLiteral("https://") + host + path, QUrl::StrictMode);
    // A host with a path, a port or credentials in it, or characters no host has, names another page.
    if (!page.isValid() || page.host().isEmpty() || page.host() != host.toLower() || page.path() != path)
        return std::nullopt;
    return page;
}

QString noDocumentationPageText() {
    return QCoreApplication::translate("Localizable",
                                       "This build of Vellorin names no documentation web site: there is no page to "
                                       "open.");
}

void openDocumentationPage(const std::optional<QUrl>& page, const std::function<void(const QUrl&)>& open) {
    if (page) {
        open(*page);
        return;
    }
    static std::atomic_bool told = false;
    // The exchange returns the former value, so just one caller logs, even when several threads
    // arrive together.
    if (!told.exchange(true)) {
        writeDiagnostic(
            QStringLiteral("Learn More opens nothing: this build has no documentation web site "
                           "(VELLORIN_DOCUMENTATION_HOST is empty or not a host name)."));
    }
}

void openDocumentationPage(const QString& path, SystemWorkspace* workspace) {
    openDocumentationPage(documentationPage(path),
                          [workspace](const QUrl& page) { (workspace ? *workspace : Workspace::shared()).open(page); });
}

}  // namespace TLVSystemServicesInjection
