// The kit's audio converter: a decoder from a track's format (AAC, AC-3, Apple Lossless, MP3, every linear
// PCM variant, ...) to 32-bit float planes at a chosen sample rate, or an encoder from float planes to
// interleaved linear PCM of 16, 24 or 32 bits or to AAC, resampling to the output's rate. Not synchronised:
// one converter is used from one serial queue.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKAudioUtilities.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Platform/Error.h"

// One coded packet an encoder produced, with the frames of output it stands for.
struct XQVKAudioPacket {
    QByteArray bytes;
    uint32_t frames = 0;
};

class XQVKAudioConverter {
public:
    ~XQVKAudioConverter();
    XQVKAudioConverter(const XQVKAudioConverter&) = delete;
    XQVKAudioConverter& operator=(const XQVKAudioConverter&) = delete;

    // Whether the kit can decode the format ('ac-3' always; else whether this FFmpeg build has a decoder).
    static bool canDecodeFormat(AudioFormatID format);
    // Whether the kit can encode to the format (linear PCM, and AAC when the build has its encoder).
    static bool canEncodeFormat(AudioFormatID format);

    // A decoder from the track's format to float planes with the track's channels at `output`'s sample rate.
    // The track's magic cookie (Apple Lossless's "alac", AAC's "esds" atom) comes from the description's
    // sample-description atoms, or `magicCookie` when given. Null with a reason when the format, its
    // description or the output cannot be used.
    static std::unique_ptr<XQVKAudioConverter> newDecoder(const XQVKAudioDescription& input,
                                                          const CAStreamBasicDescription& output,
                                                          Platform::ErrorRef* error,
                                                          const QByteArray& magicCookie = QByteArray());
    // An encoder from float planes (`input`: non-interleaved 32-bit float at its rate, which need not be a whole
    // number, and channels) to the output's format, rate and channels; `bitRate` (bits per second) for AAC, 0 for the
    // encoder's default. Null with a reason when the format cannot be written or the descriptions do not fit together.
    static std::unique_ptr<XQVKAudioConverter> newEncoder(const CAStreamBasicDescription& input,
                                                          const XQVKAudioDescription& output, uint32_t bitRate,
                                                          Platform::ErrorRef* error);

    // Decodes one source sample (one packet, or any number of PCM frames) and appends the float frames
    // it yields to `planes` (one vector per channel). False with a reason on a decoding error.
    bool decode(const QByteArray& sample, std::vector<std::vector<float>>* planes, QString* reason);
    // The frames the decoder and the resampler still hold, at the end of the track.
    bool drainDecoder(std::vector<std::vector<float>>* planes, QString* reason);

    // Encodes `frames` frames of the input planes; appends finished packets (PCM: one run of interleaved
    // frames) to `packets`. With `planes` null and `frames` 0, drains everything held (the end of the track).
    bool encode(const float* const* planes, uint32_t frames, std::vector<XQVKAudioPacket>* packets, QString* reason);

    // The encoder's compression magic cookie: the ES descriptor of AAC (what follows the version and flags
    // in an 'esds' atom); empty for formats without one.
    QByteArray magicCookie() const;
    // Frames of the encoder's start-up that come before the first input frame (AAC's priming); 0 for PCM.
    // A writer that starts the packets this much earlier keeps the sound in step with the pictures.
    uint32_t primingFrames() const;
    // The bit rate the encoder runs at (bits per second); 0 for linear PCM.
    int64_t bitRate() const;
    const CAStreamBasicDescription& inputFormat() const;
    const CAStreamBasicDescription& outputFormat() const;

    // What this FFmpeg build can decode and encode, as the start-up codec check reports it: the formats
    // among those the pipeline handles that are missing ("decoder 'ac-3'", "encoder 'aac '").
    static QStringList loadAndValidateCodecsFromBundle();

private:
    struct State;
    explicit XQVKAudioConverter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

using XQVKAudioConverterPtr = std::unique_ptr<XQVKAudioConverter>;
