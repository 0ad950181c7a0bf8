/*
 * Takes an address apart by plain text searches and decodes only at the very end.
 * resourceSpecifier strips the scheme once isApplicationURL has accepted it, and commandName works
 * on that remainder; rawQuery cuts out the text that queryDictionary splits. Splitting comes
 * before decoding, so a "%26" or "%3D" inside a value turns into "&" or "=" without breaking the
 * pair.
 */
#include "Vano/Application/XQVanoURLScheme.h"

#include <QStringDecoder>
#include <QStringList>

#include "TLVSharedModels/AppInfo.h"

namespace Vano {
namespace {

int percentDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QString schemePrefix() { return urlScheme() + u':'; }

}  // namespace

const QString& urlScheme() {
    // The scheme the desktop entry declares: both are written from the build's one value.
    static const QString scheme = TLVSharedModels::AppInfo::main().urlScheme().value_or(QString());
    return scheme;
}

bool isApplicationURL(const QString& text) { return text.startsWith(schemePrefix(), Qt::CaseInsensitive); }

std::optional<QString> resourceSpecifier(const QString& urlText) {
    if (!isApplicationURL(urlText)) return std::nullopt;
    return urlText.mid(schemePrefix().size());
}

QString commandName(const QString& resourceSpecifier) {
    // The query goes first, so a slash inside it cannot count as a path separator:
    // "//frobnicate/a?p=b/c" is cut to "//frobnicate/a", then "frobnicate/a", then "frobnicate".
    QString command = resourceSpecifier.section(u'?', 0, 0);
    while (command.startsWith(u'/')) command.remove(0, 1);
    return command.section(u'/', 0, 0);
}

std::optional<QString> rawQuery(const QString& urlText) {
    const qsizetype mark = urlText.indexOf(u'?');
    if (mark < 0) return std::nullopt;
    // A "?" at the very end gives an empty query, not nothing; further "?" stay in the text.
    return urlText.mid(mark + 1);
}

std::optional<QString> removingPercentEncoding(const QString& text) {
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c != '%') {
            decoded.append(c);
            continue;
        }
        // Both digits must exist: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65, "A".
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = percentDigitValue(encoded[i + 1]);
        const int low = percentDigitValue(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded.append(static_cast<char>(high * 16 + low));
        // Skipping the digits keeps decoding to one pass: "%2541" becomes "%41", not "A".
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of being held for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(decoded);
    if (utf8.hasError()) return std::nullopt;
    return result;
}

QHash<QString, QString> queryDictionary(const QString& query) {
    QHash<QString, QString> pairs;
    if (query.isEmpty()) return pairs;
    for (const QString& piece : query.split(u'&')) {
        // Empty parts are kept, so "a=" stores an empty value, while "a" and "a=b=c" are skipped.
        const QStringList parts = piece.split(u'=');
        if (parts.size() != 2) continue;
        const std::optional<QString> key = removingPercentEncoding(parts[0]);
        const std::optional<QString> value = removingPercentEncoding(parts[1]);
        if (!key || !value) continue;
        pairs.insert(*key, *value);
    }
    return pairs;
}

}  // namespace Vano
