/*
 * Reads numbers in two steps: a scanner first finds, by its own character rules, how many bytes at
 * the start of the text form a number, then strtod_l converts exactly those bytes under a C
 * numeric locale. readLeadingNumber joins the two steps, and readNumber adds the demand that the
 * number reach the end of the text. readInteger takes a separate path through from_chars. Failure
 * comes back as an empty optional.
 */
#include "Platform/NumberParser.h"

#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace Platform {
namespace {

// Positions are byte offsets into text_. The helpers check them against its size before reading,
// so an offset at the end is allowed. The view owns nothing, so the text must outlive the scanner.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // The end of the number form that starts the text, or 0 when none does.
    std::size_t numberEnd(NumberForms forms) const {
        std::size_t q = 0;
        if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
        // After "0x" there is no way back to the decimal form: "0xg" gives 0 here, while the
        // decimal form alone would take its "0".
        if (forms == NumberForms::decimalOrHexadecimal && q + 1 < text_.size() && text_[q] == '0' &&
            (text_[q + 1] == 'x' || text_[q + 1] == 'X')) {
            return hexadecimalEnd(q + 2);
        }
        if (isDigit(q) || (q < text_.size() && text_[q] == '.')) return decimalEnd(q);
        // The longer word goes first, or "infinity" would end after 3 bytes.
        if (wordAt(q, "infinity")) return q + 8;
        if (wordAt(q, "inf") || wordAt(q, "nan")) return q + 3;
        return 0;
    }

private:
    std::size_t decimalEnd(std::size_t q) const {
        // Counts digits on both sides of the point, so "5." and ".5" are numbers and "." is not.
        int digits = 0;
        for (; isDigit(q); ++q) ++digits;
        if (q < text_.size() && text_[q] == '.') {
            for (++q; isDigit(q); ++q) ++digits;
        }
        if (digits == 0) return 0;
        if (q < text_.size() && (text_[q] == 'e' || text_[q] == 'E')) {
            // Looks ahead with e and moves q only when a digit follows: "1e+5" takes 4 bytes,
            // "1e+" only 1.
            std::size_t e = q + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
            if (isDigit(e)) {
                while (isDigit(e)) ++e;
                q = e;
            }
        }
        return q;
    }

    std::size_t hexadecimalEnd(std::size_t q) const {
        int digits = 0;
        for (; isHexDigit(q); ++q) ++digits;
        if (q < text_.size() && text_[q] == '.') {
            for (++q; isHexDigit(q); ++q) ++digits;
        }
        if (digits == 0) return 0;
        if (q < text_.size() && (text_[q] == 'p' || text_[q] == 'P')) {
            std::size_t e = q + 1;
            if (e < text_.size() && (text_[e] == '+' || text_[e] == '-')) ++e;
            if (isHexDigit(e)) {
                // The exponent is decimal; hexadecimal letters in it make the whole text no number.
                bool decimal = true;
                for (; isHexDigit(e); ++e) decimal = decimal && isDigit(e);
                if (!decimal) return 0;
                q = e;
            }
        }
        return q;
    }

    bool isDigit(std::size_t p) const { return p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; }
    bool isHexDigit(std::size_t p) const {
        if (p >= text_.size()) return false;
        const char c = text_[p];
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    bool wordAt(std::size_t p, std::string_view word) const {
        if (p + word.size() > text_.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = text_[p + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    }

    std::string_view text_;
};

// strtod_l with a C locale of our own: the process locale (a decimal comma, say) never applies.
std::optional<double> convertInCLocale(std::string_view number) {
    // Created at the first conversion and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    if (cLocale == static_cast<locale_t>(nullptr)) return std::nullopt;
    const std::string copy(number);  // strtod_l needs a terminated text
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // Both readers must agree on the end, so a reported length never covers bytes that strtod_l
    // left unread.
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<LeadingNumber> readLeadingNumber(std::string_view text, NumberForms forms) {
    const std::size_t end = Scanner(text).numberEnd(forms);
    if (end == 0) return std::nullopt;
    const std::optional<double> value = convertInCLocale(text.substr(0, end));
    if (!value) return std::nullopt;
    return LeadingNumber{*value, end};
}

std::optional<double> readNumber(std::string_view text, NumberForms forms) {
    const std::optional<LeadingNumber> number = readLeadingNumber(text, forms);
    if (!number || number->length != text.size()) return std::nullopt;
    return number->value;
}

std::optional<std::int64_t> readInteger(std::string_view text) {
    const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = signed_ ? text.substr(1) : text;
    // Checking for a digit here also rejects "+-5", which would otherwise reach from_chars as
    // "-5". Empty text returns here too, before front() is called on it below.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    // from_chars reads a "-" itself but no "+".
    const std::string_view number = text.front() == '+' ? digits : text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The error covers overflow, as with 9223372036854775808; the end check covers trailing text,
    // as in "12a".
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace Platform
