/*
 * Turns metadata values into field text and typed text back into values. A formatter is picked
 * from a type name and key string, and the text functions work through it, or fall back to plain
 * text when it is null. Numbers are read, checked and rounded here, while timecodes and positions
 * go to the kit's formatters. A number that cannot be read leaves the output value untouched and
 * gives a reason.
 */
#include "Vano/Settings/Core/XQMetadataValueFormatters.h"

#include <QCoreApplication>
#include <QLocale>
#include <cmath>

#include "Frameworks/XQVK/XQMetadata.h"

namespace {

QString formatterText(const char* text) { return QCoreApplication::translate("XQMetadataValueFormatter", text); }

// Leaving out group separators shows 1234.5 rather than 1,234.5 in an English locale. The option
// governs writing only, so typed text with well-placed separators still reads.
QLocale userLocale() {
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

// Numbers

std::shared_ptr<XQMetadataNumberFormatter> XQMetadataNumberFormatter::rotationFormatter() {
    auto formatter = std::make_shared<XQMetadataNumberFormatter>();
    formatter->positiveSuffix = QStringLiteral("\u02DA");
    // The nil symbol is returned without the suffix, so a missing value shows as a bare 0 and a
    // real zero as 0 with the ring.
    formatter->nilSymbol = QStringLiteral("0");
    formatter->minimum = 0;
    formatter->maximum = 360;
    formatter->roundingIncrement = 90;
    return formatter;
}

double XQMetadataNumberFormatter::rounded(double number) const {
    // With an increment of 90, 45 gives 0, 135 gives 180 and 225 also gives 180. An increment of
    // zero or less means no rounding, which also keeps zero out of the division.
    if (roundingIncrement <= 0) return number;
    // Halves go to the even multiple, as the platform's number formatter rounds by default.
    return std::nearbyint(number / roundingIncrement) * roundingIncrement;
}

QString XQMetadataNumberFormatter::stringForObjectValue(const QVariant& value) const {
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    // Text that does not read as a number, NaN and infinity show the nil symbol too. The limits
    // are not applied when showing, so a stored 450 still appears as 450.
    if (!value.isValid() || value.isNull() || !isNumber || !std::isfinite(number)) return nilSymbol;
    const double shown = rounded(number);
    QString text = userLocale().toString(shown, 'f', QLocale::FloatingPointShortest);
    if (shown >= 0) text += positiveSuffix;
    return text;
}

bool XQMetadataNumberFormatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    QString digits = text.trimmed();
    if (!positiveSuffix.isEmpty() && digits.endsWith(positiveSuffix)) digits.chop(positiveSuffix.size());
    // The degree sign is what most keyboards offer for the ring the rotation shows.
    if (!positiveSuffix.isEmpty() && digits.endsWith(QChar(0x00B0))) digits.chop(1);
    digits = digits.trimmed();
    bool isNumber = false;
    // The user's locale goes first, so its own decimal sign wins; the C form is only tried on text
    // the locale refuses.
    double number = userLocale().toDouble(digits, &isNumber);
    if (!isNumber) number = QLocale::c().toDouble(digits, &isNumber);
    const auto fail = [&](const QString& reason) {
        if (errorDescription) *errorDescription = reason;
        return false;
    };
    if (!isNumber || !std::isfinite(number)) return fail(formatterText("\"%1\" is not a number.").arg(text));
    // Limits apply to the number as typed, before rounding: for the rotation, 350 passes and
    // becomes 360, while 361 is refused although it would round to 360.
    if (minimum && number < *minimum)
        return fail(formatterText("The number %1 is less than %2.").arg(digits, userLocale().toString(*minimum)));
    if (maximum && number > *maximum)
        return fail(formatterText("The number %1 is greater than %2.").arg(digits, userLocale().toString(*maximum)));
    if (value) *value = rounded(number);
    return true;
}

// Timecodes and positions

QString XQMetadataTimecodeFormatter::stringForObjectValue(const QVariant& value) const {
    return formatter_.stringForObjectValue(value);
}

bool XQMetadataTimecodeFormatter::getObjectValue(QVariant* value, const QString& text,
                                                 QString* errorDescription) const {
    return formatter_.getObjectValue(value, text.trimmed(), errorDescription);
}

QString XQMetadataGPSFormatter::stringForObjectValue(const QVariant& value) const {
    return formatter_.stringForObjectValue(value);
}

bool XQMetadataGPSFormatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    return formatter_.getObjectValue(value, text, errorDescription);
}

// Choosing one

XQMetadataValueFormatterPtr XQMetadataValueFormatting::formatterForType(const QString& type, const QString& keyString,
                                                                        FourCharCode framerate) {
    if (type == QLatin1String("timecode")) return std::make_shared<XQMetadataTimecodeFormatter>(framerate);
    if (type == QLatin1String("number")) {
        if (keyString == rotationKeyString) return XQMetadataNumberFormatter::rotationFormatter();
        return std::make_shared<XQMetadataNumberFormatter>();
    }
    if (type == QLatin1String("gps")) return std::make_shared<XQMetadataGPSFormatter>();
    return nullptr;
}

QString XQMetadataValueFormatting::textForValue(const XQMetadataValueFormatterPtr& formatter, const QVariant& value) {
    if (formatter) return formatter->stringForObjectValue(value);
    // The item is a temporary with empty strings for its other fields, built only to get the kit's
    // text for the value.
    return XQMetadataItemString(QString(), QString(), value).valueAsString();
}

bool XQMetadataValueFormatting::valueForText(const XQMetadataValueFormatterPtr& formatter, const QString& text,
                                             QVariant* value, QString* errorDescription) {
    if (formatter) return formatter->getObjectValue(value, text, errorDescription);
    if (value) *value = text;
    return true;
}
