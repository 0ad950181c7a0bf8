// Source clips for the pipeline tests: items over a path with metadata given as (common key, key space, text)
// rows, and items loaded from small movies made with ffmpeg.
#pragma once

#include <QString>
#include <QUrl>
#include <initializer_list>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/QtPrinters.h"

namespace PipelineTests {

struct MetadataRow {
    QString key;
    QString keySpace;
    QString value;
};

inline XQMetadataContainerPtr metadataWith(std::initializer_list<MetadataRow> rows) {
    auto container = XQMetadataContainer::container();
    for (const MetadataRow& row : rows)
        container->addValue(std::make_shared<XQMetadataItemString>(row.key, row.keySpace, row.value));
    return container;
}

inline XQVanoSourceClipItemPtr sourceClip(const QString& path, std::initializer_list<MetadataRow> rows = {}) {
    auto item = std::make_shared<XQVanoSourceClipItem>();
    item->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    item->setMetadata(metadataWith(rows));
    return item;
}

// A small 25 fps movie starting at the timecode, with the reel name on its timecode track; empty when ffmpeg
// failed.
inline QString movieWithReel(const QString& timecode, const QString& reel, int frames) {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = frames;
    spec.audioChannels = 0;
    spec.videoCodec = QStringLiteral("mpeg2video");
    spec.timecode = timecode;
    spec.extraArgs = {QStringLiteral("-metadata:s:v:0"), QStringLiteral("reel_name=") + reel};
    return TestSupport::makeClip(spec);
}

// An item over the file, filled in from the kit's reader as the clip loader does (metadata, length, picture sizes
// and frame rate); null when it cannot be read.
inline XQVanoSourceClipItemPtr loadedSourceClip(const QString& path) {
    auto item = std::make_shared<XQVanoSourceClipItem>();
    item->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    const auto reader = XQVKMovieReader::movieReaderForSourceClip(item->clipitem());
    if (!reader) return nullptr;
    item->setMovieDuration(reader->movieDuration());
    item->setMetadata(reader->metadata());
    if (const auto track = reader->findTrackOfType(kXQVKMediaTypeVideo)) {
        if (const auto video = std::dynamic_pointer_cast<XQVKVideoDescription>(track->trackMediaDescription())) {
            item->setEncodedSize(video->encodedSize());
            item->setDisplaySize(video->displaySize());
            item->setFramerate(video->videoFrameRate());
        }
    }
    item->setClipLoaded(true);
    return item;
}

}  // namespace PipelineTests
