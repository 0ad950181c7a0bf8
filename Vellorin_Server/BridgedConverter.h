// What the metadata JSON and ALE bridges read of a file converter and its source clip, as plain values. The
// core fills these in from its own objects (Vano/Pipeline/XQVanoBridgeAdapters), so this module never needs
// to know the core's classes.
#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>
#include <utility>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"

namespace Vellorin_Server {

struct BridgedSourceClip {
    QString clipName;
    QUrl clipURL;
    XQVKClipItemPtr clipitem;
    // Null when the clip has none.
    XQVKTimeCodeDescriptionPtr startTimecode;
    CMTime movieDuration = kCMTimeInvalid;
    QSizeF displaySize;
    // One map per track, as the command line reads them from the movie reader; empty lists otherwise.
    QVariantList audioTracksMetadata;
    QVariantList videoTracksMetadata;
    // The clip's own metadata.
    XQMetadataContainerPtr metadata;

    // The start timecode moved on by the movie's length in whole frames of the timecode's rate (a part of a
    // frame at the end is cut). Null without a start timecode, for a length that is not a number of seconds
    // within the 32-bit range, or when the kit cannot add the two.
    XQVKTimeCodeDescriptionPtr endTimecode() const;
};

struct BridgedConverter {
    // Absent for a converter without a source clip.
    std::optional<BridgedSourceClip> sourceClip;
    // Empty when the converter has none.
    QUrl destinationURL;
    // The files it writes, the one the metadata names first: the destination, or an OP-Atom clip's files.
    QList<QUrl> outputFileURLs;
    // The converter's own metadata: the clip's with the batch's additions.
    XQMetadataContainerPtr metadata;
    // Audio channels it writes, summed over its audio output tracks.
    int audioTrackCount = 0;
};

// The path of a URL as the file system spells it; empty for an empty URL.
QString pathOfURL(const QUrl& url);

// The number cut toward zero; absent when it is not finite or lies outside the 64-bit range.
std::optional<qint64> truncatedToInt64(double value);
// Width and height cut toward zero; absent when either cannot be.
std::optional<std::pair<qint64, qint64>> wholeNumberSize(const QSizeF& size);

}  // namespace Vellorin_Server
