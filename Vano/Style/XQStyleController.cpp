/*
 * Answers style lookups from a table whose entries are themselves tables, one per style class or
 * class name. The getters for a selector object turn their object or name into an Asker, and
 * valueFor tries the Asker's names in turn; colours, numbers, fonts, shadows and text attributes
 * are converted from what it finds. The first lookup fills the table through loadOnce,
 * reloadStyles replaces it later, and tableMutex_ is held whenever it is read or written. The free
 * sync functions at the end copy looked-up values into an object's properties and refuse values of
 * another kind.
 */
#include "Vano/Style/XQStyleController.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "Platform/NumberParser.h"
#include "Vano/Style/XQColorFromHexString.h"
#include "Vano/Style/XQVanoUIParser.h"

namespace {

// The sheets were written for a platform whose user-interface framework has version numbers; Linux has
// none and counts as the first version above the last one the base sheet alone was made for.
constexpr double kLinuxFrameworkVersion = 1266;

// Log lines keep the names the sheet's authors search their logs for.
constexpr const char* kStyleLogFileName = "XQStyleController";
constexpr int kStyleMissLogLine = 102;
constexpr int kStyleReloadLogLine = 302;

const char* const kStyleClassProperty = "styleClass";

// Numbers of every width, and truth values, which the sheet writes as 1 and 0.
bool isStyleNumberType(QMetaType type) {
    switch (type.id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

bool isStyleNumber(const QVariant& value) { return isStyleNumberType(value.metaType()); }

bool isStyleText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// Whether the value may go into the property as it is: the same kind, or a number into a number. Anything
// else would go through QVariant's conversions, which read a colour from a name and a number from a text.
bool fitsProperty(const QVariant& value, const QMetaProperty& property) {
    if (!value.isValid()) return false;
    const QMetaType type = property.metaType();
    // A QVariant property takes any valid value. Otherwise the types must be equal or both be
    // numbers: a whole number from the sheet may go into a float property, but the text "12" may
    // not.
    if (type == QMetaType::fromType<QVariant>() || type == value.metaType()) return true;
    return isStyleNumber(value) && isStyleNumberType(type);
}

// The object's declared, writable property of that name; none (and a warning) when it has no such property.
std::optional<QMetaProperty> styledProperty(const QObject* object, const QString& key) {
    if (!object) return std::nullopt;
    const QMetaObject* meta = object->metaObject();
    // The index covers inherited properties as well, but not dynamic ones, so a key that names
    // only a dynamic property ends in the warning below.
    const int index = meta->indexOfProperty(key.toUtf8().constData());
    if (index >= 0 && meta->property(index).isWritable()) return meta->property(index);
    PLXLogWarning("%s has no writable property %s for the style key", meta->className(), qUtf8Printable(key));
    return std::nullopt;
}

// Words match exactly, case included. AlignAbsolute keeps "left" and "right" on their side in a
// right-to-left layout, while "natural" is mirrored there. An unknown word gives none, so that the
// caller can keep its default.
std::optional<Qt::Alignment> alignmentForWord(const QString& word) {
    if (word == QLatin1String("left")) return Qt::AlignLeft | Qt::AlignAbsolute;
    if (word == QLatin1String("right")) return Qt::AlignRight | Qt::AlignAbsolute;
    if (word == QLatin1String("center")) return Qt::AlignHCenter;
    if (word == QLatin1String("justified")) return Qt::AlignJustify;
    if (word == QLatin1String("natural")) return Qt::AlignLeading;
    return std::nullopt;
}

XQLineBreakMode lineBreakModeForValue(const QVariant& value) {
    // There are two different defaults here: a missing value or one that is no text truncates at
    // the tail, whereas a text with an unknown word wraps.
    if (!isStyleText(value)) return XQLineBreakMode::truncatingTail;
    const QString word = value.toString();
    if (word == QLatin1String("truncate_tail")) return XQLineBreakMode::truncatingTail;
    if (word == QLatin1String("truncate_head")) return XQLineBreakMode::truncatingHead;
    if (word == QLatin1String("truncate_middle")) return XQLineBreakMode::truncatingMiddle;
    return XQLineBreakMode::wordWrapping;  // "wrap", and the paragraph's default for any other word
}

// The sheet of that name in the resource folder; empty when there is none.
QUrl styleSheetResource(const QString& name) {
    const auto bundle = PellixKit::Bundle::locate(PellixKit::Bundle::candidateFolders());
    return bundle ? bundle->urlForResource(name, QStringLiteral("json")) : QUrl();
}

}  // namespace

XQStyleController& XQStyleController::defaultController() {
    // Constructing the controller only stores the URLs; the sheets are read at the first lookup.
    // With the Linux version of 1266 the overlay is included.
    static XQStyleController controller(styleSheetResource(QStringLiteral("uilayout")),
                                        readsOverlayAtFrameworkVersion(kLinuxFrameworkVersion)
                                            ? styleSheetResource(QStringLiteral("uilayout_yosemite"))
                                            : QUrl());
    return controller;
}

// The fraction is dropped before comparing: 1265.9 counts as 1265 and gets no overlay, 1266 does.
bool XQStyleController::readsOverlayAtFrameworkVersion(double version) { return std::floor(version) > 1265; }

XQStyleController::XQStyleController(const QUrl& sheetURL, const QUrl& overlayURL)
    : sheetURL_(sheetURL), overlayURL_(overlayURL) {}

// Defined here rather than in the header because destroying the watcher and the timer needs their
// complete types, which the header only declares.
XQStyleController::~XQStyleController() { stopWatchingJSON(); }

void XQStyleController::loadOnce() const {
    // Threads that arrive during the first load wait here until the table is in place. The sheets
    // are parsed before the mutex is taken, so it is held only for the move.
    std::call_once(loaded_, [this] {
        QVariantMap table = XQVanoUIParser::parserJSONfileAtURL(sheetURL_);
        if (!overlayURL_.isEmpty()) table = XQVanoUIParser::overloadDictionaryWithJSONfileAtURL(table, overlayURL_);
        const std::lock_guard lock(tableMutex_);
        lookTable_ = std::move(table);
    });
}

QVariantMap XQStyleController::lookTable() const {
    loadOnce();
    const std::lock_guard lock(tableMutex_);
    // The caller gets its own map, which a later reload does not change, and can read it without
    // the lock.
    return lookTable_;
}

QVariant XQStyleController::valueForSelectorClassName(const QString& key, const QString& className) const {
    // This has to come before the lock below: loadOnce takes the same mutex, which is not
    // recursive, so a first lookup that already held it would block itself.
    loadOnce();
    if (className.isEmpty()) return QVariant();
    const std::lock_guard lock(tableMutex_);
    const auto styleClass = lookTable_.constFind(className);
    // A name whose entry is not itself a table counts as missing.
    if (styleClass == lookTable_.constEnd() || styleClass->metaType().id() != QMetaType::QVariantMap) return QVariant();
    // The key is looked up whole. A dot in it is part of the name and not a path, so
    // "title.fontName" is one entry of the class's table.
    return styleClass->toMap().value(key);
}

XQStyleController::Asker XQStyleController::askerFor(const QObject* object) {
    // A null object gives an Asker with no names at all, so its lookups miss instead of failing.
    if (!object) return Asker();
    return Asker{styleClass(object), QString::fromLatin1(object->metaObject()->className()), object->metaObject()};
}

XQStyleController::Asker XQStyleController::askerFor(const QString& className, const QString& styleClass) {
    return Asker{styleClass, className, nullptr};
}

// The search runs anew for each key, and the first name that has the key wins. If the style class
// sets only "title.textColor", the key "title.fontSize" still comes from the object's class or the
// nearest superclass that has it.
QVariant XQStyleController::valueFor(const QString& key, const Asker& asker) const {
    QVariant value = valueForSelectorClassName(key, asker.styleClass);
    if (value.isValid()) return value;
    // QObject stands for the root class, whose entry is never read.
    if (asker.meta) {
        // Walks from the object's own class upwards and stops short of QObject. An object that is
        // a plain QObject therefore has only its style class to be found by.
        for (const QMetaObject* meta = asker.meta; meta && meta != &QObject::staticMetaObject;
             meta = meta->superClass()) {
            value = valueForSelectorClassName(key, QString::fromLatin1(meta->className()));
            if (value.isValid()) return value;
        }
    } else if (asker.className != QLatin1String(QObject::staticMetaObject.className())) {
        value = valueForSelectorClassName(key, asker.className);
        if (value.isValid()) return value;
    }
    // The level is checked first so that the message is put together only when it will be wanted,
    // since misses are an ordinary result. It names the asking class, not the superclasses tried
    // after it.
    if (PLXLogging::logLevel() >= 9) {
        PLXLogging::logfileNameLineNumberMethodNameFormat(
            kStyleLogFileName, kStyleMissLogLine, QString(),
            QStringLiteral("couldn't find %1 for class %2 (#%3)").arg(key, asker.className, asker.styleClass));
    }
    return QVariant();
}

QColor XQStyleController::colorFor(const QString& key, const Asker& asker) const {
    const QVariant value = valueFor(key, asker);
    // Only a real colour or a hexadecimal text gives a colour. A number, a nested table or a miss
    // falls through to the invalid colour.
    if (value.metaType().id() == QMetaType::QColor) return value.value<QColor>();
    if (isStyleText(value)) return XQColorFromHexString(value.toString());
    return QColor();
}

float XQStyleController::floatFor(const QString& key, const Asker& asker) const {
    const QVariant value = valueFor(key, asker);
    if (isStyleNumber(value)) return value.toFloat();
    if (!isStyleText(value)) return 0;
    // The UTF-8 bytes are held in a variable because the string view handed to the parser only
    // points into them.
    const QByteArray text = value.toString().toUtf8();
    const auto number = Platform::readLeadingNumber(std::string_view(text.constData(), size_t(text.size())));
    return number ? float(number->value) : 0;
}

// Name and size are two separate lookups, so a style class may change the size alone and leave the
// name to the class. Without a usable name there is no font, even when a size was found.
std::optional<QFont> XQStyleController::fontFor(const QString& key, const Asker& asker) const {
    const QVariant nameValue = valueFor(key + QStringLiteral(".fontName"), asker);
    const float size = floatFor(key + QStringLiteral(".fontSize"), asker);
    // Fonts come from the platform's font database, which only a graphical application has.
    if (!isStyleText(nameValue) || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QString name = nameValue.toString();
    QFont font;
    if (name == QLatin1String("System") || name == QLatin1String("System Bold")) {
        font = QGuiApplication::font();
        if (name == QLatin1String("System Bold")) font.setBold(true);
    } else if (name == QLatin1String("System Label")) {
        font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    } else if (QFontDatabase::hasFamily(name)) {
        // Only an installed family: Qt would silently substitute another for an unknown name.
        font = QFont(name);
    } else {
        return std::nullopt;
    }
    // Pixel sizes as the sheet gives them; a size below one pixel keeps the font's own.
    if (size >= 1) font.setPixelSize(qRound(std::min(size, 4096.0f)));
    return font;
}

// Each part is looked up by itself and may come from a different class. A missing number gives 0
// and a missing colour an invalid one, so there is always a shadow to return, if an empty one.
XQShadow XQStyleController::shadowFor(const QString& key, const Asker& asker) const {
    XQShadow shadow;
    shadow.blurRadius = floatFor(key + QStringLiteral(".shadowBlurRadius"), asker);
    shadow.offset = QPointF(floatFor(key + QStringLiteral(".shadowOffsetX"), asker),
                            floatFor(key + QStringLiteral(".shadowOffsetY"), asker));
    shadow.color = colorFor(key + QStringLiteral(".shadowColor"), asker);
    return shadow;
}

// The key is a prefix here: for "title" this reads "title.fontName", "title.textColor",
// "title.shadowColor" and so on. Parts that miss do not affect the others.
XQTextAttributes XQStyleController::textAttributesFor(const QString& key, const Asker& asker) const {
    XQTextAttributes attributes;
    attributes.font = fontFor(key, asker);
    attributes.foregroundColor = colorFor(key + QStringLiteral(".textColor"), asker);
    attributes.shadow = shadowFor(key, asker);
    attributes.backgroundColor = colorFor(key + QStringLiteral(".backgroundColor"), asker);
    const QVariant alignment = valueFor(key + QStringLiteral(".alignment"), asker);
    if (isStyleText(alignment)) {
        // A missing or unknown word leaves the alignment that XQTextAttributes starts with.
        if (const auto word = alignmentForWord(alignment.toString())) attributes.alignment = *word;
    }
    attributes.lineBreakMode = lineBreakModeForValue(valueFor(key + QStringLiteral(".linebreak"), asker));
    return attributes;
}

// The two forms of every getter.
QVariant XQStyleController::valueForSelectorObject(const QString& key, const QObject* object) const {
    return valueFor(key, askerFor(object));
}
QVariant XQStyleController::valueForSelectorObject(const QString& key, const QString& className,
                                                   const QString& styleClass) const {
    return valueFor(key, askerFor(className, styleClass));
}
QColor XQStyleController::colorForSelectorObject(const QString& key, const QObject* object) const {
    return colorFor(key, askerFor(object));
}
QColor XQStyleController::colorForSelectorObject(const QString& key, const QString& className,
                                                 const QString& styleClass) const {
    return colorFor(key, askerFor(className, styleClass));
}
float XQStyleController::floatForSelectorObject(const QString& key, const QObject* object) const {
    return floatFor(key, askerFor(object));
}
float XQStyleController::floatForSelectorObject(const QString& key, const QString& className,
                                                const QString& styleClass) const {
    return floatFor(key, askerFor(className, styleClass));
}
QVariant XQStyleController::stringForSelectorObject(const QString& key, const QObject* object) const {
    return valueFor(key, askerFor(object));
}
QVariant XQStyleController::stringForSelectorObject(const QString& key, const QString& className,
                                                    const QString& styleClass) const {
    return valueFor(key, askerFor(className, styleClass));
}
std::optional<QFont> XQStyleController::fontForSelectorObject(const QString& key, const QObject* object) const {
    return fontFor(key, askerFor(object));
}
std::optional<QFont> XQStyleController::fontForSelectorObject(const QString& key, const QString& className,
                                                              const QString& styleClass) const {
    return fontFor(key, askerFor(className, styleClass));
}
XQShadow XQStyleController::shadowForSelectorObject(const QString& key, const QObject* object) const {
    return shadowFor(key, askerFor(object));
}
XQShadow XQStyleController::shadowForSelectorObject(const QString& key, const QString& className,
                                                    const QString& styleClass) const {
    return shadowFor(key, askerFor(className, styleClass));
}
XQTextAttributes XQStyleController::textAttributesForSelectorObject(const QString& key, const QObject* object) const {
    return textAttributesFor(key, askerFor(object));
}
XQTextAttributes XQStyleController::textAttributesForSelectorObject(const QString& key, const QString& className,
                                                                    const QString& styleClass) const {
    return textAttributesFor(key, askerFor(className, styleClass));
}

void XQStyleController::startWatchingJSON(const QUrl& url) {
    // Ends an earlier watch first, so a second call replaces the first instead of adding to it.
    stopWatchingJSON();
    const QFileInfo sheet(url.toLocalFile());
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // The folder tells of a sheet saved by replacing it; the file of one written in place, which a
    // folder's watch does not see here. A replaced file's watch ends, so it is taken up again.
    watcher_->addPath(sheet.absolutePath());
    // A sheet that does not exist yet is left to the folder's watch; the handler below adds the
    // file once it appears.
    if (sheet.exists()) watcher_->addPath(sheet.absoluteFilePath());
    // Changes arrive in bursts while a file is saved: one reload a tenth of a second after the last.
    reloadLatency_ = std::make_unique<QTimer>();
    reloadLatency_->setSingleShot(true);
    reloadLatency_->setInterval(100);
    // The handlers capture this without a context object. They end with the timer and the watcher
    // that send the signals, and the controller's destructor destroys both.
    QObject::connect(reloadLatency_.get(), &QTimer::timeout, [this] { reloadStyles(); });
    const QString sheetPath = sheet.absoluteFilePath();
    const auto changed = [this, sheetPath] {
        // The watcher drops a file that is removed or replaced. Without adding it back, later
        // writes in place would go unnoticed.
        if (QFileInfo::exists(sheetPath) && !watcher_->files().contains(sheetPath)) watcher_->addPath(sheetPath);
        // Starting a running timer begins its wait again: changes at 0, 40 and 80 ms lead to one
        // reload at about 180 ms.
        reloadLatency_->start();
    };
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, changed);
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, changed);
}

void XQStyleController::stopWatchingJSON() {
    // The watcher goes first because its handlers start the timer. Without a running watch both
    // resets do nothing.
    watcher_.reset();
    reloadLatency_.reset();
}

void XQStyleController::reloadStyles() {
    if (PLXLogging::logLevel() >= 7) {
        PLXLogging::logfileNameLineNumberMethodNameFormat(kStyleLogFileName, kStyleReloadLogLine, QString(),
                                                          QStringLiteral("reloading stylesheet"));
    }
    loadOnce();  // a first lookup after this must not read the sheets over the reloaded table
    QVariantMap table = XQVanoUIParser::parserJSONfileAtURL(sheetURL_);
    {
        // The new table is parsed before this lock, so lookups meanwhile read the old one. The
        // block ends the lock before the views are told: an update that looks up a style at once
        // would otherwise wait on a mutex its own thread holds.
        const std::lock_guard lock(tableMutex_);
        lookTable_ = std::move(table);
    }
    for (const QPointer<QObject>& view : std::as_const(registeredViews_)) {
        // A view deleted since it was registered has become null and is passed over, as is an
        // object that has no update() to call by name.
        if (view && view->metaObject()->indexOfMethod("update()") >= 0) QMetaObject::invokeMethod(view, "update");
    }
}

QString styleClass(const QObject* object) {
    if (!object) return QString();
    const QVariant value = object->property(kStyleClassProperty);
    // A property holding anything but text counts as no style class, and the lookup goes on to the
    // class names.
    return isStyleText(value) ? value.toString() : QString();
}

void setStyleClass(QObject* object, const QString& styleClass) {
    // Where the class declares no such property, Qt keeps this as a dynamic one. Values already
    // copied into the object stay as they are; the new style class shows at the next lookup.
    if (object) object->setProperty(kStyleClassProperty, styleClass);
}

bool syncKeyWithStyleController(QObject* object, const QString& key, const XQStyleController& controller) {
    const auto property = styledProperty(object, key);
    if (!property) return false;
    const QVariant value = controller.valueForSelectorObject(key, object);
    // On a miss or a value of another kind nothing is written, so the property keeps what it had.
    return fitsProperty(value, *property) && property->write(object, value);
}

// Unlike syncKeyWithStyleController, this overwrites the property even on a miss. The value is not
// parsed as colorFor would do it: a hexadecimal text found for a QColor property does not fit and
// clears it.
bool syncKeyAsColorWithStyleController(QObject* object, const QString& key, const XQStyleController& controller) {
    const auto property = styledProperty(object, key);
    if (!property) return false;
    const QVariant value = controller.valueForSelectorObject(key, object);
    // An invalid value resets the property, or writes its type's empty value: a miss clears it.
    return property->write(object, fitsProperty(value, *property) ? value : QVariant());
}

bool syncKeyAsTextAttributesWithStyleController(QObject* object, const QString& key,
                                                const XQStyleController& controller) {
    const auto property = styledProperty(object, key);
    if (!property) return false;
    // The key serves twice, as the property's name and as the prefix of the style keys. The
    // attributes are always a valid value, so past the property check only a property of another
    // type makes this refuse to write.
    const QVariant value = QVariant::fromValue(controller.textAttributesForSelectorObject(key, object));
    return fitsProperty(value, *property) && property->write(object, value);
}
