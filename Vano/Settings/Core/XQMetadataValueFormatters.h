// How a metadata value is written as text in a field and read back from what the user typed: plain text, numbers
// (the rotation's form among them), and the video kit's timecodes and positions. A formatter that cannot read a
// text says why, and nothing is written. The metadata outline's fields and the add-metadata sheet's value field
// use them.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "Frameworks/XQVK/XQMetadataFormatters.h"
#include "Frameworks/XQVK/XQVKFourCC.h"

class XQMetadataValueFormatter {
public:
    virtual ~XQMetadataValueFormatter() = default;
    // The value as the field shows it.
    virtual QString stringForObjectValue(const QVariant& value) const = 0;
    // The value the text stands for; false with the reason when there is none.
    virtual bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const = 0;
};

using XQMetadataValueFormatterPtr = std::shared_ptr<const XQMetadataValueFormatter>;

// Numbers in the user's locale (the C form is read too). A number formatter may add a suffix, show a missing value
// as its nil symbol, refuse values outside its limits and round to a multiple of its increment.
class XQMetadataNumberFormatter : public XQMetadataValueFormatter {
public:
    QString positiveSuffix;
    QString nilSymbol;
    std::optional<double> minimum;
    std::optional<double> maximum;
    double roundingIncrement = 0;

    // The rotation's form: "˚" (ring above, U+02DA) after the number, "0" for no value, 0 to 360 in steps of 90.
    static std::shared_ptr<XQMetadataNumberFormatter> rotationFormatter();

    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    double rounded(double number) const;
};

// The video kit's timecodes at a frame rate.
class XQMetadataTimecodeFormatter : public XQMetadataValueFormatter {
public:
    explicit XQMetadataTimecodeFormatter(FourCharCode framerate = 0) : formatter_(framerate) {}
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    XQVanoTimeCodeFormatter formatter_;
};

// The video kit's positions, "latitude, longitude".
class XQMetadataGPSFormatter : public XQMetadataValueFormatter {
public:
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;

private:
    XQVanoGPSFormatter formatter_;
};

namespace XQMetadataValueFormatting {

// The display text of the rotation key, whose fields take the rotation's form.
inline const QString rotationKeyString = QStringLiteral("Rotation");

// The formatter of a key table's value type ("timecode", "number", "gps"; the rotation's form for a number shown
// as rotationKeyString); null for the types whose value is the text itself.
XQMetadataValueFormatterPtr formatterForType(const QString& type, const QString& keyString, FourCharCode framerate = 0);
// The text of a value through a formatter, or as the kit writes it without one.
QString textForValue(const XQMetadataValueFormatterPtr& formatter, const QVariant& value);
// The value of a text through a formatter (without one: the text); false with the formatter's reason.
bool valueForText(const XQMetadataValueFormatterPtr& formatter, const QString& text, QVariant* value,
                  QString* errorDescription);

}  // namespace XQMetadataValueFormatting
