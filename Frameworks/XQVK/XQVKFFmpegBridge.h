// The kit's meeting point with libavformat/libavcodec: media descriptions made from streams and turned back
// into codec parameters. Private to the kit, like the support layer it builds on.
#pragma once

#include <QString>
#include <memory>

#include "Frameworks/XQVK/XQVKFFmpeg.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

// Immutable codec parameters shared by description copies.
struct XQVKCodecParameters {
    // A copy of the source's parameters; `parameters` is null when memory ran out.
    explicit XQVKCodecParameters(const AVCodecParameters* source);
    AVCodecParametersPtr parameters;
};

// Sends FFmpeg's log lines to the program's log sink and keeps, per thread, the error FFmpeg logged, so
// that a failed call can say what went wrong. Called by the kit's entry points; runs once.
void XQVKConfigureFFmpegLogging();
// The first error line FFmpeg logged on this thread since the last clear (empty when none): the reason of
// the failure that followed, where later lines only say what failed because of it.
QString XQVKLastFFmpegMessage();
void XQVKClearFFmpegMessage();

// The FFmpeg layout of a channel-layout tag with that many channels: the tag's own when FFmpeg knows it and
// it holds that many channels, else FFmpeg's default order for the count. True when it is the tag's own: the
// default order of a tag of unknown order (six separate mono tracks laid side by side) only guesses where
// each channel plays.
bool XQVKSetChannelLayoutForTag(AVChannelLayout* layout, AudioChannelLayoutTag tag, int channels);

// The kit's code of a stream's codec, from the codec table: 'apch', 'avc1', 'AVdh', 'lpcm', ...; the
// stream's own tag for codecs the table does not hold (0 when that is not printable).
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

// The pixels a VC-3 (DNxHD or DNxHR) frame codes, read from its header: 4:2:2 or 4:4:4 at 8, 10 or 12 bits.
// AV_PIX_FMT_NONE for bytes that do not start with a VC-3 frame header. Muxers describe the picture from the
// pixel format of the stream's parameters, which nothing else sets when frames are written as they come.
AVPixelFormat XQVKPixelFormatOfVC3Frame(const uint8_t* bytes, size_t size);

// The body of an 'esds' atom (version and flags, then an ES descriptor) around an AAC decoder config, and
// the decoder config found in such a body (or the bytes after the version and flags when they are not an
// ES descriptor).
QByteArray XQVKMakeEsdsAtomBody(const QByteArray& decoderConfig);
QByteArray XQVKDecoderConfigFromEsdsAtomBody(const QByteArray& body);

// HDR10 static metadata between FFmpeg's side data and the bodies of the 'mdcv' and 'clli' atoms a description
// carries (XQVKMediaDescription.h). A body is empty when the metadata lacks a part (FFmpeg marks the primaries
// and the luminance as present or not); a body of the wrong size gives false.
QByteArray XQVKMasteringDisplayAtomBody(const AVMasteringDisplayMetadata& metadata);
QByteArray XQVKContentLightAtomBody(const AVContentLightMetadata& metadata);
bool XQVKMasteringDisplayFromAtomBody(const QByteArray& body, AVMasteringDisplayMetadata* metadata);
bool XQVKContentLightFromAtomBody(const QByteArray& body, AVContentLightMetadata* metadata);
// Gives the stream the HDR10 static metadata of such bodies as its side data, from which muxers write it (MXF's
// picture descriptor takes the mastering display). A body that is empty or of the wrong size adds nothing. False
// when out of memory.
bool XQVKAddHDR10SideData(AVStream* stream, const QByteArray& masteringDisplay, const QByteArray& contentLightLevel);
