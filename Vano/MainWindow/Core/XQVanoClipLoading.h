// Opening the main window's clips in the background: a reader gives each clip its facts and texts, the thumbnail
// generator its first frame in the window's colour target, and a failure becomes the clip's load error.
//
// Each opening queues one block on the loading queue, which may run as many at once as the machine has cores;
// a block takes the most wanted work there is when it runs: first the facts of every clip waiting (those of clips
// on screen before the others), then the pictures, again those on screen first. A clip's picture is drawn with
// its facts when it is on screen or nothing else waits; otherwise its reader closes and it is opened again for
// its picture once every clip has its facts. Pictures reach the clips compressed. Results come back to the main
// thread in batches, each a slice of its turn (Platform::MainThreadSlice), so the event loop goes on between them;
// nothing comes back once dropped.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/MainWindow/Core/XQVanoWindowPorts.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"

class XQVanoClipLoading {
public:
    // The thumbnail colour target: three colour codes, all 0 until first set.
    struct ThumbColorTarget {
        int32_t primaries = 0;
        int32_t transfer = 0;
        int32_t matrix = 0;
        bool operator==(const ThumbColorTarget&) const = default;
    };
    // Draws the clip's first frame in the target and calls `done` once, on any thread, with the image or a null
    // image; without a picture it returns false and calls nothing. Runs on the loading queue.
    using ThumbnailDrawer = std::function<bool(const XQVKMovieReaderPtr& reader, const ThumbColorTarget& target,
                                               std::function<void(const QImage& image)> done)>;

    // The work runs on the queue; results go to the main thread through the executors, held weakly.
    XQVanoClipLoading(std::shared_ptr<XQVanoExecutor> queue, std::weak_ptr<XQVanoExecutors> executors);
    // Openings still queued find it gone.
    ~XQVanoClipLoading();

    // The kit's thumbnail generator unless set; set before the first clip is opened.
    void setDrawer(ThumbnailDrawer drawer);
    // Opens the clip: its facts and texts, then its thumbnail. A clip that failed is not opened again; a loaded
    // one only gets a new thumbnail.
    void openClipAndGenerateThumb(const XQVanoSourceClipItemPtr& clip);
    // Opens the clips again, which redraws the loaded ones' thumbnails in the current target.
    void recomputeThumbnails(const QList<XQVanoSourceClipItemPtr>& clips);
    // The clip came into sight: what waits for it goes before the work for clips out of sight.
    void clipCameIntoView(const XQVanoSourceClipItem* clip);
    ThumbColorTarget target() const { return target_; }
    // Whether the target changed.
    bool setTarget(const ThumbColorTarget& target);
    // Nothing more is opened, and no late result reaches a clip.
    void drop();

    // The texts of a clip for the list and the information view.
    static QString pathDescriptionForClipItem(const XQVKClipItemPtr& item);
    static QString pathDetailsForClipItem(const XQVKClipItemPtr& item);
    static QString audioDescriptionForMovieReader(const XQVKMovieReaderPtr& reader);
    static QString videoDescriptionForMovieReader(const XQVKMovieReaderPtr& reader);

    // What the queue's work shares with the loading, which may go before that work ends.
    struct State;

private:
    std::weak_ptr<XQVanoExecutors> executors_;
    std::shared_ptr<State> state_;
    ThumbColorTarget target_;
};
