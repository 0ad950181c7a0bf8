// The main window's commands as actions: one per command, with its title, shortcut and validation flags, and
// triggering the controller's operation. The window only places them in its menus (menus()), adds them to
// itself so that their shortcuts act without a menu, and calls validateActions() when a menu is about to show.
// Their enabled states also follow the clips, the selection and the conversions by themselves. Delete,
// Backspace and Ctrl+A are keys of the clip views, which hand them to the controller's keyDown(). Main thread
// only.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

#include "Platform/NotificationCenter.h"
#include "Platform/Observations.h"

class QAction;
class XQVanoWindowController;

class XQVanoWindowActions : public QObject {
    Q_OBJECT

public:
    // The commands; an action's object name is the command's name.
    static inline const QString openFile = QStringLiteral("openFile");
    static inline const QString startBatchForSelectedClips = QStringLiteral("startBatchForSelectedClips");
    static inline const QString startBatchForAllClips = QStringLiteral("startBatchForAllClips");
    static inline const QString selectAll = QStringLiteral("selectAll");
    static inline const QString removeClip = QStringLiteral("removeClip");
    static inline const QString flagClip = QStringLiteral("flagClip");
    static inline const QString joinSelectedClips = QStringLiteral("joinSelectedClips");
    static inline const QString separateJoinedClip = QStringLiteral("separateJoinedClip");
    static inline const QString showInFinder = QStringLiteral("showInFinder");
    static inline const QString openPreview = QStringLiteral("openPreview");
    static inline const QString openMetadata = QStringLiteral("openMetadata");
    static inline const QString setGlobalMetadata = QStringLiteral("setGlobalMetadata");
    static inline const QString setGlobalMetadataForFlagged = QStringLiteral("setGlobalMetadataForFlagged");
    static inline const QString switchClipListVsThumb = QStringLiteral("switchClipListVsThumb");
    static inline const QString pauseConverters = QStringLiteral("pauseConverters");
    static inline const QString resumeConverters = QStringLiteral("resumeConverters");
    static inline const QString cancelConverters = QStringLiteral("cancelConverters");
    static inline const QString clearBatchProgress = QStringLiteral("clearBatchProgress");
    static inline const QString savePreset = QStringLiteral("savePreset");
    static inline const QString managePresets = QStringLiteral("managePresets");
    static inline const QString showLibrary = QStringLiteral("showLibrary");
    // Also the title of the progress list's context-menu item that clears.
    static inline const char* const clearBatchProgressTitle = "Clear Finished";

    // The view switch's title names the view it leads to.
    static inline const QString switchToThumbnailViewTitle = QStringLiteral("Switch To Thumbnail View");
    static inline const QString switchToListViewTitle = QStringLiteral("Switch To List View");

    // One menu's actions in order; a null action stands for a separator.
    struct Menu {
        QString title;
        QList<QAction*> actions;
    };

    // The actions belong to this object. They trigger the controller's operations; the batch starts, the
    // starts of the window's settings pane once it has loaded.
    explicit XQVanoWindowActions(XQVanoWindowController& controller, QObject* parent = nullptr);
    ~XQVanoWindowActions() override;

    // The action of a command (by the names above); null for an unknown name.
    QAction* action(const QString& command) const;
    // Every action, in menu order.
    QList<QAction*> actions() const;
    // The window's menus: "File", "Edit", "Clip", "View" and "Conversions".
    QList<Menu> menus() const;

    // What "Convert Selected" and "Convert All" run instead of the settings pane's starts.
    void setStartBatchHandlers(std::function<void()> forSelectedClips, std::function<void()> forAllClips);

public slots:
    // Asks the controller about every action now; a menu calls it when it is about to show.
    void validateActions();

private slots:
    // Many changes come at once (a thousand clips added): one validation after them.
    void scheduleValidation();

private:
    QAction* make(const QString& command, const QString& title, std::function<void()> run);
    void scheduleObservation();
    void observeClipsAndEntries();

    QPointer<XQVanoWindowController> controller_;
    std::vector<QAction*> actions_;
    QList<Menu> menus_;
    std::function<void()> startBatchForSelectedClips_;
    std::function<void()> startBatchForAllClips_;
    bool validationScheduled_ = false;
    bool observationScheduled_ = false;
    // The observations of each clip and batch entry: those of objects that stay are kept when the lists change,
    // the others are made or ended a slice a turn (Platform::MainThreadSlice).
    Platform::Observations observations_;
    Platform::ScopedObservation statusObservation_;
};
