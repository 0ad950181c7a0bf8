// Overlays as the effects engine burns them in and the overlay editor's canvas shows them: the values of an
// overlay dictionary (colour strings, rectangles, pictures), the one font lookup and the drawing of one overlay
// into its box. Both sides call these, so the output shows what the canvas shows. Free of FFmpeg (Qt Gui only),
// so the editor may include it. Text needs a QGuiApplication; everything else runs without one.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMetaType>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>
#include <optional>

class QPainter;
class QTextDocument;

namespace XQVKTranscode {

// Keys of an overlay dictionary.
inline const QString kOverlayTypeKey = QStringLiteral("overlayType");
inline const QString kOverlayBoundsKey = QStringLiteral("bounds");
inline const QString kOverlayTokenStringKey = QStringLiteral("tokenString");
inline const QString kOverlayFontNameKey = QStringLiteral("fontName");
inline const QString kOverlayFontColorKey = QStringLiteral("fontColor");
inline const QString kOverlayBackgroundColorKey = QStringLiteral("backgroundColor");
inline const QString kOverlayTextAlignmentKey = QStringLiteral("textAlignment");
inline const QString kOverlayFontSizePercentageKey = QStringLiteral("fontSizePercentage");
inline const QString kOverlayImageKey = QStringLiteral("image");
inline const QString kOverlayImagePathKey = QStringLiteral("imagePath");
inline const QString kTextOverlayType = QStringLiteral("textOverlay");
inline const QString kImageOverlayType = QStringLiteral("imageOverlay");
// The font of a text overlay that names none.
inline const QString kDefaultOverlayFontName = QStringLiteral("Helvetica");
// Larger than any picture an overlay is drawn from; a bigger file is refused unread.
inline constexpr qint64 kLargestOverlayImageFile = qint64(256) << 20;
// Text overlays are laid out as on a frame this many pixels high and drawn scaled to the frame they lie on, so a
// line breaks at the same word on the editor's canvas as in every output, whatever their sizes: whole-pixel font
// sizes alone would make a small frame's text a few per cent larger or smaller than a large one's.
inline constexpr double kOverlayLayoutHeight = 1080;

// An overlay colour: red, green, blue and alpha from 0 to 1 in single precision. A QColor keeps 16 bits a
// component, too few for "rgba(%f,…)" strings to come back as they were written.
struct OverlayColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    static OverlayColor fromColor(const QColor& color);
    QColor toColor() const;
    bool operator==(const OverlayColor&) const = default;
};

// "rgba(r,g,b,a)": the text between the first "rgba(" and the first ")" split at every ","; exactly four parts,
// each read as its leading number after blanks, with "." decimals whatever the locale. A part that starts with
// no number (empty, "x") reads as 0; values are held to 0…1. None without "rgba(", without ")", with ")"
// before "rgba(", or with another count of parts.
std::optional<OverlayColor> colorForString(const QString& text);
// "rgba(%f,%f,%f,%f)": six decimals, "." whatever the locale.
QString stringForColor(const OverlayColor& color);

// "{{x, y}, {w, h}}" (or a QRectF value); none unless exactly four numbers are found.
std::optional<QRectF> rectForValue(const QVariant& value);
// "{{x, y}, {w, h}}", each number in the shortest form that reads back as the same double.
QString stringForRect(const QRectF& rect);

// A picture's encoded bytes decoded, within the image reader's allocation limit. A keyed archive ("bplist")
// is never unarchived: like bytes no reader takes, it gives a null image and `why` says so.
QImage decodeOverlayImage(const QByteArray& bytes, QString* why = nullptr);
// The "image" value of a dictionary: Base64 of a picture's bytes (or a QImage). A value that does not decode
// gives a null image and one log line.
QImage overlayImageForValue(const QVariant& value);
// The picture in a file named on the user's word: only a regular file of at most kLargestOverlayImageFile
// bytes, opened without blocking. A null image when it cannot be used, `why` then saying why in the user's
// words ("it is not an image that can be read", or what reading the file met).
QImage readOverlayImageFile(const QString& path, QString* why = nullptr);
// PNG bytes of a picture (the form written into dictionaries).
QByteArray pngDataForImage(const QImage& image);

// The picture of an image overlay's dictionary, as the editor and the effects engine both take it: the "image"
// value when it is not empty (it must decode; a path beside it is not looked at), else the file "imagePath" names.
struct OverlayPicture {
    QImage image;
    // Whether the dictionary gives a picture at all (an item without one draws nothing).
    bool given = false;
    // The file it was read from; empty for the "image" value.
    QString path;
    // Why the picture given cannot be drawn, in the user's words; empty when it can, or none is given.
    QString why;
};
OverlayPicture overlayPictureForDictionary(const QVariantMap& dictionary);

// The one font lookup: the family named (kDefaultOverlayFontName when empty; fontconfig substitutes a family
// it does not have) at the pixel size, rounded, at least 1.
QFont overlayFont(const QString& fontName, double pixelSize);
// Text alignment codes of overlays: 0 left, 1 right, 2 centre; others draw left.
Qt::Alignment overlayAlignment(int alignmentCode);
// Where an overlay's box lies on a frame of the size: the normalised bounds scaled, no rounding.
QRectF overlayBoxInFrame(const QRectF& bounds, const QSizeF& frame);
// The content's aspect fit in the box, centred on it: zero size when the box's or the content's width is 0.
// The two ratios are compared in single precision.
QRectF aspectFitRect(const QSizeF& content, const QRectF& box);

// The document text overlays are laid out in: no margin, wrapped at word boundaries, the alignment code's
// alignment. Callers fill it in overlayTextFormat (the canvas with token pills among the text).
void prepareOverlayTextDocument(QTextDocument& document, int alignmentCode);
QTextCharFormat overlayTextFormat(const QFont& font, const QColor& color);
// The plain text in one format, prepared as above.
void setOverlayText(QTextDocument& document, const QString& text, const QFont& font, const QColor& color,
                    int alignmentCode);

// The font of a text overlay laid out for kOverlayLayoutHeight: the share of the frame height at that height.
QFont overlayLayoutFont(const QString& fontName, double fontSizePercentage);
// One text overlay on a frame frameHeight high: the background filled over what lies below (its alpha shows it
// through), then the text, laid out in overlayLayoutFont at the box's width scaled to kOverlayLayoutHeight, drawn
// scaled to the frame from the box's top, clipped to the box. Nothing for an empty box or frame.
void drawTextOverlay(QPainter& painter, const QRectF& box, const QColor& background, QTextDocument* text,
                     double frameHeight);
// One picture overlay: the image in the aspect fit of contentSize (the image's own size when empty) in the box,
// so a copy already scaled to the fit draws where the full picture would. Nothing for an empty box or image.
void drawImageOverlay(QPainter& painter, const QRectF& box, const QImage& image, const QSizeF& contentSize = {});

}  // namespace XQVKTranscode

Q_DECLARE_METATYPE(XQVKTranscode::OverlayColor)
