#include "PellixKit/Metadata/LUT.h"

#include <QCoreApplication>
#include <QHash>
#include <cmath>

namespace PellixKit {

QString rawValue(LUTDimensions dimensions) {
    switch (dimensions) {
        case LUTDimensions::LUT_3D_SIZE:
            return QStringLiteral("LUT_3D_SIZE");
        case LUTDimensions::LUT_1D_SIZE:
            return QStringLiteral("LUT_1D_SIZE");
    }
    return {};
}

std::optional<LUTDimensions> LUTDimensionsFromRawValue(const QString& text) {
    for (const LUTDimensions dimensions : LUTDimensionsAllCases) {
        if (rawValue(dimensions) == text) return dimensions;
    }
    return std::nullopt;
}

size_t qHash(LUTDimensions dimensions, size_t seed) noexcept { return ::qHash(rawValue(dimensions), seed); }

namespace {

const char* englishText(LUTParsingErrors::Case errorCase) {
    // The misspelling is the shipped message and the translation key; keep it.
    switch (errorCase) {
        case LUTParsingErrors::unsupportedType:
            return "Error parsing LUT: Unsuppoorted type.";
        case LUTParsingErrors::badSize:
            return "Error parsing LUT: Bad LUT size.";
        case LUTParsingErrors::parserError:
            return "Error parsing LUT: Unknown error.";
    }
    return "";
}

const char* translatorComment(LUTParsingErrors::Case errorCase) {
    switch (errorCase) {
        case LUTParsingErrors::unsupportedType:
            return ".unsupportedType";
        case LUTParsingErrors::badSize:
            return ".badSize";
        case LUTParsingErrors::parserError:
            return ".parserError";
    }
    return "";
}

}  // namespace

QString LUTParsingErrors::errorDescription() const {
    // The English text is the key, so an untranslated build shows it unchanged.
    return QCoreApplication::translate("Localizable", englishText(case_), translatorComment(case_));
}

const char* LUTParsingErrors::what() const noexcept { return englishText(case_); }

size_t qHash(const LUTParsingErrors& error, size_t seed) noexcept {
    return ::qHash(static_cast<int>(error.errorCase()), seed);
}

// Out of line on purpose: inlined, g++ 12 warns about moving a disengaged optional<QString>.
LUT::LUT(std::optional<QString> title, std::optional<QString> comments, LUTSize type, std::vector<RGBTuple> lutContents)
    : title_(std::move(title)), comments_(std::move(comments)), type_(type), lutContents_(std::move(lutContents)) {}

void LUT::validate() const {
    const auto count = static_cast<qint64>(lutContents_.size());
    bool fits = false;
    switch (type_.type) {
        case LUTDimensions::LUT_3D_SIZE: {
            const double cube = std::pow(static_cast<double>(type_.size), 3.0);
            // A cube past the 64-bit range cannot be converted (and no table in memory could hold it).
            constexpr double limit = 9223372036854775808.0;  // 2^63
            fits = cube >= 0 && cube < limit && static_cast<qint64>(cube) == count;
            break;
        }
        case LUTDimensions::LUT_1D_SIZE:
            fits = type_.size == count;
            break;
    }
    if (!fits) throw LUTParsingErrors(LUTParsingErrors::badSize);
}

}  // namespace PellixKit
