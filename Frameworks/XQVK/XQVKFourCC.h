// Four-character codes as the kit passes them: four one-byte characters packed big-endian into 32 bits
// ('apcn' is 0x6170636E), with the text conversions callers use for menus, presets and dictionaries.
#pragma once

#include <QString>
#include <cstdint>

#include "PellixKit/Core/KitExtensions.h"

using FourCharCode = uint32_t;

// The code of a four-character ASCII literal, usable in constant expressions: XQVKFourCC("apcn"). The media
// kit's packing, so both kits give a literal the same code.
constexpr FourCharCode XQVKFourCC(const char (&text)[5]) { return PellixKit::fourCharCode(text); }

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
