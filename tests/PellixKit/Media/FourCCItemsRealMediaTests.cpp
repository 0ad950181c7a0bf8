// The registry's lookups against real files: a movie made by the ffmpeg program with one tiny video track per
// raster of the frame-format table, spread over 23.976, 24, 25, 29.97 interlaced, 50, 59.94 and 60 frames a
// second. What ffprobe reports of each track (time base, frame duration, field order, size and pixel aspect)
// must give the expected rate and format. One file and one ffprobe run keep it cheap.
#include <gtest/gtest.h>

#include <QJsonObject>

#include "PellixKit/Media/PLXFourCCItems.h"
#include "tests/PellixKit/Media/MediaPrinters.h"
#include "tests/support/MediaMaker.h"

using namespace PellixKit;

namespace {

struct Track {
    int width, height;
    const char* rate;
    const char* sampleAspect;  // the display size is 4:3 or 16:9 where the format says so
    bool interlaced;
    PLXFrameFormat format;
    PLXVideoFrameRate expectedRate;
};

using F = PLXFrameFormat;
using R = PLXVideoFrameRate;

// The 29.97 tracks are interlaced: the registry names them by their field rate.
const Track kTracks[] = {
    {640, 480, "24000/1001", "1/1", false, F::format640x480_4x3, R::fps23_976},
    {640, 486, "24", "81/80", false, F::format640x486_4x3, R::fps24p},
    {720, 480, "25", "8/9", false, F::format720x480_4x3, R::fps25p},
    {720, 486, "30000/1001", "9/10", true, F::format720x486_4x3, R::fps60i},
    {720, 576, "50", "16/15", false, F::format720x576_4x3, R::fps50p},
    {960, 720, "60000/1001", "4/3", false, F::format960x720_16x9a, R::fps59_94},
    {1280, 720, "60", "1/1", false, F::format1280x720_16x9, R::fps60p},
    {1280, 1080, "24000/1001", "3/2", false, F::format1280x1080_16x9a, R::fps23_976},
    {1440, 1080, "24", "4/3", false, F::format1440x1080_16x9a, R::fps24p},
    {1920, 1080, "25", "1/1", false, F::format1920x1080_16x9, R::fps25p},
    {2048, 1080, "30000/1001", "1/1", true, F::format2048x1080_16x9, R::fps60i},
    {2048, 1556, "50", "1/1", false, F::format2048x1556_16x9, R::fps50p},
    {3840, 2160, "60000/1001", "1/1", false, F::format3840x2160_16x9, R::fps59_94},
    {4096, 2160, "60", "1/1", false, F::format4096x2160_16x9, R::fps60p},
};

// One frame per track. H.264 codes interlaced pictures only at heights divisible by four, so the 486-line
// interlaced track is MPEG-2.
QString ratesAndRastersMovie() {
    return TestSupport::makeShared(QStringLiteral("rates-and-rasters.mov"), [](const QString& partial) {
        QStringList arguments, maps, codecs;
        int index = 0;
        for (const Track& track : kTracks) {
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << QStringLiteral("color=c=gray:size=%1x%2:rate=%3,setsar=%4,trim=end_frame=1")
                             .arg(track.width)
                             .arg(track.height)
                             .arg(QLatin1String(track.rate), QLatin1String(track.sampleAspect));
            maps << "-map" << QString::number(index);
            if (track.interlaced) {
                const QString stream = QStringLiteral(":v:%1").arg(index);
                if (track.height % 4 != 0) codecs << "-c" + stream << "mpeg2video";
                codecs << "-flags" + stream << "+ildct+ilme"
                       << "-field_order" + stream << "tt";
            }
            ++index;
        }
        return TestSupport::runFFmpeg(
            arguments + maps +
            QStringList{"-c:v", "libx264", "-threads", "1", "-preset", "ultrafast", "-pix_fmt", "yuv420p"} + codecs +
            QStringList{partial});
    });
}

std::int64_t rationalPart(const QString& rational, int part) {
    return rational.section(QLatin1Char('/'), part, part).toLongLong();
}

}  // namespace

TEST(FourCCItemsRealMedia, RatesAndFormatsOfRealTracks) {
    const QString movie = ratesAndRastersMovie();
    ASSERT_FALSE(movie.isEmpty());
    const TestSupport::ProbeResult probed = TestSupport::probe(movie);
    ASSERT_TRUE(probed.ok) << probed.error.toStdString();
    ASSERT_EQ(probed.streams.size(), std::size(kTracks));

    for (std::size_t i = 0; i < probed.streams.size(); ++i) {
        const TestSupport::ProbeStream& stream = probed.streams[i];
        const Track& track = kTracks[i];
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3").arg(track.width).arg(track.height).arg(track.rate).toStdString());
        ASSERT_EQ(stream.width, track.width);
        ASSERT_EQ(stream.height, track.height);

        // Ticks per second, and the one frame's length in ticks.
        const QString timeBase = stream.raw.value(QStringLiteral("time_base")).toString();
        ASSERT_EQ(rationalPart(timeBase, 0), 1) << timeBase.toStdString();
        const std::int64_t timescale = rationalPart(timeBase, 1);
        const std::int64_t frames = stream.raw.value(QStringLiteral("nb_frames")).toString().toLongLong();
        ASSERT_EQ(frames, 1);
        const std::int64_t duration = stream.raw.value(QStringLiteral("duration_ts")).toVariant().toLongLong();
        const bool interlaced = stream.fieldOrder != QLatin1String("progressive") && !stream.fieldOrder.isEmpty() &&
                                stream.fieldOrder != QLatin1String("unknown");
        EXPECT_EQ(interlaced, track.interlaced) << stream.fieldOrder.toStdString();
        EXPECT_EQ(PLXFourCCItems::videoFrameRate(timescale, duration, interlaced), track.expectedRate)
            << timescale << "/" << duration;

        QString sampleAspect = stream.sampleAspectRatio;
        sampleAspect.replace(QLatin1Char(':'), QLatin1Char('/'));
        const std::int64_t displayWidth = track.width * rationalPart(sampleAspect, 0) / rationalPart(sampleAspect, 1);
        EXPECT_EQ(PLXFourCCItems::frameFormat(track.width, track.height, displayWidth, track.height), track.format)
            << "shown " << displayWidth << " wide";
        EXPECT_EQ(frameFormat(QSizeF(stream.width, stream.height), QSizeF(displayWidth, track.height)), track.format);
    }
}
