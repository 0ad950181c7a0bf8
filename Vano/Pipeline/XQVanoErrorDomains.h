// The domains of the pipeline's user-facing errors: severity (fatal, warning, message) and scope (the
// batch or one clip). The silent domain marks a channel that stopped early to ask its file converter for a
// restart; it is never shown.
#pragma once

#include <QString>

#include "Platform/Error.h"

inline const QString kXQVanoBatchFatal = QStringLiteral("XQVanoBatchFatal");
inline const QString kXQVanoBatchWarning = QStringLiteral("XQVanoBatchWarning");
inline const QString kXQVanoBatchMessage = QStringLiteral("XQVanoBatchMessage");
inline const QString kXQVanoClipFatal = QStringLiteral("XQVanoClipFatal");
inline const QString kXQVanoClipWarning = QStringLiteral("XQVanoClipWarning");
inline const QString kXQVanoClipMessage = QStringLiteral("XQVanoClipMessage");

// The problem of an output whose file exists already; shown as it reads, and the key by which the user's
// acceptance lets that file be replaced.
inline const QString kXQVanoOverwriteWarning = QStringLiteral("⚠️Destination file will be overwritten.");

inline const QString kXQVanoUserSilentErrorDomain = QStringLiteral("com.vuvezezovuzu.usersilent");
inline constexpr qint64 kXQVanoUserSilentErrorCode = -1;

// The silent restart request of a channel converter.
inline Platform::ErrorRef XQVanoMakeUserSilentError() {
    return std::make_shared<const Platform::Error>(kXQVanoUserSilentErrorDomain, kXQVanoUserSilentErrorCode);
}
inline bool XQVanoIsUserSilentError(const Platform::ErrorRef& error) {
    return error && error->domain() == kXQVanoUserSilentErrorDomain && error->code() == kXQVanoUserSilentErrorCode;
}
