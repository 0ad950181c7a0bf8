// The pages of the maker's documentation web site that the preference panes' "Learn More" buttons open. The site's
// host is one build setting (VELLORIN_DOCUMENTATION_HOST), empty by default: then there is no page to open.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace TLVSystemServicesInjection {

class SystemWorkspace;

// The host the build was given.
QString documentationHost();

// "https://", the host, then the path ("/app/vellorin/docs/general"), when that is a valid address whose host is
// exactly the one given; nothing for an empty or unusable host.
std::optional<QUrl> documentationPage(const QString& path, const QString& host = documentationHost());

// Why a "Learn More" has no page to open, for the tooltip of the button it disables.
QString noDocumentationPageText();

// Hands the page to open; without one it opens nothing and says so once per process on the log.
void openDocumentationPage(const std::optional<QUrl>& page, const std::function<void(const QUrl&)>& open);
// The page at the path of this build's documentation web site, opened in the workspace (the desktop's when none
// is given).
void openDocumentationPage(const QString& path, SystemWorkspace* workspace = nullptr);

}  // namespace TLVSystemServicesInjection
