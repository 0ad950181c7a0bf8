// The drag tag: a small view showing the "tag_light" image. Dragging it drags one metadata key as a naming
// template token, which token fields and the overlay canvas take. A press alone does nothing; moving with
// the button down starts the drag (copy only), whose picture is the token's pill. The data is made only when
// a receiver asks for it. Whoever holds a tag sets its two strings.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QWidget>

#include "Vano/Settings/Core/XQTokenPasteboard.h"

// The tag's drag data: the metadata form and the template form of its key, in that order, each made when
// first asked for. No plain text: other programs get nothing they could read.
class XQMetadataDragMimeData : public QMimeData {
    Q_OBJECT

public:
    explicit XQMetadataDragMimeData(const XQTokenPasteboard::MetadataKey& key) : key_(key) {}

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // How many times data was made, for whoever checks that it is made on demand.
    int providedCount() const { return providedCount_; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    XQTokenPasteboard::MetadataKey key_;
    mutable int providedCount_ = 0;
};

class XQMetadataDragView : public QWidget {
    Q_OBJECT

public:
    explicit XQMetadataDragView(QWidget* parent = nullptr);

    const QString& displayString() const { return key_.displayString; }
    // QString copies on write: a string handed in and changed afterwards leaves the tag as it was.
    void setDisplayString(const QString& displayString) { key_.displayString = displayString; }
    const QString& keyString() const { return key_.keyString; }
    void setKeyString(const QString& keyString) { key_.keyString = keyString; }

    // The drag data of the tag's key.
    XQMetadataDragMimeData* makeMimeData() const;
    // The drag's picture: the pill of the tag's key, at the pill's size.
    QPixmap dragPixmap() const;

    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    XQTokenPasteboard::MetadataKey key_;
    QImage image_;
};
