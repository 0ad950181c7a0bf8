// The main window's controller, without its widgets: what it sets up when made (its queues, lists and the
// one-second scheduling timer, the process's limit on running conversions) and when its window has loaded.
// The clip list, batches, scheduling and progress build on this. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

#include "Platform/ArrayController.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoBatchStart.h"
#include "Vano/MainWindow/Core/XQVanoConversionScheduler.h"
#include "Vano/MainWindow/Core/XQVanoConversionSlots.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoWindowController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString presetName READ presetName WRITE setPresetName NOTIFY presetNameChanged)
    // The top offset of the window's info ribbon; -24 hides the 24-point ribbon above the window's top.
    Q_PROPERTY(qreal infoRibbonVisibleContraint READ infoRibbonVisibleContraint WRITE setInfoRibbonVisibleContraint
                   NOTIFY infoRibbonVisibleContraintChanged)

public:
    // The window file the widgets build the window from.
    static inline const QString windowNibName = QStringLiteral("XQVanoWindow");
    static inline const QString thumbnailQueueLabel = QStringLiteral("com.vellorin.thumbnailQueue");
    static inline const QString workQueueLabel = QStringLiteral("com.vellorin.workQueue");

    // Registers the class's value transformers ("XQFileNameTemplateToTokenTransformer"). Runs when the program
    // starts, before any window exists; later calls do nothing.
    static void registerValueTransformers();
    // The one limit on running conversions of the process, shared by every main window; made by the first
    // controller.
    static XQVanoConversionSlots& transcodeThreadCountSemaphore();

    // Makes the queues and lists and starts the scheduling timer, which calls popNextClipAndProcess() on the main
    // thread one second from now and then every second until the window closes or the controller goes.
    explicit XQVanoWindowController(XQVanoWindowPorts ports, QObject* parent = nullptr);
    ~XQVanoWindowController() override;

    const XQVanoWindowPorts& ports() const { return ports_; }
    // The window's history; the windows that show this window's clips (previews, metadata) use it too.
    Platform::UndoManager& undoManager() { return undoManager_; }

    // Opening clips and drawing thumbnails, one at a time.
    const std::shared_ptr<XQVanoExecutor>& thumbnailQueue() const { return thumbnailQueue_; }
    // Running conversions, side by side up to the limit.
    const std::shared_ptr<XQVanoExecutor>& workQueue() const { return workQueue_; }

    QList<XQVanoSourceClipItemPtr>& sourceClips() { return sourceClips_; }
    Platform::ObjectList& previewWindows() { return previewWindows_; }
    Platform::ObjectList& metaWindows() { return metaWindows_; }
    QList<XQVanoFileConverterPtr>& enqueuedFileConverters() { return enqueuedFileConverters_; }

    QString presetName() const { return presetName_; }
    void setPresetName(const QString& name);
    qreal infoRibbonVisibleContraint() const { return infoRibbonVisibleContraint_; }
    void setInfoRibbonVisibleContraint(qreal constant);
    bool isSchedulingTimerRunning() const;

    // The window has loaded: the info ribbon starts hidden.
    void awakeFromNib();
    // The window is closing: the scheduling timer stops.
    void windowWillClose();

    // The scheduler's step, run by the timer: starts queued conversions while slots are free.
    virtual void popNextClipAndProcess();

    // The window's conversions, their progress and status text; and the start of batches into them.
    XQVanoConversionScheduler& scheduler() { return *scheduler_; }
    XQVanoBatchStarter& batchStarter() { return *batchStarter_; }

signals:
    void presetNameChanged(const QString& name);
    void infoRibbonVisibleContraintChanged(qreal constant);

private:
    XQVanoWindowPorts ports_;
    Platform::UndoManager undoManager_;
    std::shared_ptr<XQVanoExecutor> thumbnailQueue_;
    std::shared_ptr<XQVanoExecutor> workQueue_;
    QList<XQVanoSourceClipItemPtr> sourceClips_;
    Platform::ObjectList previewWindows_;
    Platform::ObjectList metaWindows_;
    QList<XQVanoFileConverterPtr> enqueuedFileConverters_;
    QString presetName_ = QStringLiteral("");
    qreal infoRibbonVisibleContraint_ = 0;
    std::unique_ptr<XQVanoTimer> popClipAndProcessTimer_;
    std::unique_ptr<XQVanoConversionScheduler> scheduler_;
    std::unique_ptr<XQVanoBatchStarter> batchStarter_;
};
