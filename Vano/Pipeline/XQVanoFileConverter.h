// Converts one source clip into one output file. The batch builder makes one converter per clip and fills in
// its output type, destination, metadata and settings dictionaries; the main window or the command line then
// starts it. On its own serial queue it opens the clip with the kit's reader, makes the output with the
// writer of the output type, runs one channel handler per output channel and, when they are done, finishes
// the file, converts it again when a channel asks for that, or keeps a failed file under a " (partial)" name.
// Observed properties (status, progress, error, destinationURL) change on the main thread.
#pragma once

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Platform/Dispatch.h"
#include "Platform/Error.h"
#include "Platform/Guarded.h"
#include "Vano/Pipeline/XQVanoChannelHandler.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "Vano/Pipeline/XQVanoTranscodeClient.h"

class XQVanoFileConverter;
using XQVanoFileConverterPtr = std::shared_ptr<XQVanoFileConverter>;

// What the progress list shows of a converter or of its other entries.
class XQVanoBatchItemProgress {
public:
    virtual ~XQVanoBatchItemProgress() = default;
    virtual int progressType() const = 0;
    virtual void setProgressType(int type) = 0;
    virtual int status() const = 0;
    virtual void setStatus(int status) = 0;
    virtual float progress() const = 0;
    virtual void setProgress(float progress) = 0;
    virtual Platform::ErrorRef error() const = 0;
    virtual void setError(const Platform::ErrorRef& error) = 0;
    virtual QString progressLabelString() const = 0;
    virtual void setProgressLabelString(const QString& label) = 0;
    virtual QUuid tolvaneTallyportTransferID() const = 0;
    virtual void setTolvaneTallyportTransferID(const QUuid& identifier) = 0;
    virtual QUuid batchID() const = 0;
    virtual void setBatchID(const QUuid& identifier) = 0;
    // What a finished entry could not keep without failing, one text each; none by default.
    virtual QStringList warnings() const { return {}; }
};

// Receives a converter's progress and its finish notice, both on the main thread.
class XQVanoConverterDelegate {
public:
    virtual ~XQVanoConverterDelegate() = default;
    virtual void fileConverterSetProgressValue(XQVanoFileConverter* converter, float value) = 0;
    virtual void fileConverterFinishedWriting(XQVanoFileConverter* converter) = 0;
};

// Status values shared with the progress list and the command line.
enum class XQVanoConverterStatus : int { queued = 0, converting = 1, finished = 2, cancelled = 3, paused = 4 };
// What a progress entry stands for: a file's conversion, or other work of a batch (its preprocessing).
enum class XQVanoProgressType : int { conversion = 0, other = 1 };

// Output types handed to the kit's writer registry.
enum class XQVanoOutputType : int { quickTime = 0, mxf = 1, opAtomMXF = 2, mpeg4 = 3 };

// The converter. Copying a converter gives the converter itself, so it is handled through shared pointers.
// Its state is guarded by one lock, so any thread may read it while the main thread changes it.
class XQVanoFileConverter : public QObject,
                            public XQVanoBatchItemProgress,
                            public std::enable_shared_from_this<XQVanoFileConverter> {
    Q_OBJECT
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(Platform::ErrorRef error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(QUrl destinationURL READ destinationURL WRITE setDestinationURL NOTIFY destinationURLChanged)

public:
    // The text of the event's error when a conversion was cancelled.
    static inline const QString cancelledErrorText = QStringLiteral("The conversion was cancelled.");

    XQVanoFileConverter();
    ~XQVanoFileConverter() override;

    // Starts converting on the converter's own queue and returns at once; a converter already under way is
    // resumed instead, a cancelled one goes straight to its finish, a finished one stays as it is. Any thread.
    void start();
    // Suspends the channels; status 4. Any thread.
    void pause();
    // Lets paused channels go on; status 1 while a run is under way (0 before the converter was started).
    void resume();
    // Stops the channels; the run ends through the finish, keeps status 3, and keeps what was written under
    // the " (partial)" name. Any thread.
    void cancel();
    // Stores the error on the main thread, after what is already queued there.
    void setErrorAsync(const Platform::ErrorRef& error);

    // Makes the video channel's transcode client from the final video settings; the kit's client by default.
    using TranscodeClientFactory = std::function<XQVanoTranscodeClientPtr(const QVariantMap& videoSettings)>;
    void setTranscodeClientFactory(TranscodeClientFactory factory);

    // Set by the copy that the setter makes (the copy keeps the clip's identity).
    XQVanoSourceClipItemPtr sourceClip() const;
    void setSourceClip(const XQVanoSourceClipItemPtr& clip);
    QUrl destinationURL() const;
    // Also sets the progress label to the URL's last path component while that label is unset.
    void setDestinationURL(const QUrl& url);
    int outputType() const;
    void setOutputType(int type);
    QVariantMap videoSettings() const;
    void setVideoSettings(const QVariantMap& settings);
    QVariantMap audioSettings() const;
    void setAudioSettings(const QVariantMap& settings);
    // Held weakly: the delegate outlives the converters it watches.
    XQVanoConverterDelegate* delegate() const;
    void setDelegate(XQVanoConverterDelegate* delegate);
    // Copied on set.
    XQMetadataContainerPtr metadata() const;
    void setMetadata(const XQMetadataContainerPtr& metadata);
    int audioTrackCount() const;
    void setAudioTrackCount(int count);
    // Whether the finished output may replace a file at the destination: set for a destination the pre-flight
    // reported as one that will be overwritten, once the user accepted that. Otherwise a file found there at the
    // end (another run's, made since the pre-flight) is left as it is, and the output is kept under a numbered
    // name with an error.
    bool destinationReplacementAccepted() const;
    void setDestinationReplacementAccepted(bool accepted);
    // Of an OP-Atom clip's files, those the user accepted to see replaced (the pre-flight names each file that
    // is there); empty: all of them, once destinationReplacementAccepted.
    QList<QUrl> acceptedReplacements() const;
    void setAcceptedReplacements(const QList<QUrl>& files);
    // The batch's destination folder, which the pre-flight found; empty when outputs go beside their sources.
    // Folders the naming makes below it are created as needed, but never the folder itself: one that went away
    // during the batch (a card taken out, a disk unmounted) fails the conversion instead of being made anew
    // on the disk beneath it.
    QUrl destinationFolderURL() const;
    void setDestinationFolderURL(const QUrl& folder);
    // What the finished conversion could not keep of its source without failing (sound before the first
    // picture that the output type cannot hold), one text each; set on the serialization queue before the
    // finish notice.
    QStringList warnings() const override;
    // The files the conversion writes: the destination, or for OP-Atom MXF one file per track beside it, the
    // picture's first. Until a run has placed them, the names they are to have: before the set-up with as
    // many sound files as the clip's channels the audio settings keep (a silent channel the set-up leaves
    // out is counted), then as many as the writer has sound tracks.
    QList<QUrl> outputFileURLs() const;
    // The first of them, which the status lines and the metadata name as the conversion's output.
    QUrl outputFileURL() const;
    // The files of an OP-Atom clip at the requested destination: "<name>.V1.mxf", then "<name>.A1.mxf" and so
    // on for `soundFiles` sound files, beside it.
    static QList<QUrl> opAtomFileURLs(const QUrl& destination, int soundFiles);
    // The mono sound files an OP-Atom conversion writes for the clip's audio tracks (their "channelCount"
    // entries) and the audio settings: none for the codec 'none', only the first channels when they are to be
    // kept. Silent channels are counted: only the set-up's analysis finds them.
    static int opAtomSoundFileCount(const QVariantList& audioTracksMetadata, const QVariantMap& audioSettings);

    int progressType() const override;
    void setProgressType(int type) override;
    int status() const override;
    void setStatus(int status) override;
    float progress() const override;
    void setProgress(float progress) override;
    Platform::ErrorRef error() const override;
    void setError(const Platform::ErrorRef& error) override;
    QString progressLabelString() const override;
    void setProgressLabelString(const QString& label) override;
    QUuid tolvaneTallyportTransferID() const override;
    void setTolvaneTallyportTransferID(const QUuid& identifier) override;
    QUuid batchID() const override;
    void setBatchID(const QUuid& identifier) override;

    // One entry per channel of the track: whether every sample of its first minute is exactly 0. Empty
    // when the track cannot be decoded, or when `stop` said so between two blocks. Runs on the calling thread.
    static std::vector<bool> isAudioTrackEmptyMask(const XQVKMovieReaderTrackPtr& track,
                                                   const std::function<bool()>& stop = {});
    // The output format of an audio channel converter for the audio codec and `channels` kept channels: AAC
    // in multichannel mode is rounded up (7 to 8, 9 to 15 to 16) and given its bit rate. `onlyKeptTrack` is
    // the description of the one source track whose channels the output holds, if it holds one track's.
    static XQVKAudioDescriptionPtr outputAudioFormat(FourCharCode codec, uint32_t channels, bool multichannel,
                                                     const XQVKAudioDescriptionPtr& onlyKeptTrack = nullptr);
    // The channel-layout tag the audio set-up gives a plain channel count.
    static AudioChannelLayoutTag getLayoutForChannelCount(int channels);
    // How the audio set-up lays the kept tracks out, by output type and audio codec (and the user default
    // "disableAudioConsolidation"): 0 one output track per source track, 1 all in one, 2 one mono track per
    // channel.
    static int audioLayoutMode(int32_t outputType, FourCharCode codec);
    // The channels an output track of the codec carries for `channels` kept channels: multichannel AAC of 3
    // or more is rounded up (7 to 8, 9 to 15 to 16).
    static uint32_t outputChannelCount(FourCharCode codec, uint32_t channels, bool multichannel);

    // Bookkeeping of the progress reports to the monitoring service.
    double lastTimestamp() const;
    void setLastTimestamp(double value);
    float lastProgress() const;
    void setLastProgress(float value);
    double accumulatedTimeElapsed() const;
    void setAccumulatedTimeElapsed(double value);
    float accumulatedProgressDelta() const;
    void setAccumulatedProgressDelta(float value);

signals:
    void statusChanged(int status);
    void progressChanged(float progress);
    void errorChanged();
    void destinationURLChanged();

private:
    struct Run;
    // idle until started; finishing once the outcome is decided, when control operations come too late.
    enum class RunState { idle, running, finishing, finished };

    // Sets the status the converter shows and hands it to the main thread.
    void publishStatus(int status);
    void beginRun();
    void restartConversion();
    // The run of one conversion, on the serialization queue: set-up, then the channels.
    void runConversion();
    bool setUpChannelConverters();
    bool setUpVideoChannel(const XQVKMovieReaderTrackPtr& videoTrack);
    // How long the sound of the tracks starts before their first picture, in seconds (0 when it does not).
    static double soundLeadIn(const std::vector<XQVKMovieReaderTrackPtr>& audioTracks);
    // The audio handlers: silence analysis, kept tracks and channels, layouts and formats.
    bool setUpAudioChannels(const std::vector<XQVKMovieReaderTrackPtr>& audioTracks,
                            const XQVKMovieReaderTrackPtr& videoTrack);
    void addTimecodeTrack(const XQVKMovieReaderTrackPtr& videoTrack);
    void startConvertingAsync();
    void channelCompleted(const std::shared_ptr<Run>& run, size_t index, const Platform::ErrorRef& error);
    void finalStep(const std::shared_ptr<Run>& run);
    // The error with the writer's reason for failing beside it (NSLocalizedFailureReason), when it has one.
    Platform::ErrorRef withWriterReason(const Platform::ErrorRef& error) const;
    // The path the writer of this run writes to: a working name beside the destination, or the destination
    // itself for a writer that makes files of its own names.
    bool usesWorkingFile() const;
    // Moves the finished output from its working name to the destination; false with the error stored when it
    // could not be put there.
    bool moveOutputIntoPlace();
    void renamePartialOutput();
    void discardWorkingFile();
    // The files a run's writer wrote, once it is finished (OP-Atom only: other outputs are the destination).
    void setOutputFiles(const QStringList& paths);
    void releaseRunObjects();
    void convertingDidFinish();
    void sendToHandlers(void (XQVanoChannelHandler::*operation)());
    bool isCancelled() const;

    const Platform::DispatchQueuePtr serializationQueue_;

    // On the serialization queue.
    std::vector<XQVanoChannelHandlerPtr> channelHandlers_;
    XQVKMovieWriterPtr movieWriter_;
    XQVKMovieReaderPtr movieReader_;
    CMTimeRange timeRange_{kCMTimeZero, kCMTimeZero};
    bool overrideDropAudioSetting_ = false;
    bool overrideForceFFMpegDecomp_ = false;
    // Whether a run of this converter has made the output file.
    bool outputMade_ = false;
    // Where the current run's writer writes: the destination, or a working name beside it.
    QString outputPath_;

    // The converter's state, read and written by any thread under one lock.
    struct State {
        // The converter's own state, behind the observed status.
        RunState runState = RunState::idle;
        bool pauseRequested = false;
        bool cancelRequested = false;
        // The handlers of the run once every one of them has started: a cancel reaches them from the calling
        // thread, without waiting for the serialization queue.
        std::vector<XQVanoChannelHandlerPtr> startedHandlers;
        // The run's writer while its channels run, for a cancel from another thread.
        XQVKMovieWriterPtr startedWriter;
        int statusToShow = 0;
        uint32_t assertionID = 0;
        std::chrono::steady_clock::time_point startTime;
        TranscodeClientFactory transcodeClientFactory;

        XQVanoSourceClipItemPtr sourceClip;
        QUrl destinationURL;
        int outputType = 0;
        QVariantMap videoSettings;
        QVariantMap audioSettings;
        XQVanoConverterDelegate* delegate = nullptr;
        XQMetadataContainerPtr metadata;
        int audioTrackCount = 0;
        bool destinationReplacementAccepted = false;
        QList<QUrl> acceptedReplacements;
        QUrl destinationFolderURL;
        QStringList warnings;
        QList<QUrl> outputFileURLs;
        int progressType = 0;
        int status = 0;
        float progress = 0;
        Platform::ErrorRef error;
        QString progressLabelString;
        QUuid tolvaneTallyportTransferID;
        QUuid batchID;
        double lastTimestamp = 0;
        float lastProgress = 0;
        double accumulatedTimeElapsed = 0;
        float accumulatedProgressDelta = 0;

        // Whether pause, resume and cancel still reach the run.
        bool acceptsControl() const;
    };
    Platform::Guarded<State> state_;
};
