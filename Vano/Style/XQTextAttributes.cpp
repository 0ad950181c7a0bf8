/*
 * Turns one set of text attributes into the separate settings Qt's text classes take, each built
 * afresh from the fields on every call.
 */
#include "Vano/Style/XQTextAttributes.h"

#include <QBrush>

QTextCharFormat XQTextAttributes::charFormat() const {
    QTextCharFormat format;
    // A property is set only when the sheet gave one, so merging this format over another keeps
    // the other's font or colours.
    if (font) format.setFont(*font);
    if (foregroundColor.isValid()) format.setForeground(QBrush(foregroundColor));
    if (backgroundColor.isValid()) format.setBackground(QBrush(backgroundColor));
    return format;
}

QTextOption XQTextAttributes::textOption() const {
    QTextOption option(alignment);
    // NoWrap does not shorten a long line; the cut comes from eliding with elideMode().
    option.setWrapMode(lineBreakMode == XQLineBreakMode::wordWrapping ? QTextOption::WordWrap : QTextOption::NoWrap);
    return option;
}

Qt::TextElideMode XQTextAttributes::elideMode() const {
    switch (lineBreakMode) {
        case XQLineBreakMode::truncatingTail:
            return Qt::ElideRight;
        case XQLineBreakMode::truncatingHead:
            return Qt::ElideLeft;
        case XQLineBreakMode::truncatingMiddle:
            return Qt::ElideMiddle;
        case XQLineBreakMode::wordWrapping:
            break;
    }
    return Qt::ElideNone;
}
