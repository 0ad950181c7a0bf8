/*
 * Turns cube LUT files or text into XQVKLut tables. The media kit does the parsing; lutFromTable
 * then validates the result, checks its size and entries and copies it into float triples.
 * Failures return null and fill in the error if the caller gave one: code -1 when parsing fails,
 * -2 when a parsed table cannot be used, and the file error itself when the media kit reports one.
 */
#include "Frameworks/XQVKTranscode/XQVKLutParser.h"

#include <cmath>

#include "PellixKit/Metadata/LUTParserCube3D.h"

namespace {

constexpr int64_t kLargestTableSize = 256;

Platform::ErrorRef lutError(int code, const QString& text) {
    return Platform::makeError(kXQVKLutErrorDomain, code, text);
}

// The media kit's table, checked and turned into the effects' form.
XQVKLutPtr lutFromTable(const PellixKit::LUT& table, Platform::ErrorRef* error) {
    auto fail = [&](const QString& text) -> XQVKLutPtr {
        if (error) *error = lutError(-2, text);
        return nullptr;
    };
    // Caught here rather than in parse, so a table that was read but fails validation reports -2,
    // not -1.
    try {
        table.validate();
    } catch (const PellixKit::LUTParsingErrors& parsingError) {
        return fail(parsingError.errorDescription());
    }
    const int64_t size = table.type().size;
    // Checked before the size is narrowed to int below; make refuses these sizes too, but its null
    // could not tell them from a wrong entry count.
    if (size < 2 || size > kLargestTableSize) {
        return fail(QStringLiteral("The LUT size %1 is not supported (2 to %2).").arg(size).arg(kLargestTableSize));
    }
    std::vector<float> rgb;
    rgb.reserve(table.lutContents().size() * 3);
    for (const PellixKit::RGBTuple& entry : table.lutContents()) {
        // A NaN or infinite entry would spread through every interpolated pixel near it.
        if (!std::isfinite(entry.r) || !std::isfinite(entry.g) || !std::isfinite(entry.b)) {
            return fail(QStringLiteral("The LUT holds an entry that is not a number."));
        }
        rgb.push_back(float(entry.r));
        rgb.push_back(float(entry.g));
        rgb.push_back(float(entry.b));
    }
    XQVKLutPtr lut =
        XQVKLut::make(int(size), table.type().type == PellixKit::LUTDimensions::LUT_3D_SIZE, std::move(rgb));
    if (!lut) return fail(QStringLiteral("The LUT's entries do not fit its size."));
    return lut;
}

class XQVKCubeLutParser : public XQVKLutParser {
public:
    XQVKLutPtr parseLutAtURL(const QUrl& url, Platform::ErrorRef* error) const override {
        return parse([&] { return PellixKit::LUTParserCube3D::parse(url); }, error);
    }
    XQVKLutPtr parseLutInString(const QString& text, Platform::ErrorRef* error) const override {
        return parse([&] { return PellixKit::LUTParserCube3D::parse(text); }, error);
    }

private:
    // The media kit's call arrives as a callable so that it runs inside this try, giving URL and
    // string input the same error handling.
    template <typename Parse>
    static XQVKLutPtr parse(Parse&& parseTable, Platform::ErrorRef* error) {
        try {
            return lutFromTable(parseTable(), error);
        } catch (const PellixKit::LUTParsingErrors& parsingError) {
            if (error) *error = lutError(-1, parsingError.errorDescription());
        } catch (const PellixKit::FileError& fileError) {
            if (error) *error = std::make_shared<Platform::Error>(fileError.error());
        }
        return nullptr;
    }
};

}  // namespace

QStringList XQVKLutParser::supportedFormats() { return {QStringLiteral("cube")}; }

std::shared_ptr<XQVKLutParser> XQVKLutParser::lutParserOfType(const QString& type) {
    // The match is case-sensitive: "CUBE" gets null.
    if (type == QLatin1String("cube")) return std::make_shared<XQVKCubeLutParser>();
    return nullptr;
}
