// Text operations the shared modules need: cleaning a text for use as a file name, replacing characters of a
// set, a case-insensitive subsequence test, removing a known prefix or suffix, the ellipsis of action titles
// and the text of a zero-terminated byte buffer. A character is what a user sees as one (a grapheme cluster):
// a letter with its combining marks counts once.
#pragma once

#include <QString>
#include <initializer_list>
#include <span>
#include <vector>

namespace TLVSharedExtensions {

// A set of code points.
class CharacterSet {
public:
    CharacterSet(std::initializer_list<char32_t> codePoints);

    bool contains(char32_t codePoint) const;

    // The eleven characters a file name may not hold on the file systems the files travel to:
    // * ? < > " | \ : / ^ and the apostrophe. Nothing else, control characters included.
    static const CharacterSet& illegalFileSystemCharacters();

private:
    std::vector<char32_t> sorted_;
};

// The text with each character whose first code point is in the set replaced by the whole replacement (which
// may be empty or longer than one character).
QString replacingCharacters(const QString& text, const CharacterSet& set, const QString& replacement);

// replacingCharacters with illegalFileSystemCharacters() and "-". A result of "." or "..", which would name the
// folder itself or the one above it, has its dots replaced by "-" as well.
QString replacingIllegalFileSystemCharacters(const QString& text);

// True when the pattern's characters occur in the text in the same order, not necessarily together; case is
// ignored (Unicode's default lower-case mapping) and characters compare by canonical equivalence. An empty
// pattern is in every text.
bool caseInsensitiveContainsSubsequence(const QString& text, const QString& pattern);

// The text without the prefix (suffix) when it starts (ends) with it, else the text unchanged. Case-sensitive;
// compared character by character under canonical equivalence, so "e" is no prefix of "é" however it is coded.
QString deletingPrefix(const QString& text, const QString& prefix);
QString deletingSuffix(const QString& text, const QString& suffix);

// The title of an action that asks for more before it acts: "Export" becomes "Export…".
QString actionSuffix(const QString& text);

// The bytes up to the first zero byte (all of them without one), decoded as UTF-8; each invalid sequence
// becomes U+FFFD and a leading byte-order mark is kept as a character.
QString string(std::span<const signed char> bytes);
QString string(std::span<const char> bytes);

}  // namespace TLVSharedExtensions
