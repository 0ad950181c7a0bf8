// The overlays of the overlay editor: a text box or a picture placed on the output frame, as live objects the
// canvas draws and the editor edits, and their overlay dictionaries, the plain form in which the pane, presets
// and the batch builder keep them. Bounds are fractions of the frame, origin top left, y downward.
//
// Every property setter that changes a value announces the values before and after (propertyChanged, the
// property's name as key), which the canvas records for undo; setting the value a property holds announces
// nothing. Main thread only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"
#include "Vano/Style/XQAttributedString.h"
#include "Vano/Style/XQTextAttributes.h"

class QTextDocument;
class XQVanoOverlayCanvas;

class XQVanoOverlayItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds)

public:
    using Color = XQVKTranscode::OverlayColor;

    // The zero rectangle until its maker sets one.
    explicit XQVanoOverlayItem(QObject* parent = nullptr);
    ~XQVanoOverlayItem() override;

    // A text item for "textOverlay", an image item for "imageOverlay", each read from the dictionary; nothing
    // for anything else (no dictionary, no "overlayType", "Unknown", another type).
    static std::shared_ptr<XQVanoOverlayItem> createOverlayItemFromSettingsDictionary(const QVariant& dictionary);
    // Reads the keys this class knows; the defaults of a new item are not applied.
    virtual void initWithSettingsDictionary(const QVariantMap& dictionary);
    // "overlayType" ("Unknown" for the base class) and "bounds"; subclasses add their own keys.
    virtual QVariantMap settingsDictionary() const;
    // The properties whose changes redraw the canvas and are undoable, in order.
    virtual QStringList displaySpecificPropertyNames() const;

    QRectF bounds() const { return bounds_; }
    void setBounds(const QRectF& bounds);
    // The canvas that shows the item (text is sized from its frame height); null when on none.
    XQVanoOverlayCanvas* overlayView() const { return overlayView_.data(); }
    void setOverlayView(XQVanoOverlayCanvas* canvas) { overlayView_ = canvas; }

signals:
    void propertyChanged(const QString& name, const QVariant& oldValue, const QVariant& newValue);

protected:
    template <typename T>
    void assign(const char* name, T& field, const T& value) {
        if (field == value) return;
        const T old = field;
        field = value;
        emit propertyChanged(QString::fromLatin1(name), QVariant::fromValue(old), QVariant::fromValue(value));
    }

private:
    QRectF bounds_;
    QPointer<XQVanoOverlayCanvas> overlayView_;
};

class XQVanoTextOverlayItem : public XQVanoOverlayItem {
    Q_OBJECT
    Q_PROPERTY(QString tokenString READ tokenString WRITE setTokenString)
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName)
    Q_PROPERTY(float fontSizePercentage READ fontSizePercentage WRITE setFontSizePercentage)
    Q_PROPERTY(XQVKTranscode::OverlayColor fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(XQVKTranscode::OverlayColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    // Text alignment codes: the editor offers these three.
    static constexpr int kLeftAlignment = 0;
    static constexpr int kRightAlignment = 1;
    static constexpr int kCenterAlignment = 2;

    // A new box: "" in "Helvetica" at 0.03 of the frame height, left-aligned, opaque white on opaque black.
    explicit XQVanoTextOverlayItem(QObject* parent = nullptr);
    // Read from a dictionary: what it lacks stays empty (no text, no font name, size 0), except the colours,
    // which start as the effects engine draws missing ones (white text, no box); a colour that does not read
    // leaves that start.
    explicit XQVanoTextOverlayItem(const QVariantMap& dictionary);

    void initWithSettingsDictionary(const QVariantMap& dictionary) override;
    QVariantMap settingsDictionary() const override;
    QStringList displaySpecificPropertyNames() const override;

    QString tokenString() const { return tokenString_; }
    void setTokenString(const QString& value) { assign("tokenString", tokenString_, value); }
    int textAlignment() const { return textAlignment_; }
    void setTextAlignment(int value) { assign("textAlignment", textAlignment_, value); }
    QString fontName() const { return fontName_; }
    void setFontName(const QString& value) { assign("fontName", fontName_, value); }
    float fontSizePercentage() const { return fontSizePercentage_; }
    void setFontSizePercentage(float value) { assign("fontSizePercentage", fontSizePercentage_, value); }
    Color fontColor() const { return fontColor_; }
    void setFontColor(const Color& value) { assign("fontColor", fontColor_, value); }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& value) { assign("backgroundColor", backgroundColor_, value); }

    // The text as the canvas draws it: literal runs in the font colour, each token a pill showing the key's
    // display name (the key itself when the kit has none) and keeping the key.
    XQAttributedString styledString() const;
    // fontName at fontSizePercentage of the canvas's frame height, through the engine's font lookup; size 0
    // without a canvas. The in-place editor types in it.
    QFont font() const;
    // The attributes text and pills are drawn in on the canvas (a frame of the canvas's height): the font, the
    // font colour, the alignment.
    XQTextAttributes textAttributes() const { return textAttributes(frameHeight()); }
    // The same on a frame that many pixels high.
    XQTextAttributes textAttributes(double frameHeight) const;
    // Lays the styled string out in the document, on a frame of the canvas's height (the in-place editor's
    // text) or that many pixels high: the engine's text layout, with pills sized and drawn in the text's
    // attributes. The canvas draws text laid out at kOverlayLayoutHeight, scaled, as the engine does.
    void fillStyledDocument(QTextDocument& document) const { fillStyledDocument(document, frameHeight()); }
    void fillStyledDocument(QTextDocument& document, double frameHeight) const;

private:
    double frameHeight() const;

    QString tokenString_;
    int textAlignment_ = 0;
    QString fontName_;
    float fontSizePercentage_ = 0;
    Color fontColor_{1, 1, 1, 1};
    Color backgroundColor_{0, 0, 0, 0};
};

class XQVanoImageOverlayItem : public XQVanoOverlayItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage)

public:
    explicit XQVanoImageOverlayItem(QObject* parent = nullptr);
    explicit XQVanoImageOverlayItem(const QVariantMap& dictionary);

    // "imagePath", then "image": a picture under "image" wins, as in the effects engine, also when it does not
    // decode (the item then has no picture and imageError() says why).
    void initWithSettingsDictionary(const QVariantMap& dictionary) override;
    // "image": Base64 of the picture's bytes, PNG unless it came from a dictionary and was not replaced since
    // (then the value read, even one that does not decode); empty without a picture. "imagePath" is never
    // written.
    QVariantMap settingsDictionary() const override;

    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QString imagePath() const { return imagePath_; }
    // Stores the path and replaces the picture with the one read from it (none when it cannot be read: then
    // imageError() says why in the user's words).
    void setImagePath(const QString& path);
    // Why the picture the item was given cannot be drawn; empty when it can or none was given. The canvas marks
    // such an item, and the batch's pre-flight refuses it.
    QString imageError() const { return imageError_; }

private:
    static QString problemText(const XQVKTranscode::OverlayPicture& picture);

    QImage image_;
    QString imagePath_;
    QString imageError_;
    // What "image" is written as, made once per picture: the value read when the picture came from a dictionary
    // (so a list read and written back is unchanged), else the PNG's Base64. The editor writes the whole list
    // after every edit, and encoding large pictures each time would stall a drag.
    mutable QVariant imageValue_;
};

using XQVanoOverlayItemPtr = std::shared_ptr<XQVanoOverlayItem>;
