/*
 * Makes test pictures and a colour cube, measures how far two pictures differ, and moves video
 * samples between memory and movie files. Pictures are drawn in RGBA and converted with swscale to
 * the format an encoder wants; a second conversion brings any picture back to RGBA. Both use the
 * BT.709 matrix, and the range must agree between them or levels shift. On the file side, one
 * function writes samples with a description each and the other reads such pairs back. Files go to
 * a temporary folder that lasts as long as the process.
 */
#include "tests/Frameworks/XQVKTranscode/FrameHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace TranscodeTest {

using namespace XQVKTranscode;

// Red rises from left to right, green from top to bottom, and blue is a checkerboard of 16-pixel
// squares, so a flip, a shift or swapped channels shows. The same arguments give the same picture.
FramePtr makePatternFrame(int width, int height, AVPixelFormat format, int index, AVColorRange range) {
    FramePtr rgba = makeFrame();
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = width;
    rgba->height = height;
    av_frame_get_buffer(rgba.get(), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = rgba->data[0] + y * rgba->linesize[0];
        for (int x = 0; x < width; ++x) {
            // Each index moves red on by 7 and wraps at 256, so neighbouring pictures differ: the
            // last column is 255 at index 0 and 262 & 0xFF = 6 at index 1. The max keeps a
            // one-pixel width from dividing by zero.
            row[4 * x + 0] = uint8_t((x * 255 / std::max(1, width - 1) + index * 7) & 0xFF);
            row[4 * x + 1] = uint8_t(y * 255 / std::max(1, height - 1));
            row[4 * x + 2] = uint8_t(((x / 16 + y / 16) % 2) ? 200 : 40);
            row[4 * x + 3] = 255;
        }
    }
    FramePtr out = makeFrame();
    out->format = format;
    out->width = width;
    out->height = height;
    // The tag must match the range given to swscale below, since toRGBA goes by this tag when it
    // converts back.
    out->color_range = range;
    out->colorspace = AVCOL_SPC_BT709;
    av_frame_get_buffer(out.get(), 0);
    SwsPtr sws(
        sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, format, SWS_BICUBIC, nullptr, nullptr, nullptr));
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The source is full-range RGB; the target is full or limited as asked. The last three values
    // are neutral: no brightness change, and contrast and saturation of 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16,
                             1 << 16);
    sws_scale(sws.get(), rgba->data, rgba->linesize, 0, height, out->data, out->linesize);
    return out;
}

FramePtr toRGBA(const AVFrame* frame) {
    FramePtr rgba = makeFrame();
    rgba->format = AV_PIX_FMT_RGBA;
    rgba->width = frame->width;
    rgba->height = frame->height;
    av_frame_get_buffer(rgba.get(), 0);
    // Point sampling repeats chroma samples instead of blending them, so no filter smooths the
    // picture under test.
    SwsPtr sws(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width, frame->height,
                              AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1,
                             0, 1 << 16, 1 << 16);
    sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, rgba->data, rgba->linesize);
    return rgba;
}

// Red runs fastest and blue slowest. Each output mixes several inputs, so swapped axes change the
// result; full white gives 1.0, 0.95, 0.9. n must be at least 2, because n - 1 is a divisor.
XQVKLutPtr mixingCube(int n) {
    std::vector<float> rgb;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float x = float(r) / float(n - 1), y = float(g) / float(n - 1), z = float(b) / float(n - 1);
                rgb.push_back(0.7f * z + 0.3f * x * x);
                rgb.push_back(std::sqrt(y) * 0.9f + 0.05f * x);
                rgb.push_back(1.1f * x - 0.2f * y * z);
            }
    return XQVKLut::make(n, true, std::move(rgb));
}

// Both pictures must have the same format and size, as only those of the first are read.
double psnr(const AVFrame* a, const AVFrame* b) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(a->format));
    const int planes = av_pix_fmt_count_planes(AVPixelFormat(a->format));
    const bool wide = descriptor->comp[0].depth > 8;
    // The largest sample value: 255 for 8 bits, 1023 for 10.
    const double peak = (1 << descriptor->comp[0].depth) - 1;
    double squared = 0;
    long long count = 0;
    for (int plane = 0; plane < planes; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        // Rounds up, so an odd width keeps its last chroma column: 321 becomes 161 in 4:2:0.
        const int w = chroma ? AV_CEIL_RSHIFT(a->width, descriptor->log2_chroma_w) : a->width;
        const int h = chroma ? AV_CEIL_RSHIFT(a->height, descriptor->log2_chroma_h) : a->height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double va, vb;
                if (wide) {
                    va = reinterpret_cast<const uint16_t*>(a->data[plane] + y * a->linesize[plane])[x];
                    vb = reinterpret_cast<const uint16_t*>(b->data[plane] + y * b->linesize[plane])[x];
                } else {
                    va = a->data[plane][y * a->linesize[plane] + x];
                    vb = b->data[plane][y * b->linesize[plane] + x];
                }
                squared += (va - vb) * (va - vb);
                ++count;
            }
        }
    }
    // Equal pictures would divide by zero below; 200 dB stands for a perfect match.
    if (squared == 0) return 200;
    return 10 * std::log10(peak * peak / (squared / double(count)));
}

QString scratchFolder() {
    // Made on the first call and deleted with its contents when the process ends.
    static QTemporaryDir folder;
    return folder.path();
}

}  // namespace TranscodeTest

namespace TranscodeTest {

// A file that cannot be opened, or has no video, gives a track whose format is null, so callers
// check that first. Samples and descriptions match by index.
VideoTrack readVideo(const QString& path) {
    VideoTrack track;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(path)));
    if (!reader) return track;
    XQVKMovieReaderTrackPtr video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    if (!video) return track;
    track.format = std::dynamic_pointer_cast<XQVKVideoDescription>(video->trackMediaDescription());
    while (true) {
        auto [sample, description] = video->retrieveNextSample();
        if (!sample) break;
        track.samples.push_back(sample);
        track.descriptions.push_back(description);
    }
    return track;
}

bool writeVideo(const QString& path, const std::vector<XQVKSampleDataPtr>& samples,
                const std::vector<XQVKVideoDescriptionPtr>& descriptions, Platform::ErrorRef* error) {
    const QString extension = QFileInfo(path).suffix().toLower();
    // An extension other than mxf or mp4 gets type 0, the one .mov files use.
    const int32_t type = extension == QLatin1String("mxf") ? 1 : extension == QLatin1String("mp4") ? 3 : 0;
    auto writer = XQVKMovieWriter::writerOfTypeWithPath(type, path, error);
    if (!writer) return false;
    XQVKMovieWriterTrackPtr track = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    for (size_t i = 0; track && i < samples.size() && i < descriptions.size(); ++i) {
        if (!track->writeSampleDescription(samples[i], descriptions[i])) break;
    }
    // The track is finished before the movie, and also after a sample that failed to write.
    if (track) track->finishWriting();
    const bool finished = writer->finishMovie();
    if (error && writer->error()) *error = writer->error();
    return finished && track;
}

}  // namespace TranscodeTest
