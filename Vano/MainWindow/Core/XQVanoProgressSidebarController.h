// The progress list's controller: the entries the list shows (conversions and the preprocessing of batches),
// added at the end in order, and the ones that are over cleared on request. It follows a window's scheduler:
// the entries there when it starts following, each one added after, and a clear whenever the scheduler drops
// its ended entries. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include "Platform/ArrayController.h"
#include "Vano/MainWindow/Core/XQVanoCollectionViewModel.h"
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"

class XQVanoProgressSidebarController : public QObject {
    Q_OBJECT

public:
    // The window file its view is built after.
    static inline const QString nibName = QStringLiteral("XQVanoProgressSidebarView");

    explicit XQVanoProgressSidebarController(QObject* parent = nullptr);
    ~XQVanoProgressSidebarController() override;

    // The view has loaded: the list starts empty, and the collection shows the array controller's arranged
    // entries and its selection. The collection is not owned.
    void awakeFromNib(XQVanoCollectionViewModel* progressCollectionView);

    // The entries in the list's order.
    Platform::ObjectList progressItems() const { return progressItemsArrayController_.content(); }
    Platform::ArrayController& progressItemsArrayController() { return progressItemsArrayController_; }
    XQVanoCollectionViewModel* progressCollectionView() const { return progressCollectionView_; }

    // Appends the entries, in order.
    void addProgressItems(const Platform::ObjectList& items);
    void addProgressItems(const XQVanoConversionScheduler::Entries& entries);
    // Removes, in one step, every entry that finished (status 2) or was cancelled (3); queued, running and
    // paused ones stay in their order.
    void clearProgressItems();

    // Shows the scheduler's entries from now on; the scheduler outlives this controller or is followed no more.
    void followScheduler(XQVanoConversionScheduler& scheduler);

private:
    Platform::ArrayController progressItemsArrayController_;
    QPointer<XQVanoCollectionViewModel> progressCollectionView_;
    QList<QMetaObject::Connection> schedulerObservations_;
};
