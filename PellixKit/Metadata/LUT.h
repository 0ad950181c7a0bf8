// Colour look-up tables as plain values: the entries in file order, the table's kind and declared size,
// the errors a LUT reader reports, and the check that the entry count fits the declared size.
#pragma once

#include <QString>
#include <QtGlobal>
#include <array>
#include <exception>
#include <optional>
#include <vector>

namespace PellixKit {

// One table entry, stored exactly as read (no clamping or range test). NaN entries never compare equal.
struct RGBTuple {
    double r = 0;
    double g = 0;
    double b = 0;

    bool operator==(const RGBTuple&) const = default;
};

// The table kind, named after the size keyword of a Cube file.
enum class LUTDimensions { LUT_3D_SIZE, LUT_1D_SIZE };

inline constexpr std::array<LUTDimensions, 2> LUTDimensionsAllCases{LUTDimensions::LUT_3D_SIZE,
                                                                    LUTDimensions::LUT_1D_SIZE};

// "LUT_3D_SIZE" / "LUT_1D_SIZE".
QString rawValue(LUTDimensions dimensions);
// The case whose raw text equals the argument exactly (case-sensitive); absent otherwise.
std::optional<LUTDimensions> LUTDimensionsFromRawValue(const QString& rawValue);
// Hashes through the raw text, so equal kinds hash alike in any container.
size_t qHash(LUTDimensions dimensions, size_t seed = 0) noexcept;

// Kind and size as the file declared them; zero and negative sizes are kept as written.
struct LUTSize {
    LUTDimensions type = LUTDimensions::LUT_3D_SIZE;
    qint64 size = 0;

    bool operator==(const LUTSize&) const = default;
};

// The error a LUT reader throws. errorDescription() is the translated text the user sees; what() gives
// the English text.
class LUTParsingErrors : public std::exception {
public:
    enum Case { unsupportedType, badSize, parserError };

    explicit LUTParsingErrors(Case errorCase) : case_(errorCase) {}

    Case errorCase() const { return case_; }
    QString errorDescription() const;
    const char* what() const noexcept override;

    bool operator==(const LUTParsingErrors& other) const { return case_ == other.case_; }

private:
    Case case_;
};

size_t qHash(const LUTParsingErrors& error, size_t seed = 0) noexcept;

// A parsed table. Immutable once built.
class LUT {
public:
    LUT(std::optional<QString> title, std::optional<QString> comments, LUTSize type, std::vector<RGBTuple> lutContents);

    const std::optional<QString>& title() const { return title_; }
    // All comment lines in file order, joined by single line feeds.
    const std::optional<QString>& comments() const { return comments_; }
    const LUTSize& type() const { return type_; }
    // The data rows in file order.
    const std::vector<RGBTuple>& lutContents() const { return lutContents_; }

    // Throws LUTParsingErrors(badSize) unless the entry count is exactly size (1D) or size³ (3D). A
    // declared size whose entry count does not fit a 64-bit integer never matches.
    void validate() const;

    bool operator==(const LUT&) const = default;

private:
    std::optional<QString> title_;
    std::optional<QString> comments_;
    LUTSize type_;
    std::vector<RGBTuple> lutContents_;
};

}  // namespace PellixKit
