// A tile of the batch-feature library: one feature, a full-width bordered band. It draws no selection: the
// flags stay with the base class and the look never changes.
#pragma once

#include "Vano/MainWindow/Core/XQVanoClipViews.h"
#include "Vano/Presets/XQVanoLibraryItem.h"

class XQVanoLibraryItemViewController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    XQVanoLibraryItemViewController();

    // The feature shown, or null when the object is none or no feature.
    XQVanoLibraryItem* libraryItem() const { return qobject_cast<XQVanoLibraryItem*>(representedObject().get()); }

    const XQVanoTileStyle& style() const { return style_; }
    void setStyle(const XQVanoTileStyle& style) { style_ = style; }
    // The border and no background, selected or not.
    XQVanoTileLook look() const { return {style_.borderWidth, QColor(), style_.borderColor}; }
    // A click anywhere on the tile switches its feature, as its box does; nothing without a feature.
    void toggleEnabled();

private:
    XQVanoTileStyle style_;
};
