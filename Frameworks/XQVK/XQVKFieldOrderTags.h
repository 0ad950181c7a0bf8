// The field order of interlaced video that FFmpeg's MXF muxers leave out of finished files, written into them
// afterwards by the kit's movie writer and by the OP-Atom library: MXF describes ProRes and DNxHR pictures as full
// frames whatever their fields, and interlaced DNxHD without the field shown first. (QuickTime's 'fiel' is added by
// XQVKQuickTimeAtoms::describePictures.)
#pragma once

#include <QString>
#include <cstdint>

namespace XQVKFieldOrderTags {

// Turns the first picture descriptor of a finished MXF file that describes full frames into one of
// interlaced frames, as FFmpeg describes its own interlaced MPEG-2: fields of half the frame's height, the
// raster's line map, and the field dominance (field one, the top field, shown first or not); a descriptor of
// fields without a dominance gets the dominance only. The room it takes comes from the fill after the descriptor.
// False with the reason when it cannot.
bool addToMXF(int descriptor, bool topFieldFirst, QString* reason);

}  // namespace XQVKFieldOrderTags
