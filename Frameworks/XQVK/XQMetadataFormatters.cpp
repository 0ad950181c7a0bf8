/*
 * Turns timecodes and GPS positions into text and reads entered text back into values. Both
 * formatters look at the type stored in the QVariant first, so a value of some other type gives
 * empty text instead of a conversion. Parsing answers with a bool: on failure the value is left
 * untouched, and the reason is written only if the caller gave a place for it.
 */
#include "Frameworks/XQVK/XQMetadataFormatters.h"

#include <QRegularExpression>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"

QString XQVanoTimeCodeFormatter::stringForObjectValue(const QVariant& value) const {
    if (value.typeId() == qMetaTypeId<XQVKTimeCodeDescriptionPtr>()) {
        // A matching type does not rule out an empty pointer inside the variant, so that is tested
        // before use.
        const auto timecode = value.value<XQVKTimeCodeDescriptionPtr>();
        return timecode ? timecode->timecodeString() : QString();
    }
    if (value.typeId() == QMetaType::QString) return value.toString();
    return QString();
}

bool XQVanoTimeCodeFormatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    const auto timecode = XQVKTimeCodeDescription::timecodeWithStringFramerate(text, framerate_);
    if (!timecode) {
        if (errorDescription) *errorDescription = QStringLiteral("\"%1\" is not a timecode (HH:MM:SS:FF).").arg(text);
        return false;
    }
    // With a null value pointer the call only checks the text.
    if (value) *value = QVariant::fromValue(timecode);
    return true;
}

QString XQVanoGPSFormatter::stringForObjectValue(const QVariant& value) const {
    if (value.typeId() != qMetaTypeId<XQMetadataGPSCoordinate>()) return QString();
    const auto position = value.value<XQMetadataGPSCoordinate>();
    return QStringLiteral("%1, %2").arg(position.latitude, 0, 'f', 6).arg(position.longitude, 0, 'f', 6);
}

bool XQVanoGPSFormatter::getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    // The captures are latitude, its N or S, longitude, its E or W.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*([-+]?\\d+(?:\\.\\d+)?)\\s*([NSns])?\\s*[,\\s]\\s*([-+]?\\d+(?:\\.\\d+)?)\\s*([EWew])?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    auto fail = [&](const QString& reason) {
        if (errorDescription) *errorDescription = reason;
        return false;
    };
    if (!match.hasMatch()) return fail(QStringLiteral("\"%1\" is not a position (latitude, longitude).").arg(text));
    double latitude = match.captured(1).toDouble();
    double longitude = match.captured(3).toDouble();
    // The letter sets the sign: "33.5 S, 70.25 W" becomes -33.5, -70.25. An absent letter captures
    // as empty text and leaves the number as entered.
    if (match.captured(2).compare(QLatin1String("S"), Qt::CaseInsensitive) == 0) latitude = -latitude;
    if (match.captured(4).compare(QLatin1String("W"), Qt::CaseInsensitive) == 0) longitude = -longitude;
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) {
        return fail(
            QStringLiteral("The position \"%1\" lies outside -90 to 90 latitude and -180 to 180 longitude.").arg(text));
    }
    if (value) *value = QVariant::fromValue(XQMetadataGPSCoordinate{latitude, longitude});
    return true;
}
