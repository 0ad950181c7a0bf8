// The main window's list of clips and its history: the URLs of a drop, a panel or another program turned into
// clips by discovery, and the undoable add and removal every change of the list goes through. The clip views
// show its array controller's arranged objects. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "Platform/ArrayController.h"
#include "Platform/UndoManager.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

namespace Platform {
class UserDefaults;
}

class XQVanoClipList : public QObject {
    Q_OBJECT

public:
    static inline const QString disableSpanDetectionKey = QStringLiteral("disableSpanDetection");

    // The history and the defaults (read when asked) are the window's, which outlives its list.
    XQVanoClipList(const XQVanoWindowPorts& ports, Platform::UndoManager& undoManager,
                   std::function<Platform::UserDefaults&()> defaults, QObject* parent = nullptr);

    // Edits and arranges the clips and holds the selection.
    Platform::ArrayController& arrayController() { return sourceArrayController_; }
    // The clips in list order, following the array controller.
    QList<XQVanoSourceClipItemPtr>& clips();

    // Each clip added, as it is added: the window opens it.
    std::function<void(const XQVanoSourceClipItemPtr& clip)> clipAdded;
    // Each clip removed, on the main queue once the list has changed: the window closes what shows it.
    std::function<void(const XQVanoSourceClipItemPtr& clip)> clipRemoved;

    // Removes the selected clips.
    void removeSelectedClips();
    // Undoable removal; clips not in the list are passed over.
    void removeClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips);
    // Adds the clips found under the URLs at the end, with span detection unless "disableSpanDetection" is set.
    QList<XQVKClipItemPtr> appendNewSourceClipsWithURLArray(const QList<QUrl>& urls);
    // Adds them at the arranged index (Platform::NotFound: at the end), sorted by path, exact sound-only items
    // left out; one undo step. Returns the added clip items.
    QList<XQVKClipItemPtr> insertNewSourceClipsWithURLArray(const QList<QUrl>& urls, qsizetype index, bool findSpans);
    XQVanoSourceClipItemPtr addNewSourceClip(const XQVanoSourceClipItemPtr& clip, qsizetype index);
    // Undoable add; inserted at the indexes when there are as many as clips, else appended.
    void addClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips, const Platform::IndexSet& indexes);
    // What the user dropped or chose, or an address of the program's scheme asked for (`address`, its text):
    // appended as above; when no clip comes of it, the user is told so, and of an address, what it asked for and
    // why it gave nothing (a path that does not exist, or holds no clip).
    QList<XQVKClipItemPtr> appendUserChosenURLs(const QList<QUrl>& urls, const QString& address = QString());
    // The clip items an add in the background put into the list (none when nothing came of it), on the main thread.
    using AddedInBackground = std::function<void(const QList<XQVKClipItemPtr>& added)>;
    // The same for a drop, a panel's choice or an address, whose files are listed in the background on the
    // discovery queue (a card of thousands of files takes a while): the clips come on the main thread once found,
    // the adds in the order they came. When no clip comes of it, the user is told so if `tellWhenNone` (a drop's
    // or an address's, as appendUserChosenURLs tells); `added` then hears what was added, unless the list is gone.
    void appendURLsInBackground(const QList<QUrl>& urls, bool tellWhenNone, const QString& address = QString(),
                                AddedInBackground added = {});
    void appendDroppedURLs(const QList<QUrl>& urls) { appendURLsInBackground(urls, true); }
    static inline const QString discoveryQueueLabel = QStringLiteral("com.vellorin.discoveryQueue");
    // Up to this many clips added at once are opened at once; more, a slice a turn of the event loop
    // (Platform::MainThreadSlice).
    static constexpr qsizetype openedAtOnce = 256;

signals:
    // The collections show the arranged index.
    void scrollToDisplayIndex(qsizetype index);
    // Clips were added: the drop prompt fades out and leaves the window.
    void dragPromptFadeRequested();

private:
    // Adds the clip items found (as insertNewSourceClipsWithURLArray does after discovery), with their clips made
    // before (on any thread: sourceClipsFor).
    QList<XQVKClipItemPtr> insertClipItems(const QList<XQVKClipItemPtr>& items, qsizetype index);
    QList<XQVKClipItemPtr> insertClips(const QList<XQVKClipItemPtr>& items, const QList<XQVanoSourceClipItemPtr>& clips,
                                       qsizetype index);
    static QList<XQVanoSourceClipItemPtr> sourceClipsFor(const QList<XQVKClipItemPtr>& items);
    // Adds what the user chose or an address asked for (`urls`, `address`: appendUserChosenURLs), found on any
    // thread, telling the user when nothing came of it.
    QList<XQVKClipItemPtr> appendUserChosenClips(const QList<XQVKClipItemPtr>& items,
                                                 const QList<XQVanoSourceClipItemPtr>& clips, const QList<QUrl>& urls,
                                                 const QString& address);
    void openNextSlice();
    // The removed clips from that index on lose their pictures, and the window hears of each, from the next turn.
    void forgetRemovedClips(const QList<XQVanoSourceClipItemPtr>& removed, qsizetype from);

    XQVanoWindowPorts ports_;
    std::shared_ptr<XQVanoExecutor> discoveryQueue_;
    // Clips added and not yet opened, in order.
    QList<XQVanoSourceClipItemPtr> toOpen_;
    bool openingScheduled_ = false;
    Platform::UndoManager& undoManager_;
    std::function<Platform::UserDefaults&()> defaults_;
    Platform::ArrayController sourceArrayController_;
    QList<XQVanoSourceClipItemPtr> sourceClips_;
    bool sourceClipsStale_ = false;
};
