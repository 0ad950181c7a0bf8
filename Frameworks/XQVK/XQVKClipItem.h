// Clip items: what a clip is made of on disk. The base kind names one movie file; the other kinds add
// joined span files, sidecar audio, timelines of source clips with trims, or mark camera RAW formats.
// Callers tell kinds apart by exact class (XQVKIsMemberOfClass) or by kind (XQVKIsKindOfClass).
// Properties are guarded, so an item may be read and changed from several threads; `error` is observable
// through the errorChanged() signal, which is emitted on the thread that set it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Platform/Error.h"

class XQVKClipItem;
using XQVKClipItemPtr = std::shared_ptr<XQVKClipItem>;

class XQVKClipItem : public QObject {
    Q_OBJECT
public:
    XQVKClipItem();
    ~XQVKClipItem() override;

    // A clip item for a local file URL; null for an empty or non-file URL. The clip name is the file name
    // without its extension.
    static std::shared_ptr<XQVKClipItem> clipItemWithURL(const QUrl& url);

    virtual QUrl clipURL() const;
    void setClipURL(const QUrl& url);
    virtual QString clipName() const;
    void setClipName(const QString& name);
    // The URL the user dropped or named that led to this clip.
    virtual QUrl userSourceURL() const;
    void setUserSourceURL(const QUrl& url);

    // Why the clip could not be used; null while it is fine.
    Platform::ErrorRef error() const;
    void setError(Platform::ErrorRef error);

    // Every URL the clip reads, in order.
    virtual QList<QUrl> allURLs() const;

    // A new item of the same class with the same values (sub-clips copied too); observers are not copied.
    std::shared_ptr<XQVKClipItem> copy() const;

signals:
    void errorChanged();

protected:
    // Makes an empty item of the object's own class; copy() then fills it through copyValuesTo().
    virtual std::shared_ptr<XQVKClipItem> makeEmpty() const;
    virtual void copyValuesTo(XQVKClipItem& target) const;
    void initWithURL(const QUrl& url);

    mutable std::recursive_mutex mutex_;

private:
    QUrl clipURL_;
    QString clipName_;
    QUrl userSourceURL_;
    Platform::ErrorRef error_;
};

template <typename T>
bool XQVKIsKindOfClass(const XQVKClipItem* item) {
    return dynamic_cast<const T*>(item) != nullptr;
}
template <typename T>
bool XQVKIsKindOfClass(const std::shared_ptr<XQVKClipItem>& item) {
    return XQVKIsKindOfClass<T>(item.get());
}
template <typename T>
bool XQVKIsMemberOfClass(const XQVKClipItem* item) {
    return item && typeid(*item) == typeid(T);
}
template <typename T>
bool XQVKIsMemberOfClass(const std::shared_ptr<XQVKClipItem>& item) {
    return XQVKIsMemberOfClass<T>(item.get());
}

#define XQVK_CLIP_ITEM_KIND(Class)                                                                 \
public:                                                                                            \
    static std::shared_ptr<Class> clipItemWithURL(const QUrl& url) {                               \
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return nullptr;                     \
        auto item = std::make_shared<Class>();                                                     \
        item->initWithURL(url);                                                                    \
        return item;                                                                               \
    }                                                                                              \
                                                                                                   \
protected:                                                                                         \
    std::shared_ptr<XQVKClipItem> makeEmpty() const override { return std::make_shared<Class>(); } \
                                                                                                   \
private:

// A muxed transport-stream movie, possibly spanned over further files (join URLs).
class XQVKMuxedClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKMuxedClipItem)
public:
    QList<QUrl> joinURLs() const;
    void setJoinURLs(const QList<QUrl>& urls);
    // Appends another muxed clip (its file and its own join files) to the span; its lastPTS becomes ours.
    void addJoinClip(const std::shared_ptr<XQVKMuxedClipItem>& clip);

    // Presentation times of the first and last frame of the span in 90 kHz units. Read from the files on
    // first use unless set; 0 when they cannot be read.
    uint64_t firstPTS() const;
    void setFirstPTS(uint64_t pts);
    uint64_t lastPTS() const;
    void setLastPTS(uint64_t pts);

    QList<QUrl> allURLs() const override;

protected:
    void copyValuesTo(XQVKClipItem& target) const override;

private:
    void readTimestampsIfNeeded() const;

    QList<QUrl> joinURLs_;
    mutable uint64_t firstPTS_ = 0;
    mutable uint64_t lastPTS_ = 0;
    mutable bool firstKnown_ = false;
    mutable bool lastKnown_ = false;
};

class XQVKMTSClipItem : public XQVKMuxedClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKMTSClipItem)
};

class XQVKM2TClipItem : public XQVKMuxedClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKM2TClipItem)
};

// An MXF movie whose audio may lie in sidecar files (OP-Atom audio beside the video file).
class XQVKMXFClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKMXFClipItem)
public:
    QList<QUrl> sidecarURLs() const;
    void setSidecarURLs(const QList<QUrl>& urls);
    QList<QUrl> allURLs() const override;

protected:
    void copyValuesTo(XQVKClipItem& target) const override;

private:
    QList<QUrl> sidecarURLs_;
};

// A sound-only file.
class XQVKAudioClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKAudioClipItem)
};

// A sequence of source clips played one after another as one clip, optionally trimmed to an in and out
// point (times on the sequence; non-numeric means no trim on that side).
class XQVKTimelineClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKTimelineClipItem)
public:
    std::vector<XQVKClipItemPtr> sourceClips() const;
    // Appends a clip; a null clip is ignored.
    void addSourceClipToTimeline(const XQVKClipItemPtr& clip);

    CMTime trimStart() const;
    void setTrimStart(const CMTime& time);
    CMTime trimEnd() const;
    void setTrimEnd(const CMTime& time);

    // The first source clip's URL, name and user source URL unless set on the timeline itself.
    QUrl clipURL() const override;
    QString clipName() const override;
    QUrl userSourceURL() const override;
    QList<QUrl> allURLs() const override;

protected:
    void copyValuesTo(XQVKClipItem& target) const override;

private:
    std::vector<XQVKClipItemPtr> sourceClips_;
    CMTime trimStart_ = kCMTimeNegativeInfinity;
    CMTime trimEnd_ = kCMTimePositiveInfinity;
};

// Video from one clip with the sound of another (an image sequence with a .wav, for instance).
class XQVKVideoWithAudioSidecarClipItem : public XQVKClipItem {
    Q_OBJECT
public:
    XQVKVideoWithAudioSidecarClipItem() = default;
    // initWithVideoSource:audioSource:; either may be null.
    XQVKVideoWithAudioSidecarClipItem(XQVKClipItemPtr videoSource, XQVKClipItemPtr audioSource);

    XQVKClipItemPtr videoSource() const;
    XQVKClipItemPtr audioSource() const;

    QUrl clipURL() const override;
    QString clipName() const override;
    QUrl userSourceURL() const override;
    QList<QUrl> allURLs() const override;

protected:
    std::shared_ptr<XQVKClipItem> makeEmpty() const override;
    void copyValuesTo(XQVKClipItem& target) const override;

private:
    XQVKClipItemPtr videoSource_;
    XQVKClipItemPtr audioSource_;
};

// Camera RAW kinds. Their pictures cannot be read here; readers refuse them with a clear error.
class XQVKR3DClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKR3DClipItem)
};

class XQVKBRAWClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKBRAWClipItem)
};

class XQVKCRAWClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKCRAWClipItem)
};

// An ARRIRAW frame sequence: one file per frame, in order.
class XQVKArriRAWClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKArriRAWClipItem)
public:
    QList<QUrl> orderedFiles() const;
    void setOrderedFiles(const QList<QUrl>& urls);
    QList<QUrl> allURLs() const override;

protected:
    void copyValuesTo(XQVKClipItem& target) const override;

private:
    QList<QUrl> orderedFiles_;
};

// A Phantom high-speed camera .cine file.
class XQVKPhantomCineClipItem : public XQVKClipItem {
    Q_OBJECT
    XQVK_CLIP_ITEM_KIND(XQVKPhantomCineClipItem)
};
