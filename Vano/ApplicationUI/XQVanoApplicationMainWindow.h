// A main window as the application delegate reaches it: the window of clips and batches (XQVanoWindow) over its
// controller, with the application's menus. It tells the delegate when the window becomes the main window and
// when it closes, and lends the delegate's update checker to the window's ribbon. Main thread only.
#pragma once

#include <QPointer>
#include <memory>

#include "Vano/Application/XQVanoMainWindow.h"
#include "Vano/MainWindow/Core/XQVanoWindowCompanions.h"

class XQVanoApplicationController;
class XQVanoWindow;
class XQVanoWindowController;

namespace Platform {
class UserDefaults;
}

class XQVanoApplicationMainWindow : public XQVanoMainWindow,
                                    public XQVanoWindowApplicationDelegate,
                                    public std::enable_shared_from_this<XQVanoApplicationMainWindow> {
public:
    // The window keeps its choices in `defaults` (the standard store when none), which outlives it.
    explicit XQVanoApplicationMainWindow(XQVanoApplicationController& delegate,
                                         Platform::UserDefaults* defaults = nullptr);
    ~XQVanoApplicationMainWindow() override;

    XQVanoWindow* window() const;
    XQVanoWindowController* controller() const;

    void showWindow() override;
    QList<XQVanoSourceClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) override;
    void appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) override;
    void appendNewSourceClipsWithURLArrayAndTriggerTranscodeWithPresetToDestination(const QList<QUrl>& urls,
                                                                                    const QString& preset,
                                                                                    const QUrl& destinationFolder,
                                                                                    const QString& address) override;
    void startBatchForAllClipsWithSettings(const XQVanoBatchSettingsPtr& settings) override;
    bool hasActiveConversions() const override;
    bool hasPausedConversions() const override;
    void cancelConverters() override;
    void whenConversionsEnd(std::function<void()> ended) override;
    void beginSheet(const TLVSharedModels::AlertDetails& alert, bool critical) override;

    void mainWindowWillClose(XQVanoWindowController* controller) override;
    GLMUpdateController* updateController() const override;
    void checkForUpdates() override;

private:
    QPointer<XQVanoApplicationController> delegate_;
    QPointer<XQVanoWindow> window_;
};
