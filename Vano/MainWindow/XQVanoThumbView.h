// The picture of a clip in a tile or a list row: its thumbnail scaled to fit on black, turned clockwise by the
// clip's rotation, with a caution icon over it while the clip has an error. Also the trim indicator, a button
// that shows its image at full strength and ignores clicks.
#pragma once

#include <QImage>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "Platform/Error.h"
#include "Vano/MainWindow/Core/XQVanoClipViews.h"

class QPainter;

class XQVanoThumbView : public QWidget {
    Q_OBJECT

public:
    explicit XQVanoThumbView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // Where the picture comes from, instead of setImage: asked when the view is shown and when told the picture
    // changed while it is shown. A hidden view (a tile scrolled away) keeps no decoded picture: the clips keep
    // theirs compressed.
    void setImageSource(std::function<QImage()> source);
    // The source's picture changed: taken now when the view is shown, else when it is shown next.
    void imageSourceChanged();
    std::optional<int> rotation() const { return rotation_; }
    void setRotation(std::optional<int> rotation);
    const Platform::ErrorRef& error() const { return error_; }
    void setError(const Platform::ErrorRef& error);
    bool showsCautionIcon() const { return !caution_.isNull(); }
    // The 60-point caution icon, centred.
    QRectF cautionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QImage image_;
    std::function<QImage()> source_;
    std::optional<int> rotation_;
    Platform::ErrorRef error_;
    QImage caution_;
};

// The selection look of a tile: its background, then its border inside the rectangle.
void paintTileLook(QPainter& painter, const QRect& rect, const XQVanoTileLook& look);

class XQTrimButton : public QToolButton {
    Q_OBJECT

public:
    explicit XQTrimButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
