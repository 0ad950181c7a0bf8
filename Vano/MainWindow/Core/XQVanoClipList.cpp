// How clips enter and leave the main window's list: the URLs of a drop, a panel or another program turned into
// clips by discovery, and the undoable add and removal every change of the list goes through.
#include "Vano/MainWindow/Core/XQVanoClipList.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "Platform/FileURL.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

namespace {

QString clipsText(const char* text) { return QCoreApplication::translate("XQVanoWindowController", text); }

XQVanoSourceClipItemPtr asSourceClip(const Platform::ObjectPtr& object) {
    return std::dynamic_pointer_cast<XQVanoSourceClipItem>(object);
}

}  // namespace

XQVanoClipList::XQVanoClipList(const XQVanoWindowPorts& ports, Platform::UndoManager& undoManager,
                               std::function<Platform::UserDefaults&()> defaults, QObject* parent)
    : QObject(parent), ports_(ports), undoManager_(undoManager), defaults_(std::move(defaults)) {
    // The list follows the array controller, through which every add and removal goes.
    connect(&sourceArrayController_, &Platform::ArrayController::contentChanged, this, [this] {
        QList<XQVanoSourceClipItemPtr> clips;
        for (const Platform::ObjectPtr& object : sourceArrayController_.content())
            if (XQVanoSourceClipItemPtr clip = asSourceClip(object)) clips.append(clip);
        sourceClips_ = clips;
    });
}

QList<XQVKClipItemPtr> XQVanoClipList::appendNewSourceClipsWithURLArray(const QList<QUrl>& urls) {
    return insertNewSourceClipsWithURLArray(urls, Platform::NotFound, !defaults_().boolForKey(disableSpanDetectionKey));
}

QList<XQVKClipItemPtr> XQVanoClipList::insertNewSourceClipsWithURLArray(const QList<QUrl>& urls, qsizetype index,
                                                                        bool findSpans) {
    // Discovery lists a folder only by a URL that ends in "/"; a drop, a panel or a program may hand one over
    // without it.
    QList<QUrl> sources;
    for (const QUrl& url : urls) sources << (url.isLocalFile() ? Platform::fileURLWithPath(url.toLocalFile()) : url);
    std::vector<XQVKClipItemPtr> found = JSONClipPreparseCoderWrapper::cliplistForURLsFindSpans(sources, findSpans);
    // Plain code-unit order of the paths: "/v/B.mov" comes before "/v/a.mov".
    std::stable_sort(found.begin(), found.end(), [](const XQVKClipItemPtr& a, const XQVKClipItemPtr& b) {
        return a->clipURL().path().compare(b->clipURL().path(), Qt::CaseSensitive) < 0;
    });
    QList<XQVKClipItemPtr> kept;
    for (const XQVKClipItemPtr& item : found)
        if (item && !XQVKIsMemberOfClass<XQVKAudioClipItem>(item)) kept.append(item);

    const qsizetype scrollIndex = index == Platform::NotFound ? sourceClips_.size() : index;
    QList<QUrl> userSourceURLs;
    QSet<QUrl> seen;
    qsizetype runningIndex = index;
    for (const XQVKClipItemPtr& item : std::as_const(kept)) {
        const QUrl userSourceURL = item->userSourceURL();
        if (!seen.contains(userSourceURL)) {
            seen.insert(userSourceURL);
            userSourceURLs.append(userSourceURL);
        }
        auto clip = std::make_shared<XQVanoSourceClipItem>();
        clip->setClipitem(item);
        addNewSourceClip(clip, runningIndex);
        if (runningIndex != Platform::NotFound) ++runningIndex;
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
    if (clipAdded)
        for (const XQVanoSourceClipItemPtr& clip : clips) clipAdded(clip);
}

void XQVanoClipList::removeSelectedClips() {
    QList<XQVanoSourceClipItemPtr> clips;
    for (const Platform::ObjectPtr& object : sourceArrayController_.selectedObjects())
        if (XQVanoSourceClipItemPtr clip = asSourceClip(object)) clips.append(clip);
    removeClipsInArray(clips);
}

void XQVanoClipList::removeClipsInArray(const QList<XQVanoSourceClipItemPtr>& clips) {
    // Clips are found by equality; those not in the list are passed over.
    const Platform::ObjectList arranged = sourceArrayController_.arrangedObjects();
    QList<XQVanoSourceClipItemPtr> present;
    Platform::ObjectList listed;
    Platform::IndexSet indexes;
    for (const XQVanoSourceClipItemPtr& clip : clips) {
        if (!clip) continue;
        const auto found = std::find_if(arranged.begin(), arranged.end(), [&clip](const Platform::ObjectPtr& object) {
            const XQVanoSourceClipItemPtr candidate = asSourceClip(object);
            return candidate && candidate->isEqual(*clip);
        });
        if (found == arranged.end() || listed.contains(*found)) continue;
        present.append(clip);
        listed.append(*found);
        indexes.insert(found - arranged.begin());
    }
    if (present.isEmpty()) return;

    // After the list has changed: the removed clips' pictures go, and the window hears of each.
    for (const Platform::ObjectPtr& object : std::as_const(listed)) {
        ports_.executors->postToMain([list = QPointer<XQVanoClipList>(this), clip = asSourceClip(object)] {
            clip->setThumbnailImage({});
            if (list && list->clipRemoved) list->clipRemoved(clip);
        });
    }
    // An index set is ascending: the clips go back in the order of their places, whatever order they came in.
    QList<std::pair<qsizetype, XQVanoSourceClipItemPtr>> placed;
    for (const Platform::ObjectPtr& object : std::as_const(listed))
        placed.append({arranged.indexOf(object), asSourceClip(object)});
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<XQVanoSourceClipItemPtr> removed;
    for (const auto& [place, clip] : std::as_const(placed)) removed.append(clip);
    undoManager_.registerUndo(this, [this, removed, indexes] { addClipsInArray(removed, indexes); });
    if (!undoManager_.isUndoing())
        undoManager_.setActionName(present.size() < 2 ? clipsText("Remove Clip") : clipsText("Remove Clips"));
    sourceArrayController_.removeObjects(listed);
}

QList<XQVKClipItemPtr> XQVanoClipList::appendUserChosenURLs(const QList<QUrl>& urls, const QString& address) {
    const QList<XQVKClipItemPtr> added = appendNewSourceClipsWithURLArray(urls);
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
