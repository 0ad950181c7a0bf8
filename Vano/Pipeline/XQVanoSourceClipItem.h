// One clip of a batch: the row of the clip list, the source of one file converter and the subject of the
// pre-flight checks. It wraps the video kit's clip item and holds the clip's metadata, the display facts the
// loader fills in, the user's trims and flag, and a start timecode the batch builder may override.
//
// Items are shared (XQVanoSourceClipItemPtr). A copy keeps the original's identity (internalHash): it is
// equal to it and hashes alike, so it finds the original's index in a list and its entry in a map
// (XQVanoSourceClipItemPtrHash/Equal). Properties may be set on a loader thread; the values drawn from the
// metadata (rotation, reel) are always written on the main thread. The item takes no locks.
#pragma once

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Platform/Error.h"
#include "Vano/Pipeline/XQVanoCompressedImage.h"

class XQVanoSourceClipItem;
using XQVanoSourceClipItemPtr = std::shared_ptr<XQVanoSourceClipItem>;

class XQVanoSourceClipItem : public QObject,
                             public XQMetadataContainerDelegate,
                             public std::enable_shared_from_this<XQVanoSourceClipItem> {
    Q_OBJECT
    Q_PROPERTY(std::optional<int> rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(QString reelName READ reelName WRITE setReelName NOTIFY reelNameChanged)
    Q_PROPERTY(QUuid internalHash READ internalHash WRITE setInternalHash NOTIFY internalHashChanged)
    Q_PROPERTY(QImage thumbnailImage READ thumbnailImage WRITE setThumbnailImage NOTIFY thumbnailImageChanged)
    Q_PROPERTY(XQMetadataContainerPtr metadata READ metadata WRITE setMetadata NOTIFY metadataChanged)
    Q_PROPERTY(CMTime movieDuration READ movieDuration WRITE setMovieDuration NOTIFY movieDurationChanged)
    Q_PROPERTY(CMTime trimStart READ trimStart WRITE setTrimStart NOTIFY trimStartChanged)
    Q_PROPERTY(CMTime trimEnd READ trimEnd WRITE setTrimEnd NOTIFY trimEndChanged)
    Q_PROPERTY(bool trimEnabled READ trimEnabled NOTIFY trimEnabledChanged)
    Q_PROPERTY(XQVKTimeCodeDescriptionPtr startTimecode READ startTimecode NOTIFY timecodeStringChanged)
    Q_PROPERTY(bool flagged READ flagged WRITE setFlagged NOTIFY flaggedChanged)
    Q_PROPERTY(bool clipLoaded READ clipLoaded WRITE setClipLoaded NOTIFY clipLoadedChanged)
    Q_PROPERTY(QString timecodeString READ timecodeString NOTIFY timecodeStringChanged)
    Q_PROPERTY(QString duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QSizeF displaySize READ displaySize WRITE setDisplaySize NOTIFY displaySizeChanged)
    Q_PROPERTY(QSizeF encodedSize READ encodedSize WRITE setEncodedSize NOTIFY encodedSizeChanged)
    Q_PROPERTY(quint32 framerate READ framerate WRITE setFramerate NOTIFY framerateChanged)
    Q_PROPERTY(QString pathDescription READ pathDescription WRITE setPathDescription NOTIFY pathDescriptionChanged)
    Q_PROPERTY(QString pathDetails READ pathDetails WRITE setPathDetails NOTIFY pathDetailsChanged)
    Q_PROPERTY(QString audioDetails READ audioDetails WRITE setAudioDetails NOTIFY audioDetailsChanged)
    Q_PROPERTY(QString videoDetails READ videoDetails WRITE setVideoDetails NOTIFY videoDetailsChanged)
    Q_PROPERTY(QVariantList audioTracksMetadata READ audioTracksMetadata WRITE setAudioTracksMetadata NOTIFY
                   audioTracksMetadataChanged)
    Q_PROPERTY(QVariantList videoTracksMetadata READ videoTracksMetadata WRITE setVideoTracksMetadata NOTIFY
                   videoTracksMetadataChanged)
    Q_PROPERTY(bool isExpandedRow READ isExpandedRow WRITE setIsExpandedRow NOTIFY isExpandedRowChanged)
    Q_PROPERTY(XQVKClipItemPtr clipitem READ clipitem WRITE setClipitem NOTIFY clipitemChanged)
    Q_PROPERTY(XQVKClipItemPtr trimmedClipItem READ trimmedClipItem)
    Q_PROPERTY(XQVKTimeCodeDescriptionPtr overrideTimecode READ overrideTimecode WRITE setOverrideTimecode NOTIFY
                   overrideTimecodeChanged)
    Q_PROPERTY(QString clipName READ clipName NOTIFY clipitemChanged)
    Q_PROPERTY(QUrl clipURL READ clipURL NOTIFY clipitemChanged)
    Q_PROPERTY(QUrl userSourceURL READ userSourceURL NOTIFY clipitemChanged)
    Q_PROPERTY(Platform::ErrorRef error READ error NOTIFY errorChanged)

public:
    // The text shown for the reel and the timecode when the metadata's values disagree.
    static inline const QString conflictingValuesText = QStringLiteral("Conflicting Values");

    // A new identity, no trims (negative and positive infinity), an empty unwatched metadata container.
    XQVanoSourceClipItem();
    ~XQVanoSourceClipItem() override;

    // A new item with the same identity and copies of the values (the clip item, metadata and override
    // timecode copied deeply); isExpandedRow is not copied. The copy watches its own metadata copy.
    XQVanoSourceClipItemPtr copy() const;

    // Identity: equal when the internal hashes are equal.
    bool isEqual(const XQVanoSourceClipItem& other) const { return internalHash_ == other.internalHash_; }
    size_t hash() const;

    // From the metadata's "rotation": 0 when absent or in unresolved conflict. None until the metadata is set.
    std::optional<int> rotation() const { return rotation_; }
    void setRotation(std::optional<int> rotation) {
        assign(rotation_, rotation, &XQVanoSourceClipItem::rotationChanged);
    }
    // From the metadata's "reel": empty when absent, conflictingValuesText in unresolved conflict.
    QString reelName() const { return reelName_; }
    void setReelName(const QString& reelName) { assign(reelName_, reelName, &XQVanoSourceClipItem::reelNameChanged); }
    QUuid internalHash() const { return internalHash_; }
    void setInternalHash(const QUuid& internalHash) {
        assign(internalHash_, internalHash, &XQVanoSourceClipItem::internalHashChanged);
    }
    // The picture of the clip's tile and row. It is kept compressed: each call decodes it, so the views hold a
    // decoded picture only while they show it.
    QImage thumbnailImage() const { return thumbnailImage_.decoded(); }
    // Compresses the picture on the calling thread; a null picture clears it.
    void setThumbnailImage(const QImage& image) { setCompressedThumbnail(XQVanoCompressedImage::compress(image)); }
    // The picture as compressed elsewhere (off the main thread).
    const XQVanoCompressedImage& compressedThumbnail() const { return thumbnailImage_; }
    void setCompressedThumbnail(const XQVanoCompressedImage& image) {
        assign(thumbnailImage_, image, &XQVanoSourceClipItem::thumbnailImageChanged);
    }

    XQMetadataContainerPtr metadata() const { return metadata_; }
    // Stops watching the old container; watches "rotation", "timecode" and "reel" of the new one and
    // refreshes rotation and reelName from it.
    void setMetadata(const XQMetadataContainerPtr& metadata);

    // The length the reader reported.
    CMTime movieDuration() const { return movieDuration_; }
    void setMovieDuration(const CMTime& duration) {
        assign(movieDuration_, duration, &XQVanoSourceClipItem::movieDurationChanged,
               &XQVanoSourceClipItem::durationChanged);
    }
    // In and out points; a time that is not numeric means no trim on that side.
    CMTime trimStart() const { return trimStart_; }
    void setTrimStart(const CMTime& time) {
        assign(trimStart_, time, &XQVanoSourceClipItem::trimStartChanged, &XQVanoSourceClipItem::trimEnabledChanged,
               &XQVanoSourceClipItem::durationChanged, &XQVanoSourceClipItem::timecodeStringChanged);
    }
    CMTime trimEnd() const { return trimEnd_; }
    void setTrimEnd(const CMTime& time) {
        assign(trimEnd_, time, &XQVanoSourceClipItem::trimEndChanged, &XQVanoSourceClipItem::trimEnabledChanged,
               &XQVanoSourceClipItem::durationChanged);
    }
    bool trimEnabled() const;

    // The override timecode, else the metadata's timecode, else zero frames at rate 0; its source name is
    // the "reel" of the "tmcd" key space when there is one, and it starts later by a numeric in point.
    XQVKTimeCodeDescriptionPtr startTimecode() const;
    // Empty without a "timecode" in the metadata, conflictingValuesText when its values disagree, else the
    // text of startTimecode (so it shows the trim).
    QString timecodeString() const;
    // The length as timecode at the metadata timecode's rate (30 fps without one), followed by
    // " (trimmed %@)" with the trimmed length when a trim is set.
    QString duration() const;

    bool flagged() const { return flagged_; }
    void setFlagged(bool flagged) { assign(flagged_, flagged, &XQVanoSourceClipItem::flaggedChanged); }
    bool clipLoaded() const { return clipLoaded_; }
    void setClipLoaded(bool loaded) { assign(clipLoaded_, loaded, &XQVanoSourceClipItem::clipLoadedChanged); }

    QSizeF displaySize() const { return displaySize_; }
    void setDisplaySize(const QSizeF& size) { assign(displaySize_, size, &XQVanoSourceClipItem::displaySizeChanged); }
    QSizeF encodedSize() const { return encodedSize_; }
    void setEncodedSize(const QSizeF& size) { assign(encodedSize_, size, &XQVanoSourceClipItem::encodedSizeChanged); }
    // Frame-rate code of the video track ('f30p'); 0 when unknown or not standard.
    FourCharCode framerate() const { return framerate_; }
    void setFramerate(FourCharCode framerate) {
        assign(framerate_, framerate, &XQVanoSourceClipItem::framerateChanged);
    }

    // Texts made by the main window for the list and the information view.
    QString pathDescription() const { return pathDescription_; }
    void setPathDescription(const QString& text) {
        assign(pathDescription_, text, &XQVanoSourceClipItem::pathDescriptionChanged);
    }
    QString pathDetails() const { return pathDetails_; }
    void setPathDetails(const QString& text) { assign(pathDetails_, text, &XQVanoSourceClipItem::pathDetailsChanged); }
    QString audioDetails() const { return audioDetails_; }
    void setAudioDetails(const QString& text) {
        assign(audioDetails_, text, &XQVanoSourceClipItem::audioDetailsChanged);
    }
    QString videoDetails() const { return videoDetails_; }
    void setVideoDetails(const QString& text) {
        assign(videoDetails_, text, &XQVanoSourceClipItem::videoDetailsChanged);
    }
    // Per-track metadata for the command line's outputs.
    QVariantList audioTracksMetadata() const { return audioTracksMetadata_; }
    void setAudioTracksMetadata(const QVariantList& tracks) {
        assign(audioTracksMetadata_, tracks, &XQVanoSourceClipItem::audioTracksMetadataChanged);
    }
    QVariantList videoTracksMetadata() const { return videoTracksMetadata_; }
    void setVideoTracksMetadata(const QVariantList& tracks) {
        assign(videoTracksMetadata_, tracks, &XQVanoSourceClipItem::videoTracksMetadataChanged);
    }

    bool isExpandedRow() const { return isExpandedRow_; }
    void setIsExpandedRow(bool expanded) {
        assign(isExpandedRow_, expanded, &XQVanoSourceClipItem::isExpandedRowChanged);
    }

    XQVKClipItemPtr clipitem() const { return clipitem_; }
    void setClipitem(const XQVKClipItemPtr& clipitem);
    // The clip to convert: the clip item itself without a trim, else a new timeline over it with the trim
    // (from zero and to the movie's length where a side is not numeric).
    XQVKClipItemPtr trimmedClipItem() const;
    // Several files joined as one clip.
    bool isJoinedClip() const;

    XQVKTimeCodeDescriptionPtr overrideTimecode() const { return overrideTimecode_; }
    void setOverrideTimecode(const XQVKTimeCodeDescriptionPtr& timecode) {
        assign(overrideTimecode_, timecode, &XQVanoSourceClipItem::overrideTimecodeChanged,
               &XQVanoSourceClipItem::timecodeStringChanged);
    }

    // The clip item's facts; empty when there is no clip item.
    QString clipName() const;
    QUrl clipURL() const;
    QUrl userSourceURL() const;
    Platform::ErrorRef error() const;

    // Metadata delegate: a watched key changed.
    void containerHasMutatedKey(XQMetadataContainer* container, const QString& commonKey) override;

signals:
    void rotationChanged();
    void reelNameChanged();
    void internalHashChanged();
    void thumbnailImageChanged();
    void metadataChanged();
    void movieDurationChanged();
    void trimStartChanged();
    void trimEndChanged();
    void trimEnabledChanged();
    void flaggedChanged();
    void clipLoadedChanged();
    void timecodeStringChanged();
    void durationChanged();
    void displaySizeChanged();
    void encodedSizeChanged();
    void framerateChanged();
    void pathDescriptionChanged();
    void pathDetailsChanged();
    void audioDetailsChanged();
    void videoDetailsChanged();
    void audioTracksMetadataChanged();
    void videoTracksMetadataChanged();
    void isExpandedRowChanged();
    void clipitemChanged();
    void overrideTimecodeChanged();
    void errorChanged();

private:
    // Stores the value and announces the change (and those of the properties derived from it).
    template <typename T, typename... Signals>
    void assign(T& field, const T& value, Signals... changed) {
        field = value;
        (emit(this->*changed)(), ...);
    }

    void refreshMetadata();
    XQVKTimeCodeDescriptionPtr metadataTimecode() const;
    QString durationTextForLength(const CMTime& length, FourCharCode framerate) const;

    std::optional<int> rotation_;
    QString reelName_;
    QUuid internalHash_;
    XQVanoCompressedImage thumbnailImage_;
    XQMetadataContainerPtr metadata_;
    CMTime movieDuration_ = kCMTimeInvalid;
    CMTime trimStart_ = kCMTimeNegativeInfinity;
    CMTime trimEnd_ = kCMTimePositiveInfinity;
    bool flagged_ = false;
    bool clipLoaded_ = false;
    QSizeF displaySize_{0, 0};
    QSizeF encodedSize_{0, 0};
    FourCharCode framerate_ = 0;
    QString pathDescription_;
    QString pathDetails_;
    QString audioDetails_;
    QString videoDetails_;
    QVariantList audioTracksMetadata_;
    QVariantList videoTracksMetadata_;
    bool isExpandedRow_ = false;
    XQVKClipItemPtr clipitem_;
    QMetaObject::Connection clipitemErrorConnection_;
    XQVKTimeCodeDescriptionPtr overrideTimecode_;
};

// Hash and equality by identity, for maps and sets keyed by items (a copy finds its original's entry).
struct XQVanoSourceClipItemPtrHash {
    size_t operator()(const XQVanoSourceClipItemPtr& item) const { return item ? item->hash() : 0; }
};
struct XQVanoSourceClipItemPtrEqual {
    bool operator()(const XQVanoSourceClipItemPtr& a, const XQVanoSourceClipItemPtr& b) const {
        return a && b ? a->isEqual(*b) : a == b;
    }
};
