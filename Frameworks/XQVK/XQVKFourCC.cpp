/*
 * Converts between four-character text and 32-bit codes, first character in the top byte; bytes
 * outside printable ASCII do not survive the trip back, since they become "?".
 */
#include "Frameworks/XQVK/XQVKFourCC.h"

FourCharCode FourCCFromNSString(const QString& text) {
    if (text.size() != 4) return 0;
    FourCharCode code = 0;
    for (const QChar c : text) {
        // A wider character would spill into the bytes of those before it.
        if (c.unicode() > 0xFF) return 0;
        code = (code << 8) | FourCharCode(c.unicode());
    }
    return code;
}

QString NSStringFromFourCC(FourCharCode code) {
    if (code == 0) return QString();
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        text.append(byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'?'));
    }
    return text;
}

bool FourCCIsPrintable(FourCharCode code) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = uint8_t(code >> shift);
        if (byte < 0x20 || byte >= 0x7F) return false;
    }
    return true;
}
