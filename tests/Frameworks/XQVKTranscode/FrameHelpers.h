// Synthetic pictures and picture comparisons for the transcode tests.
#pragma once

#include <QString>
#include <vector>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace TranscodeTest {

// A moving colour pattern of the given size and pixel format; index shifts it so frames differ.
XQVKTranscode::FramePtr makePatternFrame(int width, int height, AVPixelFormat format, int index,
                                         AVColorRange range = AVCOL_RANGE_MPEG);
// The picture converted to packed 8-bit RGBA (video range in, full-range RGB out).
XQVKTranscode::FramePtr toRGBA(const AVFrame* frame);
// PSNR over all planes of two frames of the same size and format (16-bit planes read as 16-bit).
double psnr(const AVFrame* a, const AVFrame* b);
// An n-point cube whose result mixes the channels unevenly and leaves [0, 1] at some corners, so every grid
// cell and tetrahedron gives its own colour.
XQVKLutPtr mixingCube(int n);
// A temporary folder that lives for the test run.
QString scratchFolder();

// The video track of a movie read with the kit's reader: its description and each sample with a
// description carrying that sample's times.
struct VideoTrack {
    XQVKVideoDescriptionPtr format;
    std::vector<XQVKSampleDataPtr> samples;
    std::vector<XQVKMediaDescriptionPtr> descriptions;
};
VideoTrack readVideo(const QString& path);
// Writes samples with their descriptions as the only track of a new movie with the kit's writer; the
// container follows the extension (mov, mxf, mp4).
bool writeVideo(const QString& path, const std::vector<XQVKSampleDataPtr>& samples,
                const std::vector<XQVKVideoDescriptionPtr>& descriptions, Platform::ErrorRef* error);

}  // namespace TranscodeTest
