// A button that shows only its image (its icon), fitted into its bounds with its proportions kept: no bezel,
// no title.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRectF>
#include <QSizeF>

class QPainter;

class XQTransparentButtonCell : public QAbstractButton {
    Q_OBJECT

public:
    explicit XQTransparentButtonCell(QWidget* parent = nullptr);

    // The aspect fit (resizedRectForContentInBounds).
    static QRectF resizedRectForContentInBounds(const QSizeF& contentSize, const QRectF& bounds);
    // Draws the whole image into its fit in the button's bounds (the frame is not used), at full opacity.
    // An image without area draws nothing.
    void drawImage(QPainter& painter, const QImage& image, const QRectF& frame) const;

    // The icon's largest picture.
    QImage image() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
