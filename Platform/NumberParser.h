// Numbers in text, read the C way whatever the process locale says: "." is the decimal point everywhere, so
// a LUT, a preset or an overlay colour reads the same under a comma-decimal locale. Every parser of text
// numbers in the program reads through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform {

enum class NumberForms {
    // An optional sign, then digits with an optional "." fraction and an optional "e" exponent, or one of the
    // words "inf", "infinity" and "nan" in any case.
    decimal,
    // The decimal forms, and "0x" hexadecimal digits with an optional "." fraction and an optional decimal
    // "p" exponent.
    decimalOrHexadecimal,
};

struct LeadingNumber {
    double value = 0;
    std::size_t length = 0;  // bytes of the text the number took
};

// The longest number at the very start of the text (no leading blanks). Nothing when the text does not start
// with one. A value too large for a double reads as an infinity.
std::optional<LeadingNumber> readLeadingNumber(std::string_view text, NumberForms forms = NumberForms::decimal);

// The whole text as one number; nothing when anything else is in it, blanks included.
std::optional<double> readNumber(std::string_view text, NumberForms forms = NumberForms::decimal);

// The whole text as a decimal integer: one optional "+" or "-", then one or more ASCII digits, nothing else (no
// blanks). Nothing when the value does not fit 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text);

}  // namespace Platform
