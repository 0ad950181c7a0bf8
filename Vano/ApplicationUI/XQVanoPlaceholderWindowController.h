// The main window the graphical mode shows until the main window of the clip list and batches is built: the
// application's menus and the list of what was opened or handed over. It takes no part in conversions: it
// never has active or paused ones, and a URL transcode command names its preset's fate and starts nothing.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "Vano/Application/XQVanoMainWindow.h"

class QListWidget;
class XQVanoApplicationController;

class XQVanoPlaceholderWindowController : public XQVanoMainWindow {
public:
    explicit XQVanoPlaceholderWindowController(XQVanoApplicationController& delegate);
    ~XQVanoPlaceholderWindowController() override;

    QMainWindow* window() const { return window_; }
    // What the list shows, in order.
    QStringList listedItems() const;

    void showWindow() override;
    QList<XQVanoSourceClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) override;
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(
        const QList<QUrl>& urls, const QString& preset, const QUrl& destinationFolder) override;
    void startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) override;
    bool hasActiveConversions() const override { return false; }
    bool hasPausedConversions() const override { return false; }
    void cancelConverters() override {}
    void whenConversionsEnd(std::function<void()> ended) override;
    void beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) override;

private:
    class Window;

    QPointer<QMainWindow> window_;
    QListWidget* list_ = nullptr;
};
