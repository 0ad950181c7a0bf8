// A tile: background, border and corner radius from the style sheet, and an image scaled to fit with its
// proportions kept. The flipped view is the same tile, asked under its own name first.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class XQVanoTileView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius)
public:
    explicit XQVanoTileView(QWidget* parent = nullptr);

    // Takes the look from the style sheet: the colours always (none where the sheet has none), the border
    // width and corner radius only when the sheet has them.
    void awakeFromNib();

    // Whether the view's coordinates run downwards, as the look's rules ask it.
    virtual bool isFlipped() const { return false; }

    // Each setter does nothing for the value already there; otherwise it stores it and repaints.
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return borderColor_; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QColor backgroundColor_;
    QColor borderColor_;
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
};

class XQFlippedView : public XQVanoTileView {
    Q_OBJECT
public:
    using XQVanoTileView::XQVanoTileView;
    bool isFlipped() const override { return true; }
};
