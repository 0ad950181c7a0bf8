// The look of a run of text as the style sheet gives it: font, colours, shadow, alignment and line breaking,
// in the forms Qt draws with (a character format, a text option and an elide mode).
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QPointF>
#include <QTextCharFormat>
#include <QTextOption>
#include <optional>

// A drop shadow. The offset keeps the sheet's sign, y growing upwards as on the platform the sheets were
// written for: drawing code in Qt's y-down coordinates negates y.
struct XQShadow {
    qreal blurRadius = 0;
    QPointF offset;
    QColor color;  // invalid: no colour, so nothing is drawn

    bool operator==(const XQShadow&) const = default;
};

enum class XQLineBreakMode { wordWrapping, truncatingTail, truncatingHead, truncatingMiddle };

struct XQTextAttributes {
    std::optional<QFont> font;  // none: the view's own font
    QColor foregroundColor;     // invalid: the view's own colour
    QColor backgroundColor;     // invalid: no background
    XQShadow shadow;
    // Leading (by writing direction) unless the sheet says otherwise; "left" and "right" are absolute.
    Qt::Alignment alignment = Qt::AlignLeading;
    XQLineBreakMode lineBreakMode = XQLineBreakMode::wordWrapping;

    // Font and colours; Qt's character formats have no shadow.
    QTextCharFormat charFormat() const;
    // Alignment, and wrapping only for word wrapping: a truncating mode keeps the text on one line.
    QTextOption textOption() const;
    // Where a truncating mode cuts the text; none for word wrapping.
    Qt::TextElideMode elideMode() const;

    bool operator==(const XQTextAttributes&) const = default;
};

Q_DECLARE_METATYPE(XQShadow)
Q_DECLARE_METATYPE(XQTextAttributes)
