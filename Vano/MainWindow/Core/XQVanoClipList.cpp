// How clips enter and leave the main window's list: the URLs of a drop, a panel or another program turned into
// clips by discovery, and the undoable add and removal every change of the list goes through.
#include "Vano/MainWindow/Core/XQVanoClipList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <algorithm>

#include "Platform/Dispatch.h"
#include "Platform/FileURL.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

QString clipsText(const char* text) { return QCoreApplication::translate("XQVanoWindowController", text); }

XQVanoSourceClipItemPtr asSourceClip(const Platform::ObjectPtr& object) {
    return std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
}

// The clip items under the URLs, in plain code-unit order of their paths ("/v/B.mov" before "/v/a.mov"), exact
// sound-only items left out. Any thread.
QList<XQVKClipItemPtr> discoverClipItems(const QList<QUrl>& urls, bool findSpans) {
    // Discovery lists a folder only by a URL that ends in "/"; a drop, a panel or a program may hand one over
    // without it.
    QList<QUrl> sources;
    for (const QUrl& url : urls) sources << (url.isLocalFile() ? Platform::fileURLWithPath(url.toLocalFile()) : url);
    std::vector<XQVKClipItemPtr> found = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans(sources, findSpans);
    std::stable_sort(found.begin(), found.end(), [](const XQVKClipItemPtr& a, const XQVKClipItemPtr& b) {
        return a->clipURL().path().compare(b->clipURL().path(), Qt::CaseSensitive) < 0;
    });
    QList<XQVKClipItemPtr> kept;
    for (const XQVKClipItemPtr& item : found)
        if (item && !XQVKIsMemberOfClass<XQVKAudioClipItem>(item)) kept.append(item);
    return kept;
}

// Items made on another thread belong to the main thread, where the list lives, with those they are made of.
void moveToMainThread(const XQVKClipItemPtr& item, QThread* main) {
    if (!item) return;
    item->moveToThread(main);
    if (const auto timeline = std::dynamic_pointer_cast<XQVKTimelineClipItem>(item))
        for (const XQVKClipItemPtr& source : timeline->sourceClips()) moveToMainThread(source, main);
    if (const auto sidecar = std::dynamic_pointer_cast<XQVKVideoWithAudioSidecarClipItem>(item))
        moveToMainThread(sidecar->videoSource(), main);
}

}  // namespace

XQVanoClipList::XQVanoClipList(const XQVanoWindowPorts& ports, Platform::UndoManager& undoManager,
                               std::function<Platform::UserDefaults&()> defaults, QObject* parent)
    : QObject(parent), ports_(ports), undoManager_(undoManager), defaults_(std::move(defaults)) {
    // The list follows the array controller, through which every add and removal goes; it is made again when
    // next asked for, once however many changes came before.
    connect(&sourceArrayController_, &Platform::ArrayController::contentChanged, this,
            [this] { sourceClipsStale_ = true; });
}

QList<XQVanoSourceClipItemPtr>& XQVanoClipList::clips() {
    if (sourceClipsStale_) {
        sourceClipsStale_ = false;
        const Platform::ObjectList content = sourceArrayController_.content();
        QList<XQVanoSourceClipItemPtr> clips;
        clips.reserve(content.size());
        for (const Platform::ObjectPtr& object : content)
            if (XQVanoSourceClipItemPtr clip = asSourceClip(object)) clips.append(clip);
        sourceClips_ = std::move(clips);
    }
    return sourceClips_;
}

QList<XQVKClipItemPtr> XQVanoClipList::appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
    return insertNewSourceClipsWithURLArray(urls, Platform::NotFound, !defaults_().boolForKey(disableSpanDetectionKey));
}

QList<XQVKClipItemPtr> XQVanoClipList::insertNewSourceClipsWithURLArray(const QList<QUrl>& urls, qsizetype index,
                                                                        bool findSpans) {
    return insertClipItems(discoverClipItems(urls, findSpans), index);
}

QList<XQVKClipItemPtr> XQVanoClipList::insertClipItems(const QList<XQVKClipItemPtr>& kept, qsizetype index) {
    return insertClips(kept, sourceClipsFor(kept), index);
}

QList<XQVanoSourceClipItemPtr> XQVanoClipList::sourceClipsFor(const QList<XQVKClipItemPtr>& items) {
    QList<XQVanoSourceClipItemPtr> clips;
    clips.reserve(items.size());
    for (const XQVKClipItemPtr& item : items) {
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setClipitem(item);
        clips.append(clip);
    }
    return clips;
}

QList<XQVKClipItemPtr> XQVanoClipList::insertClips(const QList<XQVKClipItemPtr>& kept,
                                                   const QList<XQVanoSourceClipItemPtr>& clips, qsizetype index) {
    const qsizetype scrollIndex = index == Platform::NotFound ? sourceArrayController_.content().size() : index;
    QList<QUrl> userSourceURLs;
    QSet<QUrl> seen;
    for (const XQVKClipItemPtr& item : std::as_const(kept)) {
        const QUrl userSourceURL = item->userSourceURL();
        if (!seen.contains(userSourceURL)) {
            seen.insert(userSourceURL);
            userSourceURLs.append(userSourceURL);
        }
    }
    // All of them in one change of the list, as one step of the history, rather than a change per clip: a card of
    // thousands costs the list one pass. They take the indexes one after the other from the given one.
    if (!clips.isEmpty()) {
        addClipsInArray(clips, index == Platform::NotFound
                                   ? Platform::IndexSet()
                                   : Platform::IndexSet::range(index, index + clips.size() - 1));
        // As when each was added by itself, the last clip added is the one selected.
        const Platform::IndexSet selected = sourceArrayController_.selectionIndexes();
        if (sourceArrayController_.selectsInsertedObjects() && selected.count() > 1)
            sourceArrayController_.setSelectionIndexes({selected.lastIndex()});
        emit dragPromptFadeRequested();
    }
    if (ports_.recentDocuments)
        for (const QUrl& url : std::as_const(userSourceURLs)) ports_.recentDocuments->noteNewRecentDocumentURL(url);
    if (kept.size() > 1) undoManager_.setActionName(clipsText("Add Clips"));
    emit scrollToDisplayIndex(scrollIndex);
    return kept;
}

XQVanoSourceClipItemPtr XQVanoClipList::addNewSourceClip(const XQVanoSourceClipItemPtr& clip, qsizetype index) {
    Platform::IndexSet indexes;
    if (index != Platform::NotFound) indexes.insert(index);
    addClipsInArray({clip}, indexes);
    emit dragPromptFadeRequested();
    return clip;
}

void XQVanoClipList::addClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips, const Platform::IndexSet& indexes) {
    if (clips.isEmpty()) return;
    undoManager_.registerUndo(this, [this, clips] { removeClipsInArray(clips); });
    if (!undoManager_.isUndoing())
        undoManager_.setActionName(clips.size() < 2 ? clipsText("Add Clip") : clipsText("Add Clips"));
    const Platform::ObjectList objects(clips.begin(), clips.end());
    // Indexes past the end are refused by the array controller: the clips then go to the end, as with a count
    // that does not match.
    if (indexes.count() != clips.size() ||
        !sourceArrayController_.insertObjectsAtArrangedObjectIndexes(objects, indexes))
        sourceArrayController_.addObjects(objects);
    if (!clipAdded) return;
    // A card of thousands is opened a slice a turn from the next one on: its adding holds the window no longer
    // than the list's own change.
    if (clips.size() <= openedAtOnce) {
        for (const XQVanoSourceClipItemPtr& clip : clips) clipAdded(clip);
        return;
    }
    toOpen_.append(clips);
    openNextSlice();
}

void XQVanoClipList::forgetRemovedClips(const QList<XQVanoSourceClipItemPtr>& removed, qsizetype from) {
    ports_.executors->postToMain([list = QPointer<XQVanoClipList>(this), removed, from] {
        Platform::MainThreadSlice slice;
        for (qsizetype index = from; index < removed.size(); ++index) {
            const XQVanoSourceClipItemPtr& clip = removed[index];
            clip->setThumbnailImage({});
            if (list && list->clipRemoved) list->clipRemoved(clip);
            if (slice.over() && index + 1 < removed.size()) {
                if (list) list->forgetRemovedClips(removed, index + 1);
                return;
            }
        }
    });
}

void XQVanoClipList::openNextSlice() {
    if (toOpen_.isEmpty() || openingScheduled_) return;
    openingScheduled_ = true;
    ports_.executors->postToMain([list = QPointer<XQVanoClipList>(this)] {
        if (!list) return;
        list->openingScheduled_ = false;
        Platform::MainThreadSlice slice;
        qsizetype opened = 0;
        while (opened < list->toOpen_.size() && list->clipAdded) {
            list->clipAdded(list->toOpen_[opened++]);
            if (slice.over()) break;
        }
        list->toOpen_.remove(0, opened);
        list->openNextSlice();
    });
}

void XQVanoClipList::removeSelectedClips() {
    QList<XQVanoSourceClipItemPtr> clips;
    for (const Platform::ObjectPtr& object : sourceArrayController_.selectedObjects())
        if (XQVanoSourceClipItemPtr clip = asSourceClip(object)) clips.append(clip);
    removeClipsInArray(clips);
}

void XQVanoClipList::removeClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    // Clips are found by equality (their identity); those not in the list are passed over. The list is read once,
    // whatever the number of clips.
    const Platform::ObjectList arranged = sourceArrayController_.arrangedObjects();
    QHash<QUuid, qsizetype> places;
    places.reserve(arranged.size());
    for (qsizetype place = arranged.size() - 1; place >= 0; --place)
        if (const auto* candidate = qobject_cast<const XQVanoSourceClipItem*>(arranged[place].get()))
            places.insert(candidate->internalHash(), place);
    QList<XQVanoSourceClipItemPtr> present;
    Platform::IndexSet indexes;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        if (!clip) continue;
        const auto found = places.constFind(clip->internalHash());
        if (found == places.constEnd() || indexes.contains(*found)) continue;
        present.append(clip);
        indexes.insert(*found);
    }
    if (present.isEmpty()) return;
    // An index set is ascending: the clips go back in the order of their places, whatever order they came in.
    Platform::ObjectList listed;
    QList<XQVanoSourceClipItemPtr> removed;
    for (const qsizetype place : indexes) {
        listed.append(arranged[place]);
        removed.append(asSourceClip(arranged[place]));
    }

    // Those not opened yet will not be.
    if (!toOpen_.isEmpty()) {
        QSet<const XQVanoSourceClipItem*> gone;
        for (const XQVanoSourceClipItemPtr& clip : std::as_const(removed)) gone.insert(clip.get());
        toOpen_.removeIf([&gone](const XQVanoSourceClipItemPtr& clip) { return gone.contains(clip.get()); });
    }
    // After the list has changed: the removed clips' pictures go, and the window hears of each, a slice a turn.
    forgetRemovedClips(removed, 0);
    undoManager_.registerUndo(this, [this, removed, indexes] { addClipsInArray(removed, indexes); });
    if (!undoManager_.isUndoing())
        undoManager_.setActionName(present.size() < 2 ? clipsText("Remove Clip") : clipsText("Remove Clips"));
    sourceArrayController_.removeObjects(listed);
}

QList<XQVKClipItemPtr> XQVanoClipList::appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) {
    const QList<XQVKClipItemPtr> found = discoverClipItems(urls, !defaults_().boolForKey(disableSpanDetectionKey));
    return appendUserChosenClips(found, sourceClipsFor(found), urls, address);
}

void XQVanoClipList::appendURLsInBackground(const QList<QUrl>& urls, bool tellWhenNone, const QString& address,
                                            AddedInBackground added) {
    if (!discoveryQueue_) discoveryQueue_ = ports_.executors->makeSerialQueue(discoveryQueueLabel);
    const bool findSpans = !defaults_().boolForKey(disableSpanDetectionKey);
    // The clips are made there too, for the main thread, where they live.
    discoveryQueue_->async([list = QPointer<XQVanoClipList>(this), executors = std::weak_ptr(ports_.executors),
                            main = thread(), urls, findSpans, tellWhenNone, address, added = std::move(added)] {
        QList<XQVKClipItemPtr> found = discoverClipItems(urls, findSpans);
        QList<XQVanoSourceClipItemPtr> clips = sourceClipsFor(found);
        for (const XQVKClipItemPtr& item : std::as_const(found)) moveToMainThread(item, main);
        for (const XQVanoSourceClipItemPtr& clip : std::as_const(clips)) clip->moveToThread(main);
        if (const std::shared_ptr<XQVanoExecutors> window = executors.lock())
            window->postToMain([list, found = std::move(found), clips = std::move(clips), urls, tellWhenNone, address,
                                added] {
                if (!list) return;
                const QList<XQVKClipItemPtr> inserted = tellWhenNone
                                                            ? list->appendUserChosenClips(found, clips, urls, address)
                                                            : list->insertClips(found, clips, Platform::NotFound);
                if (added) added(inserted);
            });
    });
}

QList<XQVKClipItemPtr> XQVanoClipList::appendUserChosenClips(const QList<XQVKClipItemPtr>& items,
                                                             const QList<XQVanoSourceClipItemPtr>& clips,
                                                             const QList<QUrl>& urls, const QString& address) {
    const QList<XQVKClipItemPtr> added = insertClips(items, clips, Platform::NotFound);
    if (!added.isEmpty()) return added;
    QString message = clipsText("Vellorin found no clips in the dropped items.");
    // An address was not the user's own gesture in this window: it says what it asked for and why nothing came.
    if (!address.isEmpty()) {
        QStringList reasons;
        for (const QUrl& url : urls) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
            reasons << (QFileInfo::exists(path) || QFileInfo(path).isSymLink()
                            ? clipsText("The address “%1” asked Vellorin to add “%2”, in which it found no clips.")
                            : clipsText("The address “%1” asked Vellorin to add “%2”, which does not exist."))
                           .arg(address, path);
        }
        message = reasons.join(u'\n');
    }
    ports_.alerts->setDetails(TLVSharedModels::AlertDetails(clipsText("No clips found"), message,
                                                            {TLVSharedModels::ButtonAction(
                                                                clipsText("OK"), [] {}, std::nullopt)},
                                                            std::nullopt));
    return added;
}
