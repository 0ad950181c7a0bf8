// The media kit's thumbnail generator: one frame of a clip, fitted into a square box when asked, given a viewable
// colour treatment (a LUT, a conversion to Rec. 709 or a camera log curve) in float RGBA, and written as a PNG or
// JPEG file. Synchronous on the caller's thread, which must not share a generator with another (it caches the
// clip's metadata). The program's windows draw their thumbnails with XQVKMovieThumbnailGenerator instead; both
// decode and scale through the same video-kit entries.
#pragma once

#include <QUrl>
#include <cstdint>
#include <memory>
#include <optional>

#include "PellixKit/Core/PLXTime.h"
#include "PellixKit/Media/PLXMovieReader.h"
#include "PellixKit/Metadata/LUT.h"
#include "PellixKit/Metadata/PLXMetadataCollection.h"

namespace PellixKit {

class ThumbnailGenerator {
public:
    ThumbnailGenerator(std::shared_ptr<PLXMovieReader> clipReader, QUrl destination);
    virtual ~ThumbnailGenerator() = default;

    // The clip's metadata: the first successful read is kept for later calls.
    virtual const std::optional<PLXMetadataCollection>& cachedMetaData() const { return cachedMetaData_; }
    virtual void setCachedMetaData(std::optional<PLXMetadataCollection> metadata) {
        cachedMetaData_ = std::move(metadata);
    }
    // Convert the picture to Rec. 709 when no LUT is set.
    virtual bool applyRec709() const { return applyRec709_; }
    virtual void setApplyRec709(bool apply) { applyRec709_ = apply; }
    // The side of the square box the picture is fitted into; none keeps the frame's size.
    virtual std::optional<std::int64_t> targetThumbSize() const { return targetThumbSize_; }
    virtual void setTargetThumbSize(std::optional<std::int64_t> side) { targetThumbSize_ = side; }
    // A 3D LUT to apply.
    virtual const std::optional<LUT>& applyLUT() const { return applyLUT_; }
    virtual void setApplyLUT(std::optional<LUT> lut) { applyLUT_ = std::move(lut); }
    // Ask the reader to decode at the thumbnail's size.
    virtual bool scaledReadOptimizations() const { return scaledReadOptimizations_; }
    virtual void setScaledReadOptimizations(bool on) { scaledReadOptimizations_ = on; }

    // thumbnail(forTime:): writes the frame shown at the time to the destination, the file last, so that nothing is
    // written when anything before fails. Throws PLXMovieReaderError::noVideoTrack without a video track, for a
    // display size with a side that is not above 0 (when a box is set) and for a camera gamut without a matrix;
    // notSupported for a box that gives a thumbnail side of 0 or above kPLXMaximumFittedSide;
    // LUTParsingErrors(badSize), before anything is decoded, for a LUT the lookup cannot read; and whatever the reader,
    // the image operations and the image file writer throw.
    virtual void thumbnail(const PLXTime& time);

private:
    std::shared_ptr<PLXMovieReader> clipReader_;
    QUrl destination_;
    std::optional<PLXMetadataCollection> cachedMetaData_;
    bool applyRec709_ = false;
    std::optional<std::int64_t> targetThumbSize_;
    std::optional<LUT> applyLUT_;
    bool scaledReadOptimizations_ = true;
};

}  // namespace PellixKit
