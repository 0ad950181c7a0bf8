// What the player's and the player view's tests share: a clock advanced by hand, the fixture clips, and
// playing for a while in steps of one picture.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QUrl>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"
#include "Frameworks/XQVKPlayer/XQVKPlayerClock.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

namespace PlayerTest {

class ManualClock final : public XQVKPlayerClock {
public:
    int64_t nanoseconds() const override { return now_.load(); }
    void advance(int64_t nanoseconds) { now_ += nanoseconds; }
    void advanceSeconds(double seconds) { advance(int64_t(std::llround(seconds * 1e9))); }

private:
    std::atomic<int64_t> now_{0};
};

// 3 seconds (75 pictures) of 25 fps H.264 at 320x180 in BT.709, with a 440 Hz mono tone unless `sound` is false.
inline QString clip(bool sound = true, int width = 320, int height = 180) {
    TestSupport::ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = 75;
    spec.audioChannels = sound ? 1 : 0;
    spec.extraArgs =
        QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
    return TestSupport::makeClip(spec);
}

inline XQVKMovieReaderPtr readerOf(const QString& path) {
    return XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
}

// The index of a picture of a 25 fps clip from its time.
inline int frameIndex(const CMTime& time) {
    return CMTIME_IS_NUMERIC(time) ? int(std::floor(CMTimeGetSeconds(time) * 25 + 1e-6)) : -1;
}

inline CMTime seconds(double value) { return CMTimeMakeWithSeconds(value, 600); }

// Whether the player shows the picture its clock has reached (or has stopped).
inline bool caughtUp(const XQVKMoviePlayer& player) {
    if (!player.isPlaying()) return true;
    const CMTime shown = player.displayedTime();
    const CMTime now = player.currentTime();
    return CMTIME_IS_NUMERIC(shown) && CMTimeCompare(shown, now) <= 0 &&
           CMTimeCompare(now, CMTimeAdd(shown, player.frameDuration())) < 0;
}

// Advances the clock by the seconds in steps of one picture, each time waiting until the player has caught up.
// The clock does not run while the player waits for its first picture after a move.
inline void playFor(XQVKMoviePlayer& player, ManualClock& clock, double seconds) {
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return caughtUp(player); }, 20000));
    const int steps = int(std::lround(seconds * 25));
    for (int step = 0; step < steps; ++step) {
        clock.advance(40'000'000);
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return caughtUp(player); }, 20000))
            << "step " << step << ": shows " << frameIndex(player.displayedTime()) << " at "
            << CMTimeGetSeconds(player.currentTime());
    }
}

// Waits until the player shows the picture with the index.
inline bool showsFrame(const XQVKMoviePlayer& player, int index, int timeoutMs = 20000) {
    return TestSupport::processEventsUntil([&] { return frameIndex(player.displayedTime()) == index; }, timeoutMs);
}

// The displayed frame as an image (the player's pictures are 32-bit BGRA, opaque).
inline QImage imageOf(const XQVKMoviePlayer::Frame& frame) {
    if (!frame.sample || !frame.description) return {};
    const QSizeF size = frame.description->encodedSize();
    return QImage(frame.sample->getSamplePtr(), int(size.width()), int(size.height()), frame.description->rowBytes(),
                  QImage::Format_RGB32)
        .copy();
}

// A display callback that shows a picture of one colour and size in place of each picture, keeping its time.
inline XQVKMoviePlayer::DisplayCallback solidPictureCallback(const QSize& size, const QColor& color) {
    return [size, color](XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description) {
        QImage replacement(size, QImage::Format_RGB32);
        replacement.fill(color);
        auto made = std::make_shared<XQVKSampleData>(
            QByteArray(reinterpret_cast<const char*>(replacement.constBits()), replacement.sizeInBytes()));
        made->setPts(sample->pts());
        auto format = description->videoCopy();
        format->setEncodedSize(QSizeF(size));
        format->setDisplaySize(QSizeF(size));
        format->setRowBytes(int32_t(replacement.bytesPerLine()));
        sample = made;
        description = format;
    };
}

// Pictures `first` to `last` of the movie as the ffmpeg program decodes them, converted to RGB with the
// BT.709 video-range matrix.
inline std::vector<QImage> ffmpegFrames(const QString& path, int first, int last, int width, int height) {
    const QString raw = path + QStringLiteral(".frames-%1-%2.bgra").arg(first).arg(last);
    std::vector<QImage> images;
    if (!TestSupport::runFFmpeg({"-i", path, "-an", "-vf",
                                 QStringLiteral("select=between(n\\,%1\\,%2),scale=in_color_matrix=bt709:in_range=tv:"
                                                "flags=neighbor+accurate_rnd,format=bgra")
                                     .arg(first)
                                     .arg(last),
                                 "-vsync", "0", "-f", "rawvideo", raw})) {
        return images;
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) return images;
    const QByteArray bytes = file.readAll();
    const qsizetype size = qsizetype(width) * height * 4;
    for (qsizetype offset = 0; offset + size <= bytes.size(); offset += size) {
        images.push_back(QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset), width, height, width * 4,
                                QImage::Format_RGB32)
                             .copy());
    }
    return images;
}

// Mean absolute difference of the colour components of two images of one size; infinity when they differ in size.
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return INFINITY;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qRed(rowA[x]) - qRed(rowB[x])) + std::abs(qGreen(rowA[x]) - qGreen(rowB[x])) +
                   std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

}  // namespace PlayerTest
