// The progress list: a row per conversion and per other work of the batches, with no gap between rows, and a
// context menu whose "Show in Finder..." shows a conversion's output and whose "Clear Finished" clears the
// entries that are over.
#pragma once

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"

class XQVanoProgressSidebarCollectionView : public XQVanoCollectionView {
    Q_OBJECT

public:
    explicit XQVanoProgressSidebarCollectionView(QWidget* parent = nullptr);

    // Registers the rows, then the base's set-up, then no vertical padding.
    void awakeFromNib() override;
    // Where "Show in Finder..." goes; the desktop's by default. Not owned: it outlives the view.
    void setWorkspace(TLVSystemServicesInjection::SystemWorkspace* workspace) { workspace_ = workspace; }
    QMenu* menuForEvent(QMouseEvent* event, const Platform::ObjectPtr& item) override;
    // What "Clear Finished" runs, and whether it would clear anything now; without them it stays disabled.
    void setClearing(std::function<void()> clear, std::function<bool()> canClear) {
        clear_ = std::move(clear);
        canClear_ = std::move(canClear);
    }

private:
    TLVSystemServicesInjection::SystemWorkspace* workspace_;
    std::function<void()> clear_;
    std::function<bool()> canClear_;
};
