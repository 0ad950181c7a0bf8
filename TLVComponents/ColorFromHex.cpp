/*
 * Turns hexadecimal text into a colour in two steps: the cleaned text is parsed as one 64-bit
 * number, then its character count decides whether alpha is read from that number or set to 255.
 */
#include "TLVComponents/ColorFromHex.h"

#include <QString>
#include <cstdint>
#include <limits>

namespace TLVComponents {
namespace {

int hexDigitValue(QChar character) {
    const char16_t code = character.unicode();
    if (code >= u'0' && code <= u'9') return code - u'0';
    if (code >= u'a' && code <= u'f') return code - u'a' + 10;
    if (code >= u'A' && code <= u'F') return code - u'A' + 10;
    return -1;
}

// The standard unsigned parse in base 16: an optional sign, then at least one ASCII digit; a value that does not
// fit in 64 bits, or a negative one, is no number.
std::optional<std::uint64_t> parseUnsignedHex(QStringView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar character : text) {
        const int digit = hexDigitValue(character);
        // A value above the maximum shifted right by four has some of its top four bits in use,
        // and the next shift would lose them: sixteen F digits fit, a seventeenth digit is
        // refused.
        if (digit < 0 || value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

int byteAt(std::uint64_t value, int shift) { return static_cast<int>(value >> shift & 0xFF); }

}  // namespace

std::optional<QColor> colorFromHex(QStringView hex) {
    QString digits = hex.trimmed().toString();
    digits.remove(u'#');
    if (digits.isEmpty()) return std::nullopt;
    const std::optional<std::uint64_t> value = parseUnsignedHex(digits);
    if (!value) return std::nullopt;
    int alpha = 0;
    // The count tells the forms apart, since the number does not show leading zeros. "80FF0000"
    // gives alpha 128, red 255, green 0, blue 0.
    if (digits.size() == 6) {
        alpha = 255;
    } else if (digits.size() == 8) {
        alpha = byteAt(*value, 24);
    } else {
        return std::nullopt;
    }
    return QColor(byteAt(*value, 16), byteAt(*value, 8), byteAt(*value, 0), alpha);
}

}  // namespace TLVComponents
