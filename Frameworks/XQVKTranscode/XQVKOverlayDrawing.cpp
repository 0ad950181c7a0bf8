/*
 * Reads the stored form of text and picture overlays and paints them on a frame. Colours,
 * rectangles and pictures come from strings, Base64 or files, and input that can't be read gives
 * an empty result, in places with a reason, instead of an exception. Text is laid out in a
 * document at one fixed layout height, and drawTextOverlay scales that layout to the frame, so a
 * title breaks its lines alike at different frame sizes. Boxes are fractions of the frame until
 * overlayBoxInFrame turns them into pixels.
 */
#include "Frameworks/XQVKTranscode/XQVKOverlayDrawing.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <string_view>

#include "PellixKit/Core/KitExtensions.h"
#include "Platform/LogSink.h"
#include "Platform/NumberParser.h"

namespace XQVKTranscode {

namespace {

// Takes the number at the start of the part and holds it to 0 to 1, so "1.5" gives 1. A part
// without a number gives 0, and so does NaN, which clamp would let through.
float component(const QString& part) {
    const QByteArray bytes = part.trimmed().toLatin1();
    const auto leading =
        Platform::readLeadingNumber(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!leading || std::isnan(leading->value)) return 0;
    return static_cast<float>(std::clamp(leading->value, 0.0, 1.0));
}

QString fixedSix(float value) {
    // QString's own formatting: "." whatever LC_NUMERIC says, where printf would follow it.
    return QString::number(static_cast<double>(value), 'f', 6);
}

// Writes the fewest digits that read back as the same double, so 0.1 stays "0.1" and a stored
// rectangle keeps its exact values.
QString shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

void logWarning(const QString& text) {
    if (Platform::isLogged(Platform::LogSeverity::warning)) Platform::writeLogLine("warning overlay " + text.toUtf8());
}

}  // namespace

OverlayColor OverlayColor::fromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor OverlayColor::toColor() const {
    // The fields are plain floats that may hold a value outside 0 to 1, so each is clamped before
    // Qt sees it.
    const auto held = [](float value) { return std::clamp(value, 0.0f, 1.0f); };
    return QColor::fromRgbF(held(red), held(green), held(blue), held(alpha));
}

std::optional<OverlayColor> colorForString(const QString& text) {
    const qsizetype start = text.indexOf(QLatin1String("rgba("));
    const qsizetype end = text.indexOf(QLatin1Char(')'));
    // The offset of 5 is the length of "rgba(". The first closing bracket of the whole text must
    // not come before that point, or the length taken below would be negative.
    if (start < 0 || end < start + 5) return std::nullopt;
    const QStringList parts = text.mid(start + 5, end - start - 5).split(QLatin1Char(','));
    // Exactly four parts are needed, but their content isn't checked here: "rgba(1,0.5,0,1)" is
    // cut to "1,0.5,0,1", and a part that is no number counts as 0.
    if (parts.size() != 4) return std::nullopt;
    return OverlayColor{component(parts[0]), component(parts[1]), component(parts[2]), component(parts[3])};
}

QString stringForColor(const OverlayColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(fixedSix(color.red), fixedSix(color.green), fixedSix(color.blue), fixedSix(color.alpha));
}

// Takes a rectangle as it is, or else picks the numbers out of the value's text and ignores
// brackets and commas: "{{0.1, 0.2}, {0.5, 0.25}}" gives x 0.1, y 0.2, width 0.5 and height 0.25.
// Any count other than four gives nothing.
std::optional<QRectF> rectForValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QRectF || value.typeId() == QMetaType::QRect) return value.toRectF();
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(?:\\.[0-9]*)?(?:[eE][-+]?[0-9]+)?"));
    QList<double> numbers;
    for (auto it = number.globalMatch(value.toString()); it.hasNext();) numbers << it.next().captured().toDouble();
    if (numbers.size() != 4) return std::nullopt;
    return QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// Writes the form that rectForValue reads back.
QString stringForRect(const QRectF& rect) {
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(shortest(rect.x()), shortest(rect.y()), shortest(rect.width()), shortest(rect.height()));
}

// Decodes picture bytes, with the format found from the content. On failure the image is null and
// `why`, when given, holds the reason; on success `why` is left as it was.
QImage decodeOverlayImage(const QByteArray& bytes, QString* why) {
    const auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return QImage();
    };
    // An archive of the platform's objects could name any class: it is never unarchived.
    if (bytes.startsWith("bplist")) return refuse(QStringLiteral("it is an archive, not a picture"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    if (!reader.read(&image)) {
        return refuse(reader.error() == QImageReader::UnsupportedFormatError
                          ? QStringLiteral("it is not an image that can be read")
                          : reader.errorString());
    }
    return image;
}

// Gives a picture from a value that holds an image or Base64 text. A missing value gives a null
// image silently, while one that can't be decoded is logged as a warning.
QImage overlayImageForValue(const QVariant& value) {
    if (value.typeId() == QMetaType::QImage) return value.value<QImage>();
    if (!value.isValid()) return QImage();
    // Strict decoding matters: by default Qt skips characters outside the alphabet, and text that
    // is no Base64 at all would still yield bytes.
    const auto decoded = QByteArray::fromBase64Encoding(value.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    // Starts with the Base64 reason, which stands if decoding never gets as far as the picture;
    // decodeOverlayImage replaces it with its own when it refuses.
    QString why = QStringLiteral("it is not Base64");
    QImage image;
    if (decoded) image = decodeOverlayImage(*decoded, &why);
    if (image.isNull()) logWarning(QStringLiteral("picture left out: ") + why);
    return image;
}

QImage readOverlayImageFile(const QString& path, QString* why) {
    QByteArray bytes;
    try {
        // The size limit is handed to the read itself. A failure is thrown, and the catch turns it
        // into a null image and a reason, as for a picture that can't be decoded.
        bytes = PellixKit::readRegularFile(path, kLargestOverlayImageFile);
    } catch (const PellixKit::FileSystemError& failure) {
        if (why) *why = failure.error().localizedDescription();
        return QImage();
    }
    return decodeOverlayImage(bytes, why);
}

// A null image can't be saved and gives empty bytes.
QByteArray pngDataForImage(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Looks for a picture in a fixed order: a ready image, then Base64 bytes, then a file path.
// `given` tells whether a picture was asked for at all, so a caller can tell "none" from one that
// failed, where the image is null and `why` has the reason.
OverlayPicture overlayPictureForDictionary(const QVariantMap& dictionary) {
    OverlayPicture picture;
    const QVariant value = dictionary.value(kOverlayImageKey);
    if (value.typeId() == QMetaType::QImage) {
        picture.image = value.value<QImage>();
        picture.given = !picture.image.isNull();
        return picture;
    }
    // Empty bytes count as absent and let the path be tried. Bytes that fail to decode do not: the
    // function returns with their reason.
    if (value.isValid() && !value.toByteArray().isEmpty()) {
        picture.given = true;
        const auto decoded =
            QByteArray::fromBase64Encoding(value.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            picture.why = QStringLiteral("it is not Base64");
        } else {
            picture.image = decodeOverlayImage(*decoded, &picture.why);
        }
        return picture;
    }
    picture.path = dictionary.value(kOverlayImagePathKey).toString();
    if (picture.path.isEmpty()) return picture;
    picture.given = true;
    picture.image = readOverlayImageFile(picture.path, &picture.why);
    return picture;
}

QFont overlayFont(const QString& fontName, double pixelSize) {
    QFont font(fontName.isEmpty() ? kDefaultOverlayFontName : fontName);
    // A family fontconfig does not have ("Helvetica" on most Linux systems) becomes a sans serif one.
    font.setStyleHint(QFont::SansSerif);
    // QFont accepts only pixel sizes above 0, so the rounded size is at least 1: 23.6 gives 24,
    // while 0 and sizes that aren't finite give 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::isfinite(pixelSize) ? pixelSize : 0))));
    return font;
}

QFont overlayLayoutFont(const QString& fontName, double fontSizePercentage) {
    // The size is a share of the layout height and not of the frame's; the scaling to the frame
    // happens when the text is drawn.
    return overlayFont(fontName, fontSizePercentage * kOverlayLayoutHeight);
}

Qt::Alignment overlayAlignment(int alignmentCode) {
    switch (alignmentCode) {
        case 1:
            return Qt::AlignRight;
        case 2:
            return Qt::AlignHCenter;
        default:
            return Qt::AlignLeft;
    }
}

// Bounds of 0.1, 0.2, 0.5 and 0.25 in a 1920x1080 frame give a box at 192, 216 that is 960 wide
// and 270 high.
QRectF overlayBoxInFrame(const QRectF& bounds, const QSizeF& frame) {
    return QRectF(bounds.x() * frame.width(), bounds.y() * frame.height(), bounds.width() * frame.width(),
                  bounds.height() * frame.height());
}

// Fits the content into the box without distortion and centres it. Ratios are height over width:
// content of 200x100 has 0.5 and a 100x100 box has 1, so the width decides and the result is
// 100x50, placed 25 below the top. A zero width on either side gives an empty rectangle at the
// box's centre.
QRectF aspectFitRect(const QSizeF& content, const QRectF& box) {
    QSizeF size(0, 0);
    if (box.width() != 0 && content.width() != 0) {
        const float contentRatio = static_cast<float>(content.height() / content.width());
        const float boxRatio = static_cast<float>(box.height() / box.width());
        size = boxRatio > contentRatio ? QSizeF(box.width(), contentRatio * box.width())
                                       : QSizeF(box.height() / contentRatio, box.height());
    }
    const QPointF centre = box.center();
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void prepareOverlayTextDocument(QTextDocument& document, int alignmentCode) {
    // Qt documents start with a margin of their own, which would push the text in from the edges
    // of its box.
    document.setDocumentMargin(0);
    QTextOption option(overlayAlignment(alignmentCode) | Qt::AlignTop);
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
}

QTextCharFormat overlayTextFormat(const QFont& font, const QColor& color) {
    QTextCharFormat format;
    // With all properties taken over, the font's unset ones are written as well, so the text
    // doesn't pick them up from elsewhere.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    return format;
}

void setOverlayText(QTextDocument& document, const QString& text, const QFont& font, const QColor& color,
                    int alignmentCode) {
    // The old text goes first, then the layout options and the default font are set, so the
    // inserted text is laid out with the new settings.
    document.clear();
    prepareOverlayTextDocument(document, alignmentCode);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    cursor.insertText(text, overlayTextFormat(font, color));
}

void drawTextOverlay(QPainter& painter, const QRectF& box, const QColor& background, QTextDocument* text,
                     double frameHeight) {
    // Written as a negated comparison so that a NaN height is refused too, before it is used as a
    // scale.
    if (box.isEmpty() || !(frameHeight > 0)) return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (background.alpha() > 0) painter.fillRect(box, background);
    if (text) {
        const double scale = frameHeight / kOverlayLayoutHeight;
        // The box is turned back into layout units: in a frame twice the layout height the scale
        // is 2, and a box 800 pixels wide is laid out at 400.
        const QSizeF laidOut(box.width() / scale, box.height() / scale);
        // Setting the width lays the text out again, even the same width.
        if (text->textWidth() != laidOut.width()) text->setTextWidth(laidOut.width());
        // Moving comes before scaling because the box's corner is in frame pixels; the other way
        // round the offset would be scaled as well.
        painter.translate(box.topLeft());
        painter.scale(scale, scale);
        // The rectangle also clips, so text that runs past the box is cut off. The restore below
        // undoes the clip along with the transform.
        text->drawContents(&painter, QRectF(QPointF(0, 0), laidOut));
    }
    painter.restore();
}

void drawImageOverlay(QPainter& painter, const QRectF& box, const QImage& image, const QSizeF& contentSize) {
    if (box.isEmpty() || image.isNull()) return;
    // A content size, when given, decides the shape in place of the image's own pixel size, and
    // the image is then stretched to fill the fitted rectangle.
    const QRectF fit = aspectFitRect(contentSize.isEmpty() ? QSizeF(image.size()) : contentSize, box);
    if (fit.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(fit, image);
    painter.restore();
}

}  // namespace XQVKTranscode
