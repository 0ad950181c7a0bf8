// A LUT applied to the pictures a player shows as the effects engine applies it in a conversion: the table,
// then the output colour Rec. 709 (primaries, transfer and matrix code 1), as a batch without a colour
// conversion writes it. So a preview through a LUT shows what a conversion with that LUT writes. Pictures the
// engine would hand to the table as they are (Rec. 709 or untagged) go through the table's own 8-bit lookup;
// others through the engine, which converts their colour first.
#pragma once

#include <memory>

#include "Frameworks/XQVKPlayer/XQVKMoviePlayer.h"
#include "Frameworks/XQVKTranscode/XQVKLut.h"
#include "Platform/Error.h"

class XQVKDisplayLUT {
public:
    // Null for a null table.
    static std::shared_ptr<XQVKDisplayLUT> make(XQVKLutPtr lut);
    ~XQVKDisplayLUT();
    XQVKDisplayLUT(const XQVKDisplayLUT&) = delete;
    XQVKDisplayLUT& operator=(const XQVKDisplayLUT&) = delete;

    const XQVKLutPtr& lut() const { return lut_; }

    // One shown picture (a sample and description as the display callback gets them: 32-bit BGRA, its size the
    // description's encoded size truncated to whole pixels) through the table: a new sample of the same size,
    // timing and display size, in BGRA, tagged Rec. 709. Both empty, with `error` set, when the picture cannot
    // be processed (another pixel format, a sample shorter than its description says). The inputs are only
    // read. Calls from several threads may overlap; where the engine is needed they take turns, and it is kept
    // between pictures of one size and colour.
    XQVKMoviePlayer::Frame runOneFrame(const XQVKSampleDataPtr& sample, const XQVKVideoDescriptionPtr& description,
                                       Platform::ErrorRef* error = nullptr);

private:
    struct Engine;
    explicit XQVKDisplayLUT(XQVKLutPtr lut);

    XQVKLutPtr lut_;
    std::unique_ptr<Engine> engine_;
};

using XQVKDisplayLUTPtr = std::shared_ptr<XQVKDisplayLUT>;
