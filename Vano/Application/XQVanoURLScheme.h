// The application's URL scheme ("vellorin:" followed by a command path and a query) as other programs and web
// pages hand it over, read as raw text: the command path and the query are what follows "vellorin:" and the
// first "?", exactly as written, and only the query's keys and values are percent-decoded.
#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace Vano {

// The scheme's name, as the desktop entry declares it.
const QString& urlScheme();

// Whether the text is a URL of the application's scheme (the scheme compared without regard to case).
bool isApplicationURL(const QString& text);

// The raw text after "<scheme>:", query included; nothing when the text is not of the scheme.
std::optional<QString> resourceSpecifier(const QString& urlText);

// The command an address names: its resource specifier's first path segment ("frobnicate" of
// "//frobnicate?x=1"), empty when it names none.
QString commandName(const QString& resourceSpecifier);

// The raw text after the first "?"; nothing when there is none.
std::optional<QString> rawQuery(const QString& urlText);

// The text with every "%XX" replaced by its byte; nothing when a "%" is not followed by two hexadecimal digits
// or the bytes are not UTF-8. "+" stays "+".
std::optional<QString> removingPercentEncoding(const QString& text);

// The query's pairs: the query is split at every "&", each piece at every "="; a piece that does not give
// exactly two parts, or whose key or value does not decode, is skipped, and a later key replaces an earlier one.
QHash<QString, QString> queryDictionary(const QString& query);

}  // namespace Vano
