// What the clip views' tests on a real display share: waiting on the event loop, and clips over real files
// filled as the loader fills them.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QUrl>
#include <functional>
#include <memory>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "tests/support/TestSupport.h"

namespace ClipViewsOnDisplay {

inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000) {
    return TestSupport::processEventsUntil(condition, milliseconds);
}

inline void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A clip over the file with its length and a picture from ffmpeg's decode, as the loader would fill it.
inline std::shared_ptr<XQVanoSourceClipItem> clipOver(const QString& path, const QImage& thumbnail) {
    auto clip = std::make_shared<XQVanoSourceClipItem>();
    clip->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    if (auto reader = XQVKMovieReader::movieReaderForSourceClip(clip->clipitem())) {
        clip->setMovieDuration(reader->movieDuration());
        clip->setMetadata(reader->metadata());
    }
    clip->setThumbnailImage(thumbnail);
    return clip;
}

// A picture of red over blue halves: turned a quarter clockwise, red lies on the right.
inline QImage redOverBlue() {
    QImage halves(160, 120, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 160; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
    }
    return halves;
}

}  // namespace ClipViewsOnDisplay
