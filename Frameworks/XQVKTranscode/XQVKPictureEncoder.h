// Pictures in, compressed samples out: the batch pipeline's encoder choice and encoder for one output codec, for
// callers outside the kit (the media kit's writer), free of FFmpeg's types. Not synchronised.
#pragma once

#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKPicture.h"
#include "Platform/Error.h"

class XQVKPictureEncoder {
public:
    struct Settings {
        // An output code the pipeline encodes: "avc1" (libx264), "hvc1" (libx265), ...
        FourCharCode codec = 0;
        int width = 0;
        int height = 0;
        // The pictures' shown size; 0 for their pixel size (square pixels).
        int displayWidth = 0;
        int displayHeight = 0;
        // Units per second of the pictures' times, and one picture's length in them.
        int32_t timeScale = 0;
        int64_t frameDuration = 0;
        // The colour tags the stream carries (the pictures are coded as they are).
        XQVKPictureColor color;
        // Bits per second; 0 for the encoder's own rate control.
        int64_t bitRate = 0;
    };

    // Null with the reason when the codec cannot be encoded or the settings have no size or rate.
    static std::unique_ptr<XQVKPictureEncoder> open(const Settings& settings, Platform::ErrorRef* error);
    ~XQVKPictureEncoder();
    XQVKPictureEncoder(const XQVKPictureEncoder&) = delete;
    XQVKPictureEncoder& operator=(const XQVKPictureEncoder&) = delete;

    // The layout every picture must have ("y420" for 8-bit H.264 and HEVC).
    FourCharCode layout() const;
    // The description a writer stores the samples with: codec, sizes, rate, colour, decoder configuration.
    XQVKVideoDescriptionPtr description() const;

    // Encodes one picture of the encoder's layout and size, read in place (no copy), shown at `pts` (in the settings'
    // time scale; rising from picture to picture). Appends the samples that came out, in decoding order with their
    // own times. False with the reason for a picture of another layout or size, or when the encoder fails.
    bool encode(const XQVKPicturePtr& picture, int64_t pts, std::vector<XQVKSampleDataPtr>& samples,
                Platform::ErrorRef* error);
    // Takes the samples the encoder still holds; nothing is encoded afterwards.
    bool finish(std::vector<XQVKSampleDataPtr>& samples, Platform::ErrorRef* error);

    struct State;

private:
    explicit XQVKPictureEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
