#include "PellixKit/Metadata/LUTParserCube3D.h"

#include <QChar>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "PellixKit/Core/KitExtensions.h"
#include "PellixKit/Metadata/CubeParserLog.h"
#include "Platform/NumberParser.h"

namespace PellixKit {
namespace {

using Pos = qsizetype;

// A recursive-descent reader over the UTF-8 bytes of one text. Every rule takes a start position and
// either returns true with the position after what it consumed, or returns false having consumed
// nothing: a failed alternative never moves the cursor, which gives the backtracking the format needs.
class CubeGrammar {
public:
    struct Header {
        enum Kind { title, comment, lutType, unknownHeaders } kind;
        QString text;
        LUTSize size;
    };

    explicit CubeGrammar(QByteArrayView text)
        : s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

    Pos length() const { return n_; }

    bool headerLine(Pos p, Pos& out, Header& header) const {
        return titleLine(p, out, header) || sizeLine(p, out, header) || commentLine(p, out, header) ||
               unknownLine(p, out, header);
    }

    bool dataRow(Pos p, Pos& out, RGBTuple& row) const {
        Pos q = skipHorizontal(p);
        if (!number(q, q, row.r)) return false;
        q = skipHorizontal(q);
        if (!number(q, q, row.g)) return false;
        q = skipHorizontal(q);
        if (!number(q, q, row.b)) return false;
        out = skipHorizontal(q);
        return true;
    }

    Pos skipVertical(Pos p) const {
        while (int w = verticalAt(p)) p += w;
        return p;
    }

private:
    // Tab, space, U+00A0, U+1680, U+2000…U+200A, U+202F, U+205F, U+3000: byte length at p, or 0.
    int horizontalAt(Pos p) const {
        if (p >= n_) return 0;
        const unsigned char c = s_[p];
        if (c == '\t' || c == ' ') return 1;
        if (c == 0xC2) return p + 1 < n_ && s_[p + 1] == 0xA0 ? 2 : 0;
        if (p + 2 >= n_) return 0;
        const unsigned char b1 = s_[p + 1], b2 = s_[p + 2];
        if (c == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
        if (c == 0xE2) {
            if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF)) return 3;
            return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
        }
        if (c == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
        return 0;
    }

    // LF, VT, FF, CR, U+0085, U+2028, U+2029: byte length at p, or 0.
    int verticalAt(Pos p) const {
        if (p >= n_) return 0;
        const unsigned char c = s_[p];
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r') return 1;
        if (c == 0xC2) return p + 1 < n_ && s_[p + 1] == 0x85 ? 2 : 0;
        if (c == 0xE2 && p + 2 < n_ && s_[p + 1] == 0x80 && (s_[p + 2] == 0xA8 || s_[p + 2] == 0xA9)) return 3;
        return 0;
    }

    Pos skipHorizontal(Pos p) const {
        while (int w = horizontalAt(p)) p += w;
        return p;
    }

    // Keywords and single characters must be whole user-perceived characters: a combining mark (or a
    // joiner, emoji modifier or tag) after the last byte would fuse with it into another character.
    bool characterEndsAt(Pos p) const {
        if (p >= n_) return true;
        char32_t cp = 0;
        const unsigned char c = s_[p];
        int extra = 0;
        if (c < 0x80) return true;
        if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            return true;
        }
        if (p + extra >= n_) return true;
        for (int i = 1; i <= extra; ++i) {
            if ((s_[p + i] & 0xC0) != 0x80) return true;
            cp = (cp << 6) | (s_[p + i] & 0x3F);
        }
        if (cp == 0x200C || cp == 0x200D || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F)) {
            return false;
        }
        switch (QChar::category(cp)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
                return false;
            default:
                return true;
        }
    }

    bool literal(Pos p, std::string_view word, Pos& out) const {
        const auto size = static_cast<Pos>(word.size());
        if (p + size > n_ || std::string_view(reinterpret_cast<const char*>(s_ + p), word.size()) != word) return false;
        if (!characterEndsAt(p + size)) return false;
        out = p + size;
        return true;
    }

    QString textOf(Pos from, Pos to) const {
        return QString::fromUtf8(reinterpret_cast<const char*>(s_ + from), static_cast<qsizetype>(to - from));
    }

    Pos findLineFeed(Pos p) const {
        for (; p < n_; ++p) {
            if (s_[p] == '\n') return p;
        }
        return -1;
    }

    bool titleLine(Pos p, Pos& out, Header& header) const {
        Pos q = skipHorizontal(p);
        if (!literal(q, "TITLE", q) && !literal(q, "BMD_TITLE", q)) return false;

        // Quoted: the title runs to the next quotation mark, over line ends if need be.
        Pos r = skipHorizontal(q);
        if (literal(r, "\"", r)) {
            for (Pos e = r; e < n_; ++e) {
                Pos afterQuote;
                if (s_[e] == '"' && literal(e, "\"", afterQuote)) {
                    header = {Header::title, textOf(r, e), {}};
                    out = skipVertical(skipHorizontal(afterQuote));
                    return true;
                }
            }
        }

        // Unquoted (also an opening quotation mark that is never closed): the rest of the line.
        r = skipHorizontal(q);
        const Pos lineFeed = findLineFeed(r);
        if (lineFeed < 0) return false;
        header = {Header::title, textOf(r, lineFeed), {}};
        out = lineFeed + 1;
        return true;
    }

    bool sizeLine(Pos p, Pos& out, Header& header) const {
        Pos q;
        LUTDimensions type;
        if (literal(p, "LUT_3D_SIZE", q)) {
            type = LUTDimensions::LUT_3D_SIZE;
        } else if (literal(p, "LUT_1D_SIZE", q)) {
            type = LUTDimensions::LUT_1D_SIZE;
        } else {
            return false;
        }
        qint64 size;
        if (!integer(skipHorizontal(q), q, size)) return false;
        header = {Header::lutType, {}, {type, size}};
        out = skipVertical(q);
        return true;
    }

    bool commentLine(Pos p, Pos& out, Header& header) const {
        Pos q = skipHorizontal(p);
        if (!literal(q, "#", q)) return false;
        const Pos start = skipHorizontal(q);
        Pos end = start;
        while (end < n_ && verticalAt(end) == 0) ++end;
        header = {Header::comment, textOf(start, end), {}};
        out = skipVertical(end);
        return true;
    }

    bool unknownLine(Pos p, Pos& out, Header& header) const {
        Pos ignored;
        RGBTuple row;
        if (dataRow(p, ignored, row)) return false;
        const Pos lineFeed = findLineFeed(p);
        if (lineFeed < 0) return false;
        header = {Header::unknownHeaders, textOf(p, lineFeed + 1), {}};
        out = skipBlankLines(lineFeed + 1);
        return true;
    }

    // Lines of nothing but whitespace after a skipped line go with it, unlogged. Each would be a skipped line
    // of its own, and a file of empty lines must not turn into a log many times its size.
    Pos skipBlankLines(Pos p) const {
        for (Pos q = p;;) {
            if (q < n_ && s_[q] == '\n') {
                p = q = q + 1;
                continue;
            }
            const int width = std::max(horizontalAt(q), verticalAt(q));
            if (width == 0) return p;
            q += width;
        }
    }

    bool isDigit(Pos p) const { return p < n_ && s_[p] >= '0' && s_[p] <= '9'; }

    // Optional sign, then base-10 digits; fails on no digit or a value past the signed 64-bit range.
    bool integer(Pos p, Pos& out, qint64& value) const {
        Pos q = p;
        bool negative = false;
        if (q < n_ && (s_[q] == '+' || s_[q] == '-')) negative = s_[q++] == '-';
        if (!isDigit(q)) return false;
        // Accumulate on the negative side so that the most negative value is reachable too.
        qint64 accumulated = 0;
        for (; isDigit(q); ++q) {
            if (__builtin_mul_overflow(accumulated, 10, &accumulated) ||
                __builtin_sub_overflow(accumulated, s_[q] - '0', &accumulated)) {
                return false;
            }
        }
        if (!negative) {
            if (accumulated == std::numeric_limits<qint64>::min()) return false;
            accumulated = -accumulated;
        }
        value = accumulated;
        out = q;
        return true;
    }

    // The number forms of the C library's strtod, read whatever the process locale is.
    bool number(Pos p, Pos& out, double& value) const {
        const auto read = Platform::readLeadingNumber(
            std::string_view(reinterpret_cast<const char*>(s_ + p), static_cast<size_t>(n_ - p)),
            Platform::NumberForms::decimalOrHexadecimal);
        if (!read) return false;
        value = read->value;
        out = p + static_cast<Pos>(read->length);
        return true;
    }

    const unsigned char* s_;
    Pos n_;
};

// Only a text that has CR LF pairs is copied; large tables usually have none.
QByteArrayView normalisedLineEnds(QByteArrayView text, QByteArray& storage) {
    const std::string_view view(text.data(), static_cast<size_t>(text.size()));
    if (view.find("\r\n") == std::string_view::npos) return text;
    storage = QByteArray(text.data(), text.size());
    storage.replace("\r\n", "\n");
    return storage;
}

bool isValidUTF8(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

Platform::Error fileError(const QString& path, qint64 code, const QString& reason) {
    const QString name = QFileInfo(path).fileName();
    return Platform::Error(QStringLiteral("NSCocoaErrorDomain"), code,
                           QStringLiteral("The file “%1” couldn’t be opened%2.").arg(name, reason),
                           {{Platform::NSFilePathErrorKey, path}});
}

constexpr qint64 kReadUnsupportedSchemeError = FileError::readUnsupportedScheme;
constexpr qint64 kReadUnknownStringEncodingError = FileError::readUnknownStringEncoding;

// The file's text as UTF-8: a byte-order mark selects UTF-8, UTF-16 or UTF-32; without one the bytes
// must be valid UTF-8. Only a regular file is read: a FIFO or a device is refused without waiting on it.
QByteArray readTextFile(const QUrl& fileURL) {
    const QString path = fileURL.toLocalFile();
    if (!fileURL.isLocalFile() || path.isEmpty()) {
        throw FileError(fileError(fileURL.toString(), kReadUnsupportedSchemeError, QString()));
    }
    QByteArray bytes;
    try {
        bytes = readRegularFile(path, LUTParserCube3D::maximumFileSize);
    } catch (const FileSystemError& failure) {
        // Bigger than any table anyone could load: refused before it is read.
        if (failure.error().code() == FileReadErrorCode::tooLarge) throw LUTParsingErrors(LUTParsingErrors::badSize);
        throw FileError(failure.error());
    }

    const auto undetermined = [&] {
        return FileError(fileError(path, kReadUnknownStringEncodingError,
                                   QStringLiteral(" because the text encoding of its contents can’t be determined")));
    };
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    } else if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)) ||
               bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4))) {
        encoding = bytes.startsWith('\xFF') ? QStringConverter::Utf32LE : QStringConverter::Utf32BE;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        encoding = bytes.startsWith('\xFF') ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
    }
    if (encoding) {
        QStringDecoder decoder(*encoding, QStringConverter::Flag::ConvertInitialBom);
        decoder.resetState();
        QString text = decoder.decode(bytes);
        if (decoder.hasError()) throw undetermined();
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        return text.toUtf8();
    }
    if (!isValidUTF8(bytes)) throw undetermined();
    return bytes;
}

}  // namespace

LUT LUTParserCube3D::parse(const QUrl& fileURL) {
    // The platform's path extension: what follows the last dot of the last path component, as written.
    const QString name = QFileInfo(fileURL.path()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || name.mid(dot + 1) != QLatin1String("cube"))
        throw LUTParsingErrors(LUTParsingErrors::unsupportedType);

    LUT lut = parseUTF8(readTextFile(fileURL));
    if (lut.title()) return lut;
    return LUT(name, lut.comments(), lut.type(), lut.lutContents());
}

LUT LUTParserCube3D::parse(const QString& text) { return parseUTF8(text.toUtf8()); }

LUT LUTParserCube3D::parseUTF8(QByteArrayView utf8) {
    QByteArray storage;
    const CubeGrammar grammar(normalisedLineEnds(utf8, storage));

    std::vector<CubeGrammar::Header> headers;
    Pos p = 0;
    for (CubeGrammar::Header header; grammar.headerLine(p, p, header);) headers.push_back(std::move(header));

    std::vector<RGBTuple> rows;
    RGBTuple row;
    if (grammar.dataRow(p, p, row)) {
        rows.push_back(row);
        Pos next;
        while (grammar.dataRow(grammar.skipVertical(p), next, row)) {
            rows.push_back(row);
            p = next;
        }
    }
    p = grammar.skipVertical(p);

    // Fold before the end-of-text check so skipped lines are logged even for a text that then fails.
    std::optional<QString> title;
    std::optional<QString> comments;
    std::optional<LUTSize> size;
    for (CubeGrammar::Header& header : headers) {
        switch (header.kind) {
            case CubeGrammar::Header::title:
                title = std::move(header.text);
                break;
            case CubeGrammar::Header::comment:
                // Appended in place: joining into a new text each time grows with the square of the count.
                if (comments) {
                    comments->append(QLatin1Char('\n')).append(header.text);
                } else {
                    comments = std::move(header.text);
                }
                break;
            case CubeGrammar::Header::lutType:
                size = header.size;
                break;
            case CubeGrammar::Header::unknownHeaders:
                logSkippedCubeHeader(header.text);
                break;
        }
    }

    if (p != grammar.length()) throw LUTParsingErrors(LUTParsingErrors::parserError);
    if (!size) throw LUTParsingErrors(LUTParsingErrors::badSize);
    return LUT(std::move(title), std::move(comments), *size, std::move(rows));
}

}  // namespace PellixKit
