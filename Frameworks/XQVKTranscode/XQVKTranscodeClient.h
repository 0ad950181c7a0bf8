// The transcode client: compressed samples in, decoded with FFmpeg (frame threads), run through the
// effects of the output settings, re-encoded, and handed back one per input sample through a delegate on
// the caller's queue.
#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>

#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Platform/Dispatch.h"
#include "Platform/Error.h"

// Receives the client's results, always on the queue given with setDelegateWithQueue.
class XQVKTranscodeClientDelegate {
public:
    virtual ~XQVKTranscodeClientDelegate() = default;
    // One encoded sample and a description of it: the output format (codec parameters and decoder
    // configuration included) carrying the sample's presentation and decoding times.
    virtual void returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                        const XQVKVideoDescriptionPtr& format) = 0;
    // After flushFramesAndFinish, once, when every sample has come back.
    virtual void finalFrameTranscoded() = 0;
    // The first failure; later samples are dropped. A decode failure's text contains "decode".
    virtual void returnedError(const Platform::ErrorRef& error) = 0;
    // The decoder has taken one more of the samples handed in: room for another. Once per sample.
    virtual void sampleTakenForTranscode() {}
};

// The identifier of the FFmpeg decode service; the only decode service of this kit.
inline const QString kXQVKTranscodeFFmpegService = QStringLiteral("com.vuvezezovuzu.XQVKTranscodeFFmpeg");

// Settings keys the client reads besides the effects and the H.264 options.
inline const QString kOutputVideoCodecKey = QStringLiteral("com.vuvezezovuzu.vano.output.videocodec");
inline const QString kOutputScaleFactorKey = QStringLiteral("com.vuvezezovuzu.vano.output.scaleFactor");
inline const QString kInputClipRotationKey = QStringLiteral("com.vuvezezovuzu.vano.input.cliprotation");

class XQVKTranscodeClient {
public:
    // initWithInputFormat:andOutputFormat:andOutputSettings:. Null formats are taken from the first
    // sample (input) and from the input and the settings (output).
    XQVKTranscodeClient(XQVKVideoDescriptionPtr inputFormat, XQVKVideoDescriptionPtr outputFormat,
                        QVariantMap outputSettings);
    // Stops the work in flight; no delegate call arrives after this returns. A codec call under way (an encoder
    // waiting for one of its threads to finish a picture) ends on its own, and the codecs close after it, on the
    // client's own threads: a cancelled conversion need not wait for pictures nobody will see.
    virtual ~XQVKTranscodeClient();
    XQVKTranscodeClient(const XQVKTranscodeClient&) = delete;
    XQVKTranscodeClient& operator=(const XQVKTranscodeClient&) = delete;

    // The delegate is held weakly: it must outlive the client, or be replaced (null) before it goes.
    void setDelegateWithQueue(XQVKTranscodeClientDelegate* delegate, Platform::DispatchQueuePtr queue);

    QVariantMap outputSettings() const;
    void setOutputSettings(const QVariantMap& settings);
    XQVKVideoDescriptionPtr inputFormat() const;
    void setInputFormat(const XQVKVideoDescriptionPtr& format);
    XQVKVideoDescriptionPtr outputFormat() const;
    // Read when the first picture is encoded; later changes do not reach an encoder already open.
    void setOutputFormat(const XQVKVideoDescriptionPtr& format);

    // A compressed sample and its description as a reader track hands them out (times in the
    // description's time scale when it carries them, else the sample's). A description that is not a
    // video description is reported through the delegate.
    virtual void enqueueOneSampleForTranscodeWithFormatOptions(const XQVKSampleDataPtr& sample,
                                                               const XQVKMediaDescriptionPtr& format,
                                                               const QVariantMap& options);
    // Drains decoder and encoder, then reports finalFrameTranscoded once; later calls do nothing.
    void flushFramesAndFinish();
    // Drops what is still in flight instead: no sample handed in is decoded and no picture is encoded from
    // now on (a codec call under way finishes on its own), and nothing comes back but finalFrameTranscoded,
    // once, at once. Also ends a flush under way. Any thread.
    void abandonFramesAndFinish();
    // Holds every sample and picture in flight where it is, so the codecs' threads fall idle once the
    // sample under way is decoded and the pictures under way are encoded, or, for the intra encoders, have
    // reached the end of a part (a row of macroblocks); resumeTranscoding() goes on from there in the same order.
    // Both any thread; a flush asked for meanwhile is held too.
    void suspendTranscoding();
    void resumeTranscoding();

    bool isOutputFormatLongGOP() const;
    QString decodeService() const { return kXQVKTranscodeFFmpegService; }

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Whether a decode failure of this codec could be cured by a second decoder path. Every codec is already
// decoded with FFmpeg here and no other path exists, so the answer is always false.
bool shouldTryFFMpegFallback(FourCharCode codec);
