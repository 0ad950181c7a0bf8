// The transcode client: compressed samples in, decoded with FFmpeg (frame threads), run through the
// effects of the output settings, re-encoded, and handed back one per input sample through a delegate on
// the caller's queue.
//
// Until the video kit's sample and description types are available to this module, samples and formats
// are this module's own value types (XQVKTranscode::Sample, XQVKTranscode::VideoFormat); the aliases
// below are the one place that choice is made.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Dispatch.h"
#include "Platform/Error.h"

using XQVKTranscodeSample = XQVKTranscode::Sample;
using XQVKTranscodeFormat = XQVKTranscode::VideoFormat;

// Receives the client's results, always on the queue given with setDelegateWithQueue.
class XQVKTranscodeClientDelegate {
public:
    virtual ~XQVKTranscodeClientDelegate() = default;
    // One encoded sample and its description (codec configuration included).
    virtual void returnOneSampleFromTranscodeWithFormat(const XQVKTranscodeSample& sample,
                                                        const XQVKTranscodeFormat& format) = 0;
    // After flushFramesAndFinish, once, when every sample has come back.
    virtual void finalFrameTranscoded() = 0;
    // The first failure; later samples are dropped. A decode failure's text contains "decode".
    virtual void returnedError(const Platform::ErrorRef& error) = 0;
};

// The identifier of the FFmpeg decode service; the only decode service of this kit.
inline const QString kXQVKTranscodeFFmpegService = QStringLiteral("com.vuvezezovuzu.XQVKTranscodeFFmpeg");

// Settings keys the client reads besides the effects and the H.264 options.
inline const QString kOutputVideoCodecKey = QStringLiteral("com.vuvezezovuzu.vano.output.videocodec");
inline const QString kOutputScaleFactorKey = QStringLiteral("com.vuvezezovuzu.vano.output.scaleFactor");
inline const QString kInputClipRotationKey = QStringLiteral("com.vuvezezovuzu.vano.input.cliprotation");

class XQVKTranscodeClient {
public:
    XQVKTranscodeClient(std::optional<XQVKTranscodeFormat> inputFormat, std::optional<XQVKTranscodeFormat> outputFormat,
                        QVariantMap outputSettings);
    // Stops the work in flight and waits for it; no delegate call arrives after this returns.
    virtual ~XQVKTranscodeClient();
    XQVKTranscodeClient(const XQVKTranscodeClient&) = delete;
    XQVKTranscodeClient& operator=(const XQVKTranscodeClient&) = delete;

    // The delegate is held weakly: it must outlive the client, or be replaced (null) before it goes.
    void setDelegateWithQueue(XQVKTranscodeClientDelegate* delegate, Platform::DispatchQueuePtr queue);

    QVariantMap outputSettings() const;
    void setOutputSettings(const QVariantMap& settings);
    std::optional<XQVKTranscodeFormat> inputFormat() const;
    void setInputFormat(const std::optional<XQVKTranscodeFormat>& format);
    std::optional<XQVKTranscodeFormat> outputFormat() const;
    void setOutputFormat(const std::optional<XQVKTranscodeFormat>& format);

    virtual void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKTranscodeSample& sample,
                                                               const XQVKTranscodeFormat& format,
                                                               const QVariantMap& options);
    // Drains decoder and encoder, then reports finalFrameTranscoded once; later calls do nothing.
    void flushFramesAndFinish();

    bool isOutputFormatLongGOP() const;
    QString decodeService() const { return kXQVKTranscodeFFmpegService; }

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Whether a decode failure of this codec could be cured by a second decoder path. Every codec is already
// decoded with FFmpeg here and no other path exists, so the answer is always false.
bool shouldTryFFMpegFallback(uint32_t codec);
