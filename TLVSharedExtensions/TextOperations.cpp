/*
 * Edits and compares text by user-perceived characters (grapheme clusters) instead of UTF-16
 * units, and decodes byte buffers into strings. Characters walks a text from either end, and the
 * replacing, affix and subsequence functions are built on it, so a letter and its combining accent
 * are matched, replaced or removed together.
 */
#include "TLVSharedExtensions/TextOperations.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace TLVSharedExtensions {
namespace {

// Needs a non-empty view, which the pieces from Characters::next() are.
char32_t firstCodePoint(QStringView character) {
    if (character.size() >= 2 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();  // a lone surrogate stands for itself
}

// Composed and decomposed spellings count as equal: U+00E9 matches "e" followed by U+0301. The
// plain comparison comes first and saves normalizing when the units already agree.
bool sameCharacter(QStringView a, QStringView b) {
    return a == b || a.toString().normalized(QString::NormalizationForm_C) ==
                         b.toString().normalized(QString::NormalizationForm_C);
}

// The characters of a text one after another, from the front or from the back.
class Characters {
public:
    enum Direction { forward, backward };

    Characters(const QString& text, Direction direction)
        : text_(text), finder_(QTextBoundaryFinder::Grapheme, text), direction_(direction) {
        if (direction_ == backward) {
            finder_.toEnd();
            edge_ = text.size();
        }
    }

    // False once the text is used up.
    bool next(QStringView& character) {
        const qsizetype other = direction_ == forward ? finder_.toNextBoundary() : finder_.toPreviousBoundary();
        if (other < 0) return false;
        character = direction_ == forward ? QStringView(text_).mid(edge_, other - edge_)
                                          : QStringView(text_).mid(other, edge_ - other);
        edge_ = other;
        return true;
    }

    // Where the characters not yet walked begin (forward) or end (backward).
    qsizetype edge() const { return edge_; }

private:
    // Held by reference, so the text must outlive the walker and the views that next() hands out.
    const QString& text_;
    QTextBoundaryFinder finder_;
    Direction direction_;
    qsizetype edge_ = 0;
};

// Whether the text starts (forward) or ends (backward) with the affix, character by character; the text
// without it when it does.
QString deletingAffix(const QString& text, const QString& affix, Characters::Direction direction) {
    // Both walks move in step. For "report.txt" without the suffix ".txt", four matches take the
    // edge from 10 to 6, and left(6) gives "report". An empty affix, or a text that runs out
    // first, gives the text back unchanged.
    Characters inText(text, direction), inAffix(affix, direction);
    QStringView wanted, found;
    while (inAffix.next(wanted)) {
        if (!inText.next(found) || !sameCharacter(found, wanted)) return text;
    }
    return direction == Characters::forward ? text.mid(inText.edge()) : text.left(inText.edge());
}

}  // namespace

CharacterSet::CharacterSet(std::initializer_list<char32_t> codePoints) : sorted_(codePoints) {
    // The binary search in contains() needs this order.
    std::sort(sorted_.begin(), sorted_.end());
}

bool CharacterSet::contains(char32_t codePoint) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), codePoint);
}

const CharacterSet& CharacterSet::illegalFileSystemCharacters() {
    static const CharacterSet set{U'*', U'?', U'<', U'>', U'"', U'|', U'\\', U':', U'/', U'^', U'\''};
    return set;
}

QString replacingCharacters(const QString& text, const CharacterSet& set, const QString& replacement) {
    QString result;
    result.reserve(text.size());
    Characters characters(text, Characters::forward);
    QStringView character;
    while (characters.next(character)) {
        // Only the first code point decides, but the whole character is replaced: "*" with a
        // combining accent becomes a single replacement.
        if (set.contains(firstCodePoint(character))) {
            result += replacement;
        } else {
            result += character;
        }
    }
    return result;
}

QString replacingIllegalFileSystemCharacters(const QString& text) {
    QString result = replacingCharacters(text, CharacterSet::illegalFileSystemCharacters(), QStringLiteral("-"));
    // These two names stand for the current and the parent directory. The fill keeps the length,
    // so ".." becomes "--"; "a/b:c" has already become "a-b-c" above.
    if (result == QLatin1String(".") || result == QLatin1String("..")) result.fill(u'-');
    return result;
}

bool caseInsensitiveContainsSubsequence(const QString& text, const QString& pattern) {
    // Both texts are lowered and composed up front, so the loop can compare the views directly.
    const QString lowered = text.toLower().normalized(QString::NormalizationForm_C);
    const QString wanted = pattern.toLower().normalized(QString::NormalizationForm_C);
    Characters inText(lowered, Characters::forward), inPattern(wanted, Characters::forward);
    QStringView next, character;
    if (!inPattern.next(next)) return true;
    while (inText.next(character)) {
        // The pattern moves on only after a match, and taking the earliest match leaves the most
        // text for the rest. In "Document", "dmt" is found, while "dtm" fails because no "m"
        // follows the "t". An empty pattern has already returned true.
        if (character == next && !inPattern.next(next)) return true;
    }
    return false;
}

QString deletingPrefix(const QString& text, const QString& prefix) {
    return deletingAffix(text, prefix, Characters::forward);
}

QString deletingSuffix(const QString& text, const QString& suffix) {
    return deletingAffix(text, suffix, Characters::backward);
}

// Returns the whole text with an ellipsis character added, not the suffix alone.
QString actionSuffix(const QString& text) { return text + QChar(0x2026); }

QString string(std::span<const char> bytes) {
    // Stops at the first zero byte, or takes the full span when there is none: the bytes 'a', 'b',
    // 0, 'x' give "ab".
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    // Stateless, as no further call will complete a sequence cut off at the end; a leading byte
    // order mark stays in the result.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), end - bytes.begin()));
}

QString string(std::span<const signed char> bytes) {
    return string(std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace TLVSharedExtensions
