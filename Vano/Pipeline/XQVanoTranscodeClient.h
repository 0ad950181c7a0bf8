// The video channel's transcode client: the kit's client, told its output video format from the video
// settings dictionary (codec, sizes, frame rate) and the first sample's own format.
#pragma once

#include <QVariantMap>
#include <memory>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"

class XQVanoTranscodeClient : public XQVKTranscodeClient {
public:
    // initWithOutputSettings:. The settings dictionary goes to the transcode service as it is.
    explicit XQVanoTranscodeClient(const QVariantMap& outputSettings);

    // The first sample also fixes the output format when none is set yet.
    void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr& sample,
                                                       const XQVKMediaDescriptionPtr& format,
                                                       const QVariantMap& options) override;

    // A new output description for an input: codec, sizes and frame rate from the settings where they ask
    // for a change, everything else (colour, interlacing) from the input.
    XQVKVideoDescriptionPtr makeOutputFormatFromInputFormat(const XQVKVideoDescription& inputFormat) const;

    // The decode service in use and whether a failed decode of a codec may succeed with FFmpeg decoding:
    // the kit's answers. Virtual so that a client over other decode services can give its own.
    virtual QString currentDecodeService() const;
    virtual bool shouldTryFFMpegFallbackForCodec(FourCharCode codec) const;
};

using XQVanoTranscodeClientPtr = std::shared_ptr<XQVanoTranscodeClient>;
