/*
 * Converts overlay dictionaries into live text and picture items and back, and lays out a text
 * item's content. The factory picks the class from the type key, and that class's constructor
 * reads the dictionary, the base part first. Writing goes the same way, with each subclass
 * replacing the base's type and adding its keys. A picture item also holds its written form and
 * its error text, which have to stay in step with the image.
 */
#include "Vano/Settings/Core/XQVanoOverlayItem.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Settings/Core/XQTokenTextDocument.h"
#include "Vano/Settings/Core/XQVanoOverlayCanvas.h"

using namespace XQVKTranscode;

namespace {

const QString kUnknownOverlayType = QStringLiteral("Unknown");

}  // namespace

// ---- base

XQVanoOverlayItem::XQVanoOverlayItem(QObject* parent) : QObject(parent) {}

XQVanoOverlayItem::~XQVanoOverlayItem() = default;

// The variant must hold exactly a QVariantMap; one that merely converts to it, such as a hash,
// gives null.
std::shared_ptr<XQVanoOverlayItem> XQVanoOverlayItem::createOverlayItemFromSettingsDictionary(
    const QVariant& dictionary) {
    if (dictionary.typeId() != QMetaType::QVariantMap) return nullptr;
    const QVariantMap values = dictionary.toMap();
    const QString type = values.value(kOverlayTypeKey).toString();
    if (type == kTextOverlayType) return std::make_shared<XQVanoTextOverlayItem>(values);
    if (type == kImageOverlayType) return std::make_shared<XQVanoImageOverlayItem>(values);
    return nullptr;
}

void XQVanoOverlayItem::initWithSettingsDictionary(const QVariantMap& dictionary) {
    setBounds(rectForValue(dictionary.value(kOverlayBoundsKey)).value_or(QRectF()));
}

QVariantMap XQVanoOverlayItem::settingsDictionary() const {
    return {{kOverlayTypeKey, kUnknownOverlayType}, {kOverlayBoundsKey, stringForRect(bounds_)}};
}

QStringList XQVanoOverlayItem::displaySpecificPropertyNames() const { return {QStringLiteral("bounds")}; }

void XQVanoOverlayItem::setBounds(const QRectF& bounds) { assign("bounds", bounds_, bounds); }

// ---- text

XQVanoTextOverlayItem::XQVanoTextOverlayItem(QObject* parent)
    : XQVanoOverlayItem(parent),
      fontName_(kDefaultOverlayFontName),
      fontSizePercentage_(0.03f),
      backgroundColor_{0, 0, 0, 1} {}

// The virtual call runs this class's version, as this is the part of the object under
// construction. The header's initial values apply here, not those of a new box.
XQVanoTextOverlayItem::XQVanoTextOverlayItem(const QVariantMap& dictionary) { initWithSettingsDictionary(dictionary); }

// On an item already in use, missing text, font name, alignment and size are reset to empty or 0,
// but a colour that cannot be read keeps its present value.
void XQVanoTextOverlayItem::initWithSettingsDictionary(const QVariantMap& dictionary) {
    XQVanoOverlayItem::initWithSettingsDictionary(dictionary);
    setFontName(dictionary.value(kOverlayFontNameKey).toString());
    if (const auto colour = colorForString(dictionary.value(kOverlayFontColorKey).toString())) setFontColor(*colour);
    if (const auto colour = colorForString(dictionary.value(kOverlayBackgroundColorKey).toString()))
        setBackgroundColor(*colour);
    setTokenString(dictionary.value(kOverlayTokenStringKey).toString());
    setTextAlignment(dictionary.value(kOverlayTextAlignmentKey).toInt());
    setFontSizePercentage(dictionary.value(kOverlayFontSizePercentageKey).toFloat());
}

QVariantMap XQVanoTextOverlayItem::settingsDictionary() const {
    QVariantMap dictionary = XQVanoOverlayItem::settingsDictionary();
    dictionary.insert(kOverlayTypeKey, kTextOverlayType);
    dictionary.insert(kOverlayTokenStringKey, tokenString_);
    dictionary.insert(kOverlayFontNameKey, fontName_);
    dictionary.insert(kOverlayFontColorKey, stringForColor(fontColor_));
    dictionary.insert(kOverlayBackgroundColorKey, stringForColor(backgroundColor_));
    dictionary.insert(kOverlayTextAlignmentKey, textAlignment_);
    dictionary.insert(kOverlayFontSizePercentageKey, fontSizePercentage_);
    return dictionary;
}

// Each name has to equal the one its setter passes to assign, since propertyChanged carries that
// string.
QStringList XQVanoTextOverlayItem::displaySpecificPropertyNames() const {
    return {QStringLiteral("bounds"),
            QStringLiteral("tokenString"),
            QStringLiteral("textAlignment"),
            QStringLiteral("fontName"),
            QStringLiteral("fontColor"),
            QStringLiteral("backgroundColor"),
            QStringLiteral("fontSizePercentage")};
}

XQAttributedString XQVanoTextOverlayItem::styledString() const {
    const QColor colour = fontColor_.toColor();
    return KJTemplate().buildAttributedStringFromTemplateWithLookupBlockAndPassThroughBlock(
        tokenString_,
        [](const QString& key) {
            const QString display = XQMetadataLookupHelper::sharedHelper().displayStringForKey(key);
            return XQAttributedString::token(display.isNull() ? key : display, key);
        },
        [&colour](const QString& literal) { return XQAttributedString(literal, colour); });
}

double XQVanoTextOverlayItem::frameHeight() const { return overlayView() ? overlayView()->frameHeight() : 0; }

QFont XQVanoTextOverlayItem::font() const { return textAttributes().font.value_or(QFont()); }

// The size follows the frame: 0.03 on a frame 1080 high asks for 32.4. The font is set in every
// case, which fillStyledDocument relies on when it dereferences it.
XQTextAttributes XQVanoTextOverlayItem::textAttributes(double frameHeight) const {
    XQTextAttributes attributes;
    attributes.font = overlayFont(fontName_, double(fontSizePercentage_) * frameHeight);
    attributes.foregroundColor = fontColor_.toColor();
    attributes.alignment = overlayAlignment(textAlignment_);
    return attributes;
}

void XQVanoTextOverlayItem::fillStyledDocument(QTextDocument& document, double frameHeight) const {
    const XQTextAttributes attributes = textAttributes(frameHeight);
    // A document filled before keeps its pill handler, so a refill only updates that handler's
    // text attributes, and does so before the new string goes in.
    auto* pills =
        dynamic_cast<XQTokenTextObject*>(document.documentLayout()->handlerForObject(XQTokenText::objectType));
    if (!pills) pills = XQTokenTextObject::installOn(document);
    pills->setCellText(attributes);
    XQTokenText::setAttributedString(document, styledString());
    prepareOverlayTextDocument(document, textAlignment_);
    document.setDefaultFont(*attributes.font);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    // Merging leaves in place the character properties this format does not name, where setting
    // would wipe what the runs and pills already carry.
    all.mergeCharFormat(overlayTextFormat(*attributes.font, attributes.foregroundColor));
}

// ---- image

XQVanoImageOverlayItem::XQVanoImageOverlayItem(QObject* parent) : XQVanoOverlayItem(parent) {}

XQVanoImageOverlayItem::XQVanoImageOverlayItem(const QVariantMap& dictionary) {
    initWithSettingsDictionary(dictionary);
}

void XQVanoImageOverlayItem::initWithSettingsDictionary(const QVariantMap& dictionary) {
    XQVanoOverlayItem::initWithSettingsDictionary(dictionary);
    // As the effects engine takes it: the stored picture when there is one (it wins over the path), else the
    // file's.
    OverlayPicture picture = overlayPictureForDictionary(dictionary);
    imagePath_ = dictionary.value(kOverlayImagePathKey).toString();
    // Comes before the error and the stored value are assigned, because a new picture clears both.
    setImage(picture.image);
    imageError_ = problemText(picture);
    // A stored picture is written back as it came, one that does not decode too: the batch goes on refusing it
    // until the user replaces or removes it, where writing no picture would drop it from the outputs unsaid.
    if (picture.given && picture.path.isEmpty()) imageValue_ = dictionary.value(kOverlayImageKey);
}

// An empty path means the picture came from the dictionary itself, so the message has no file to
// name.
QString XQVanoImageOverlayItem::problemText(const XQVKTranscode::OverlayPicture& picture) {
    if (picture.why.isEmpty()) return QString();
    if (picture.path.isEmpty())
        return QStringLiteral("The picture stored with this overlay cannot be used: %1.").arg(picture.why);
    return QStringLiteral("The picture “%1” cannot be used: %2.").arg(picture.path, picture.why);
}

QVariantMap XQVanoImageOverlayItem::settingsDictionary() const {
    QVariantMap dictionary = XQVanoOverlayItem::settingsDictionary();
    dictionary.insert(kOverlayTypeKey, kImageOverlayType);
    // An invalid variant means not encoded yet. An item without a picture stores an empty string,
    // which is valid, so that result is kept too. Moving the item leaves the value alone and costs
    // no new encoding.
    if (!imageValue_.isValid())
        imageValue_ = image_.isNull() ? QString() : QString::fromLatin1(pngDataForImage(image_).toBase64());
    dictionary.insert(kOverlayImageKey, imageValue_);
    return dictionary;
}

void XQVanoImageOverlayItem::setImage(const QImage& image) {
    // The key identifies the pixel data without comparing it, so copies sharing data stop here.
    // Equal pixels loaded separately go on: the written value is dropped and made anew, though
    // assign then finds no difference and announces nothing.
    if (image.cacheKey() == image_.cacheKey()) return;
    imageValue_ = QVariant();
    if (!image.isNull()) imageError_.clear();
    assign("image", image_, image);
}

// An empty path reads nothing and takes the picture away without an error. The error text is set
// before the image, so that listeners to the change already find it.
void XQVanoImageOverlayItem::setImagePath(const QString& path) {
    imagePath_ = path;
    OverlayPicture picture;
    picture.path = path;
    if (!path.isEmpty()) picture.image = readOverlayImageFile(path, &picture.why);
    imageError_ = problemText(picture);
    setImage(picture.image);
}
