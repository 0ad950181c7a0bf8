// The feature library's browser: one bordered tile per batch feature; no selection by dragging.
#pragma once

#include "Vano/MainWindow/XQVanoCollectionView.h"

class XQVanoLibraryCollectionView : public XQVanoCollectionView {
    Q_OBJECT

public:
    using XQVanoCollectionView::XQVanoCollectionView;

    // Registers the feature tiles, then the base's set-up, then turns drag selection off.
    void awakeFromNib() override;
};
