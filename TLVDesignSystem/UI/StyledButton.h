// Buttons drawn in the family's styles: the style's body (TLVDesignSystem/ButtonStyles.h) for the button's
// pressed and enabled flags and the application's appearance, made again at every paint.
#pragma once

#include <QIcon>
#include <QPushButton>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "TLVDesignSystem/ButtonStyles.h"

class QPainter;
class QRectF;

namespace TLVDesignSystem {

// The size the body asks for with this label, in points: the label and its padding (the width up to a finite
// maxWidth) by the body's height.
QSizeF sizeOfBody(const ButtonBody& body, const QString& title, const QIcon& icon);

// Draws the body over the rectangle: its label (the title cut at its tail where it does not fit), then each
// layer in order. The title is plain text; the icon is drawn as a template in the label's icon colour.
void paintBody(QPainter& painter, const QRectF& rect, const ButtonBody& body, const QString& title, const QIcon& icon,
               Qt::LayoutDirection direction);

class StyledButton : public QPushButton {
public:
    // The title is shown as given: "&" is a character, not a shortcut mark.
    StyledButton(const QString& title, ButtonStyle style, QWidget* parent = nullptr);

    const ButtonStyle& buttonStyle() const { return style_; }
    void setButtonStyle(ButtonStyle style);
    const QString& title() const { return title_; }
    void setTitle(const QString& title);

    // The body the button draws now.
    ButtonBody body() const;
    // What its style reads of it: enabled, its font and its text colour.
    ButtonEnvironment environment() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applySizeRules();

    ButtonStyle style_;
    QString title_;
};

}  // namespace TLVDesignSystem
