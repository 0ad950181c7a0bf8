// Four-character codes as the kit passes them: four one-byte characters packed big-endian into 32 bits
// ('apcn' is 0x6170636E), with the text conversions callers use for menus, presets and dictionaries.
#pragma once

#include <QString>
#include <cstdint>

using FourCharCode = uint32_t;

// The code of a four-character literal, usable in constant expressions: XQVKFourCC("apcn").
constexpr FourCharCode XQVKFourCC(const char (&text)[5]) {
    return (FourCharCode(uint8_t(text[0])) << 24) | (FourCharCode(uint8_t(text[1])) << 16) |
           (FourCharCode(uint8_t(text[2])) << 8) | FourCharCode(uint8_t(text[3]));
}

// The code of a text of exactly four characters of one byte (Latin-1) each; any other text gives 0, so
// the passthrough key "0" and the empty text both give 0.
FourCharCode FourCCFromNSString(const QString& text);

// The four characters of a code; 0 gives the empty text. Bytes that are not printable are written as "?".
QString NSStringFromFourCC(FourCharCode code);

// True when each of the four bytes is printable ASCII, as codec tags in files normally are.
bool FourCCIsPrintable(FourCharCode code);

// Track types of readers and writers.
inline constexpr FourCharCode kXQVKMediaTypeVideo = XQVKFourCC("vide");
inline constexpr FourCharCode kXQVKMediaTypeSound = XQVKFourCC("soun");
inline constexpr FourCharCode kXQVKMediaTypeTimeCode = XQVKFourCC("tmcd");
