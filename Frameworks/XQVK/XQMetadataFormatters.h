// Text formatters for metadata values that need a form of their own: timecodes at a frame rate and GPS
// positions. Each turns a value into text and parses text back, with a reason when it cannot.
#pragma once

#include <QString>
#include <QVariant>

#include "Frameworks/XQVK/XQVKFourCC.h"

class XQVanoTimeCodeFormatter {
public:
    // Parsed timecodes count at this frame-rate code (30 frames a second when 0).
    explicit XQVanoTimeCodeFormatter(FourCharCode framerate = 0) : framerate_(framerate) {}

    FourCharCode framerate() const { return framerate_; }
    void setFramerate(FourCharCode framerate) { framerate_ = framerate; }

    // A timecode value's text ("01:00:00:00", ";" before the frames for drop-frame); text values as they
    // are; the empty text otherwise.
    QString stringForObjectValue(const QVariant& value) const;
    // "HH:MM:SS:FF" (or ";" for drop-frame) as an XQVKTimeCodeDescriptionPtr value; false with a reason
    // for anything else.
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const;

private:
    FourCharCode framerate_;
};

class XQVanoGPSFormatter {
public:
    // "48.858370, 2.294481": latitude and longitude with six decimals.
    QString stringForObjectValue(const QVariant& value) const;
    // Two decimal degrees separated by a comma or blanks, each optionally followed by N/S or E/W, as an
    // XQMetadataGPSCoordinate value; false with a reason when they are missing or out of range.
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const;
};
