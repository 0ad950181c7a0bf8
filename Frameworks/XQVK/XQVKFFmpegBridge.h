// The kit's meeting point with libavformat/libavcodec: owners for FFmpeg objects, codec codes in both
// directions, and media descriptions made from streams and turned back into codec parameters. Only the
// kit's own sources (and later its transcode client) include this header.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <QString>
#include <memory>

#include "Frameworks/XQVK/XQVKMediaDescription.h"

struct AVFormatInputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using AVFormatInputPtr = std::unique_ptr<AVFormatContext, AVFormatInputDeleter>;

struct AVPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketDeleter>;

struct AVCodecParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
using AVCodecParametersPtr = std::unique_ptr<AVCodecParameters, AVCodecParametersDeleter>;

struct AVDictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
using AVDictionaryPtr = std::unique_ptr<AVDictionary, AVDictionaryDeleter>;

// Immutable codec parameters shared by description copies.
struct XQVKCodecParameters {
    explicit XQVKCodecParameters(const AVCodecParameters* source);
    AVCodecParametersPtr parameters;
};

// FFmpeg's text for an error code.
QString XQVKFFmpegErrorText(int error);

// Sends FFmpeg's log lines to the program's log sink and keeps, per thread, the last error FFmpeg logged, so
// that a failed call can say what went wrong. Called by the kit's entry points; runs once.
void XQVKConfigureFFmpegLogging();
// The last error line FFmpeg logged on this thread since the last clear (empty when none).
QString XQVKLastFFmpegMessage();
void XQVKClearFFmpegMessage();

// Four-character codes of a stream's codec: 'apch', 'avc1', 'AVdh', ... (0 when the kit has none).
FourCharCode XQVKVideoCodecForParameters(const AVCodecParameters* parameters);
AudioFormatID XQVKAudioFormatForParameters(const AVCodecParameters* parameters);

// A description of a stream as the kit reports it; null for streams that are neither audio nor video.
// Times of the stream become units of the description's time scale (the time base's denominator).
// With mapXvycc, an xvYCC transfer function is reported as ITU-R BT.709 (the "disableXvycc" default).
XQVKMediaDescriptionPtr XQVKDescriptionForStream(const AVStream* stream, bool mapXvycc);
// The same for parameters that come without a stream (an encoder's output, a decoder's input): times in
// units of timeBase, frames at `frameRate` and pixels of `sampleAspect` (either may be 0/0 when unknown).
XQVKMediaDescriptionPtr XQVKDescriptionForCodecParameters(const AVCodecParameters* parameters, AVRational timeBase,
                                                          AVRational frameRate, AVRational sampleAspect, bool mapXvycc);

// Codec parameters to write samples of the description: the source's own parameters when it carries
// them (with the description's sizes, colour, scan and audio format laid over), else parameters made from
// its codes. `parameters` must be freshly allocated. False with a reason when the kit cannot write that codec.
bool XQVKCodecParametersForDescription(const XQVKMediaDescription& description, bool mapXvycc,
                                       AVCodecParameters* parameters, QString* reason);

// The body of an 'esds' atom (version and flags, then an ES descriptor) around an AAC decoder config, and
// the decoder config found in such a body (or the bytes after the version and flags when they are not an
// ES descriptor).
QByteArray XQVKMakeEsdsAtomBody(const QByteArray& decoderConfig);
QByteArray XQVKDecoderConfigFromEsdsAtomBody(const QByteArray& body);
