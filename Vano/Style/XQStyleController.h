// The process-wide style sheet: look values (colours, numbers, fonts, shadows, text attributes) by style key,
// for an asking object's style class first, then its class and its superclasses by name. The sheet is the
// resource "uilayout.json" with "uilayout_yosemite.json" merged over it, read once, on the first lookup.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

#include "Vano/Style/XQTextAttributes.h"

class QFileSystemWatcher;
class QObject;
class QTimer;

class XQStyleController {
public:
    // Made once, on the first call, over the resource folder's sheets; empty when there are none.
    static XQStyleController& defaultController();
    // Whether the overlay sheet is read over the base at a version of the platform's user-interface
    // framework: only above 1265, counting the whole number. Linux counts as a newer platform.
    static bool readsOverlayAtFrameworkVersion(double version);

    // A controller over the base sheet at the URL with the overlay at the second merged over it (none when
    // empty). Both are read on the first lookup; a sheet that cannot be read leaves every lookup a miss.
    explicit XQStyleController(const QUrl& sheetURL, const QUrl& overlayURL = QUrl());
    ~XQStyleController();
    XQStyleController(const XQStyleController&) = delete;
    XQStyleController& operator=(const XQStyleController&) = delete;

    QVariantMap lookTable() const;

    // The value of the key in the one style class; invalid when either is missing. No miss is logged.
    QVariant valueForSelectorClassName(const QString& key, const QString& className) const;

    // Every getter below asks in one of two forms. An object: its "styleClass" property, then the names of
    // its class and its superclasses below QObject (each asking class has Q_OBJECT and lives at global
    // scope). A class name with an optional style class: for classes asked as classes and for objects that
    // are no QObject; only that one name is looked up after the style class. A miss is logged at level 9.

    // The value as the sheet has it (a colour, a number, a text or a nested table); invalid on a miss.
    QVariant valueForSelectorObject(const QString& key, const QObject* object) const;
    QVariant valueForSelectorObject(const QString& key, const QString& className, const QString& styleClass = {}) const;
    // A colour value, or a text of hexadecimal digits with or without "#"; invalid for anything else.
    QColor colorForSelectorObject(const QString& key, const QObject* object) const;
    QColor colorForSelectorObject(const QString& key, const QString& className, const QString& styleClass = {}) const;
    // A number, or the number a text starts with (read with "." as the decimal point whatever the locale);
    // 0 for anything else.
    float floatForSelectorObject(const QString& key, const QObject* object) const;
    float floatForSelectorObject(const QString& key, const QString& className, const QString& styleClass = {}) const;
    // The value unchanged, of whatever kind.
    QVariant stringForSelectorObject(const QString& key, const QObject* object) const;
    QVariant stringForSelectorObject(const QString& key, const QString& className,
                                     const QString& styleClass = {}) const;
    // The font named by key".fontName" at the pixel size key".fontSize" (0 or none: the font's own size).
    // "System" and "System Bold" are the application's font (bold), "System Label" the smallest readable
    // system font; any other family only when installed. None without a name, for an unknown family, or
    // in a program without a graphical application.
    std::optional<QFont> fontForSelectorObject(const QString& key, const QObject* object) const;
    std::optional<QFont> fontForSelectorObject(const QString& key, const QString& className,
                                               const QString& styleClass = {}) const;
    // From key".shadowBlurRadius", ".shadowOffsetX", ".shadowOffsetY" and ".shadowColor"; zero and
    // colourless where they are missing.
    XQShadow shadowForSelectorObject(const QString& key, const QObject* object) const;
    XQShadow shadowForSelectorObject(const QString& key, const QString& className,
                                     const QString& styleClass = {}) const;
    // The font of the key, key".textColor", the shadow, key".backgroundColor", and the words of
    // key".alignment" and key".linebreak"; without a line-break word the text is truncated at its tail.
    XQTextAttributes textAttributesForSelectorObject(const QString& key, const QObject* object) const;
    XQTextAttributes textAttributesForSelectorObject(const QString& key, const QString& className,
                                                     const QString& styleClass = {}) const;

    QColor backgroundColorForWindow(const QObject* window) const { return backgroundColorForView(window); }
    QColor backgroundColorForView(const QObject* view) const {
        return colorForSelectorObject(QStringLiteral("backgroundColor"), view);
    }
    QColor backgroundColorForLayer(const QObject* layer) const { return backgroundColorForView(layer); }

    // Live reload while the sheet is being designed; nothing in the program starts it. Watching the sheet's
    // folder (and the sheet), each batch of changes reads the base sheet again, without the overlay, and
    // asks the registered views to update.
    void startWatchingJSON(const QUrl& url);
    void stopWatchingJSON();
    void reloadStyles();
    QList<QPointer<QObject>>& registeredViews() { return registeredViews_; }

private:
    struct Asker {
        QString styleClass;
        QString className;                  // the asking object's own class, as the miss log names it
        const QMetaObject* meta = nullptr;  // the class chain to walk; none for a name
    };
    static Asker askerFor(const QObject* object);
    static Asker askerFor(const QString& className, const QString& styleClass);

    void loadOnce() const;
    QVariant valueFor(const QString& key, const Asker& asker) const;
    QColor colorFor(const QString& key, const Asker& asker) const;
    float floatFor(const QString& key, const Asker& asker) const;
    std::optional<QFont> fontFor(const QString& key, const Asker& asker) const;
    XQShadow shadowFor(const QString& key, const Asker& asker) const;
    XQTextAttributes textAttributesFor(const QString& key, const Asker& asker) const;

    const QUrl sheetURL_;
    const QUrl overlayURL_;
    mutable std::once_flag loaded_;
    // A reload replaces the table on the watching thread while others may be reading it.
    mutable std::mutex tableMutex_;
    mutable QVariantMap lookTable_;

    QList<QPointer<QObject>> registeredViews_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<QTimer> reloadLatency_;
};

// The object's style class, looked up before its class names; empty unless code set one.
QString styleClass(const QObject* object);
void setStyleClass(QObject* object, const QString& styleClass);

// Copy a style value into the object's declared, writable Q_PROPERTY named by the key. A key naming no such
// property logs a warning and returns false; no dynamic property is ever made. A value is set only into a
// property of its kind (a colour into a colour, a number into a number): any other counts as a miss, and is
// never converted. Each returns whether it wrote the property.
// Sets the value only when one is found.
bool syncKeyWithStyleController(QObject* object, const QString& key,
                                const XQStyleController& controller = XQStyleController::defaultController());
// Sets the value as found; a miss clears the property (resets it, or writes the type's empty value).
bool syncKeyAsColorWithStyleController(QObject* object, const QString& key,
                                       const XQStyleController& controller = XQStyleController::defaultController());
// Sets the text attributes of the key, which are always there.
bool syncKeyAsTextAttributesWithStyleController(
    QObject* object, const QString& key, const XQStyleController& controller = XQStyleController::defaultController());
