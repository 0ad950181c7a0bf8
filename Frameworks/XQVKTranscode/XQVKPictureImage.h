// Decoded pictures as images for the screen. Thumbnails and the player's frames go through this one
// conversion, so a preview shows the colours of its tile. Private to the kit: it carries FFmpeg's types.
#pragma once

#include <QImage>
#include <QSize>
#include <memory>

#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace XQVKTranscode {

// The colour a decoded picture is coded in: the decoder's tags where it set them, else the stream's.
PictureColor pictureColorOf(const AVFrame* frame, const VideoFormat& input);

// Turns the pictures of one stream into RGB32 images. Keeps its scaler between pictures of the same shape
// and colour; not synchronised.
class PictureImageConverter {
public:
    // Target colour codes (H.273 numbering); 0 or 2 keeps the source's.
    PictureImageConverter(int32_t primaries = 0, int32_t transfer = 0, int32_t matrix = 0);
    ~PictureImageConverter();
    PictureImageConverter(const PictureImageConverter&) = delete;
    PictureImageConverter& operator=(const PictureImageConverter&) = delete;

    // The picture as an opaque RGB32 image of `size` (scaled when it differs from the picture's size).
    QImage imageOf(const AVFrame* frame, const VideoFormat& input, const QSize& size, Platform::ErrorRef* error);

private:
    int32_t primaries_, transfer_, matrix_;
    std::unique_ptr<EffectsEngine> engine_;
    QSize engineSize_;
    PictureColor engineColor_;
};

}  // namespace XQVKTranscode
