// A row of the progress list: one entry (a file conversion or other work), the whole list's width and 37
// points high. It follows its entry and says what the row shows: the label, the fraction done, the bar's
// override colour and the status text (a pause, a cancel or the entry's error, in the colour of the error's
// severity). Main thread only; the entry may change from any thread.
#pragma once

#include <QColor>

#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Style/XQAttributedString.h"

class XQVanoProgressItemViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    static constexpr double rowHeight = 37;
    static constexpr double sidePadding = 7;
    static inline const QString pausedText = QStringLiteral("Paused");
    static inline const QString cancelledText = QStringLiteral("User Cancelled");
    // The platform's gray: a paused or cancelled row's bar, and the context-menu outline.
    static inline const QColor systemGray = QColor(0x8E, 0x8E, 0x93);

    // The outline drawn around a row while its context menu is open; no outline has width 0.
    struct ContextMenuHighlight {
        double cornerRadius = 0;
        double borderWidth = 0;
        QColor borderColor;
        bool operator==(const ContextMenuHighlight&) const = default;
    };

    XQVanoProgressItemViewController();
    ~XQVanoProgressItemViewController() override;

    // Moves the observation of "error" and "status" (and of what the row binds: the label and the progress)
    // to the new entry; the row refreshes from the event loop's next pass.
    void setRepresentedObject(const Platform::ObjectPtr& object) override;
    void setSelectedForContextualMenu(bool selected) override;

    // The entry shown; null for none or an object that is not an entry.
    XQVanoBatchItemProgress* entry() const { return entry_; }

    // As the last refresh left them: invalid for the bar's own colours; empty for no status text.
    const QColor& barOverrideColor() const { return barOverrideColor_; }
    const XQAttributedString& errorString() const { return errorString_; }
    // Read from the entry as it stands now.
    QString progressLabelString() const;
    float progress() const;
    ContextMenuHighlight contextMenuHighlight() const;

    // The row's view has loaded: it shows the entry at once.
    void awakeFromNib() { updateUI(); }
    // Reads the entry's current state into the bar colour and the status text.
    void updateUI();

signals:
    // The bar colour or the status text may have changed.
    void displayChanged();
    // The entry's label or fraction done changed.
    void progressChanged();
    // The context-menu outline went on or off.
    void highlightChanged();

private slots:
    void entryStateChanged();
    void entryProgressChanged();

private:
    void stopObserving();

    XQVanoBatchItemProgress* entry_ = nullptr;
    QList<QMetaObject::Connection> observations_;
    QColor barOverrideColor_;
    XQAttributedString errorString_;
};
