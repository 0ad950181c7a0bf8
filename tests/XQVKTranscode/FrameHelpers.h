// Synthetic pictures and picture comparisons for the transcode tests.
#pragma once

#include <QString>

#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"

namespace TranscodeTest {

// A moving colour pattern of the given size and pixel format; index shifts it so frames differ.
XQVKTranscode::FramePtr makePatternFrame(int width, int height, AVPixelFormat format, int index,
                                         AVColorRange range = AVCOL_RANGE_MPEG);
// The picture converted to packed 8-bit RGBA (video range in, full-range RGB out).
XQVKTranscode::FramePtr toRGBA(const AVFrame* frame);
// PSNR over all planes of two frames of the same size and format (16-bit planes read as 16-bit).
double psnr(const AVFrame* a, const AVFrame* b);
// A temporary folder that lives for the test run.
QString scratchFolder();

}  // namespace TranscodeTest
