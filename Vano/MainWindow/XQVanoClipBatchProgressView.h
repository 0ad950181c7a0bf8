// The window's overall batch progress as thin bars, one per progress delegate (see XQVanoBatchProgressBars),
// the first along the bottom edge; the rest of the view stays transparent. Made with the window (or just its
// scheduler), the scheduler's progress is its one bar.
#pragma once

#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoBatchProgressBars.h"

class XQVanoConversionScheduler;
class XQVanoWindowController;

class XQVanoClipBatchProgressView : public QWidget {
    Q_OBJECT

public:
    explicit XQVanoClipBatchProgressView(QWidget* parent = nullptr);
    explicit XQVanoClipBatchProgressView(XQVanoConversionScheduler& scheduler, QWidget* parent = nullptr);
    explicit XQVanoClipBatchProgressView(XQVanoWindowController& window, QWidget* parent = nullptr);

    void addProgressDelegate(QObject* delegate) { bars_.addProgressDelegate(delegate); }
    void removeProgressDelegate(QObject* delegate) { bars_.removeProgressDelegate(delegate); }
    void removeAllProgressDelegates() { bars_.removeAllProgressDelegates(); }
    QList<QObject*> progressDelegates() const { return bars_.progressDelegates(); }

    // No width of its own (it stretches); 2 points of height per bar.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    XQVanoBatchProgressBars bars_;
};
