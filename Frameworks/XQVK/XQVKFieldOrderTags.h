// The field order of interlaced video that FFmpeg's muxers leave out of some finished files, written into
// them afterwards by the kit's movie writer: QuickTime gets no 'fiel' atom for DNxHD and DNxHR, and MXF
// describes ProRes and DNxHR pictures as full frames whatever their fields. Private to the writer.
#pragma once

#include <QString>
#include <cstdint>

namespace XQVKFieldOrderTags {

// Adds a 'fiel' atom holding `fieldOrder` (QuickTime's code, as FFmpeg writes it for other codecs) to the
// DNxHD or DNxHR sample description of a finished QuickTime movie (XQVKQuickTimeAtoms::editMovieAtom). Nothing
// is changed when the description has one already. False with the reason when the file cannot be changed.
bool addToQuickTime(int descriptor, uint16_t fieldOrder, QString* reason);

// Turns the first picture descriptor of a finished MXF file that describes full frames into one of
// interlaced frames, as FFmpeg describes its own interlaced MPEG-2: fields of half the frame's height, the
// raster's line map, and the field dominance (field one, the top field, shown first or not). The room the
// dominance takes comes from the fill after the header metadata. False with the reason when it cannot.
bool addToMXF(int descriptor, bool topFieldFirst, QString* reason);

}  // namespace XQVKFieldOrderTags
