// The add-metadata sheet without its widgets: the categories of the key table and, for the chosen category, the
// common keys a value can be written to (keys of the type "internal" never; a key the clip already shows,
// disabled), the value's formatter for the chosen key, and the two ways the sheet ends. The sheet serves a clip's
// metadata window (with the clip's container, whose present keys are disabled) and the main window's commands
// for many clips (without a container: every key enabled). Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Vano/Settings/Core/XQMetadataValueFormatters.h"

class XQVanoGlobalMetadataSheetController;

// Shows the sheet over a window. The sheet's controller stays the caller's.
class XQVanoMetadataSheetPresenter {
public:
    virtual ~XQVanoMetadataSheetPresenter() = default;
    // Shows the sheet and calls the completion once, on the main thread, with the code the sheet ended with.
    virtual void beginMetadataSheet(XQVanoGlobalMetadataSheetController& sheet,
                                    std::function<void(int)> completion) = 0;
};

class XQVanoGlobalMetadataSheetController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY valueTextChanged)
    Q_PROPERTY(QString valueError READ valueError NOTIFY valueErrorChanged)

public:
    static inline const QString windowNibName = QStringLiteral("XQVanoGlobalMetadataSheet");
    static constexpr int addReturnCode = 1;
    static constexpr int cancelReturnCode = 0;

    // A common key of a category as the key menu offers it.
    struct WritableKey {
        QString key;
        bool itemDisabled = false;
        bool operator==(const WritableKey&) const = default;
    };
    // An item of the category or the key menu: its title, what it stands for (the category, or the common key),
    // and whether it can be chosen.
    struct MenuItem {
        QString title;
        QString representedObject;
        bool enabled = true;
        bool operator==(const MenuItem&) const = default;
    };

    // The key table is the kit's unless another is given; it outlives the sheet.
    explicit XQVanoGlobalMetadataSheetController(
        const XQMetadataLookupHelper& lookup = XQMetadataLookupHelper::sharedHelper(), QObject* parent = nullptr);

    // The container whose keys already shown are offered disabled; set before the window loads.
    XQMetadataContainerPtr metaDataContainer() const { return container_; }
    void setMetaDataContainer(const XQMetadataContainerPtr& container) { container_ = container; }

    // The window has loaded: the menus are filled and the first enabled category and key chosen.
    void windowDidLoad();
    void populateCategoryPopup();
    // Refills the key menu for the chosen category and chooses its first enabled key; the value field takes that
    // key's formatter.
    void populateMetadataKeyPopup();
    // The category's keys in case-insensitive order of common key; a key without a writable key list in any of
    // its key spaces is left out (an empty list counts).
    QList<WritableKey> writeableKeysForCategory(const QString& category) const;

    const QList<MenuItem>& categoryItems() const { return categoryItems_; }
    int selectedCategoryIndex() const { return selectedCategory_; }
    // The user chose a category: the key menu is filled again.
    void selectCategory(int index);
    const QList<MenuItem>& keyItems() const { return keyItems_; }
    int selectedKeyIndex() const { return selectedKey_; }
    // The user chose a key: the value field takes its formatter.
    void selectKey(int index);
    // The chosen key's common key (the key menu's represented object); empty when none is chosen.
    QString selectedCommonKey() const;
    // Sets the value field's formatter for the chosen key, by the key table's type of it.
    void setFormatterType();
    const XQMetadataValueFormatterPtr& formatter() const { return formatter_; }

    QString valueText() const { return valueText_; }
    void setValueText(const QString& text);
    // The value as the field's formatter reads the text (without one, the text); invalid when refused.
    QVariant metadataValue() const;
    // Why the formatter refused the text at the last attempt to add; empty otherwise.
    QString valueError() const { return valueError_; }
    // Add can end the sheet: a key is chosen.
    bool canAdd() const { return selectedKey_ >= 0; }

    // The two buttons. Add ends the sheet with addReturnCode once the formatter reads the value; an empty value
    // (white space only too) is refused, as is one the formatter does not read: a refused value
    // keeps it open with the reason. Cancel ends it with cancelReturnCode.
    void addMetadataItem();
    void cancelMetadataSheet();
    bool hasEnded() const { return ended_; }

signals:
    void categoryItemsChanged();
    void keyItemsChanged();
    void selectionChanged();
    void formatterChanged();
    void valueTextChanged(const QString& text);
    void valueErrorChanged(const QString& error);
    void sheetEnded(int returnCode);

private:
    void end(int returnCode);
    void setValueError(const QString& error);

    const XQMetadataLookupHelper& lookup_;
    XQMetadataContainerPtr container_;
    QList<MenuItem> categoryItems_;
    QList<MenuItem> keyItems_;
    int selectedCategory_ = -1;
    int selectedKey_ = -1;
    XQMetadataValueFormatterPtr formatter_;
    QString valueText_;
    QString valueError_;
    bool ended_ = false;
};
