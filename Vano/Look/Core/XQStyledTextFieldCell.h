// What a styled text field draws and how: its title in the style sheet's text attributes (enabled, disabled
// or in an override colour), its background and its underline border. The field widget (XQStyledTextField)
// keeps one and hands it its title and state; the cell itself needs no widgets, so its drawing can be
// checked on a picture.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

#include "Vano/Style/XQAttributedString.h"
#include "Vano/Style/XQTextAttributes.h"

class QPainter;

class XQStyledTextFieldCell : public QObject {
    Q_OBJECT
    // Style keys, named as the sheet names them.
    Q_PROPERTY(XQTextAttributes text READ text WRITE setText)
    Q_PROPERTY(XQTextAttributes text_disabled READ text_disabled WRITE setText_disabled)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor overrideColor READ overrideColor WRITE setOverrideColor)

public:
    // A plain cell: no style read yet (awakeFromNib reads it), not bezeled, drawing no background.
    explicit XQStyledTextFieldCell(QObject* parent = nullptr);

    // Reads the cell's look from the style sheet, asking under the cell's class: "backgroundColor" and
    // "borderColor" as found (a miss clears them), then the text attributes "text" and "text_disabled".
    void awakeFromNib();

    // Text attributes of the title while enabled. Setting them also takes their font and foreground colour
    // as the cell's font and text colour, when they have them.
    const XQTextAttributes& text() const { return text_; }
    void setText(const XQTextAttributes& text);
    const XQTextAttributes& text_disabled() const { return textDisabled_; }
    void setText_disabled(const XQTextAttributes& text) { textDisabled_ = text; }
    // Replaces the foreground colour of `text` when valid. Setting it does not redraw: the owner does.
    const QColor& overrideColor() const { return overrideColor_; }
    void setOverrideColor(const QColor& color) { overrideColor_ = color; }
    const QColor& borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color) { borderColor_ = color; }
    const QColor& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }

    // The state a text field's cell keeps; the field widget keeps it in step with itself.
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // Rich text shown instead of the title; none for a plain title.
    const std::optional<XQAttributedString>& attributedStringValue() const { return attributedStringValue_; }
    void setAttributedStringValue(const std::optional<XQAttributedString>& value) { attributedStringValue_ = value; }
    const QColor& textColor() const { return textColor_; }
    void setTextColor(const QColor& color) { textColor_ = color; }
    const QFont& font() const { return font_; }
    void setFont(const QFont& font) { font_ = font; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool bezeled) { bezeled_ = bezeled; }
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws) { drawsBackground_ = draws; }
    bool refusesFirstResponder() const { return refusesFirstResponder_; }
    void setRefusesFirstResponder(bool refuses) { refusesFirstResponder_ = refuses; }

    // Draws the whole cell: the background when it draws one; the underline (2 points in the border colour,
    // its ends turned up by 2) along the bottom of the frame made integral outwards, when bezeled and
    // enabled; and, unless the field is being edited (then the editor shows the text), the title in the
    // title rectangle: the attributed value if there is one, else the title in `text` with the override
    // colour, in `text`, or in `text_disabled` when disabled.
    void drawWithFrame(QPainter& painter, const QRectF& frame, const QRectF& titleRect, bool beingEdited) const;

    // A new plain cell with this one's title, text colour, font, editable, bezeled, background colour,
    // draws-background and refuses-first-responder state; its style (the text attributes, the override
    // and border colours) is not copied, as a cell made in code has read none.
    std::unique_ptr<XQStyledTextFieldCell> copy() const;

private:
    XQTextAttributes text_;
    XQTextAttributes textDisabled_;
    QColor overrideColor_;
    QColor borderColor_;
    QColor backgroundColor_;

    QString title_;
    std::optional<XQAttributedString> attributedStringValue_;
    QColor textColor_;
    QFont font_;
    bool enabled_ = true;
    bool editable_ = true;
    bool bezeled_ = false;
    bool drawsBackground_ = false;
    bool refusesFirstResponder_ = false;
};
