/*
 * Turns three, six or eight hexadecimal digits into a colour by gathering them into one 32-bit
 * number and splitting that by digit count.
 */
#include "Vano/Style/XQColorFromHexString.h"

namespace {

int styleHexDigitValue(QChar character) {
    const char16_t c = character.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

QColor XQColorFromHexString(QStringView text) {
    if (text.startsWith(u'#')) text = text.sliced(1);
    if (text.size() != 3 && text.size() != 6 && text.size() != 8) return QColor();
    quint32 value = 0;
    for (const QChar character : text) {
        const int digit = styleHexDigitValue(character);
        if (digit < 0) return QColor();
        // Each digit shifts the earlier ones up by four bits, so eight digits just fill the 32.
        // "F80" gives 0xF80, whose digits times 0x11 become 255, 136 and 0.
        value = value << 4 | quint32(digit);
    }
    switch (text.size()) {
        case 3:
            return QColor(int(value >> 8 & 0xF) * 0x11, int(value >> 4 & 0xF) * 0x11, int(value & 0xF) * 0x11);
        case 6:
            return QColor::fromRgb(QRgb(0xFF000000u | value));
        default:
            return QColor::fromRgba(QRgb(value));
    }
}
