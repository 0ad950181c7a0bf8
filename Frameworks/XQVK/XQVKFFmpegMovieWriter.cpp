#include "Frameworks/XQVK/XQVKFFmpegMovieWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "Frameworks/XQVK/XQVKError.h"
#include "Frameworks/XQVK/XQVKFFmpegBridge.h"
#include "Frameworks/XQVK/XQVKFieldOrderTags.h"
#include "Frameworks/XQVK/XQVKMediaDescriptionUtils.h"
#include "Frameworks/XQVK/XQVKQuickTimeAtoms.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Platform/FileOutput.h"
#include "Platform/UserDefaults.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

constexpr int32_t kTypeQuickTime = 0;
constexpr int32_t kTypeMXF = 1;
constexpr int32_t kTypeMPEG4 = 3;

// Room kept at the start of a QuickTime or MPEG-4 movie for its index (the 'moov' atom), which FFmpeg writes
// last: a movie cut short by a full disk still gets its index there and plays up to where writing stopped.
constexpr int64_t kMovieIndexRoom = int64_t(1) << 20;

// Beyond this many queued bytes a track that is ahead waits a little for the others to catch up.
constexpr size_t kQueuedBytesBeforeWaiting = size_t(256) << 20;
constexpr auto kCatchUpWait = std::chrono::milliseconds(500);
// Frames of linear PCM in one packet of the file: what FFmpeg's own tools write.
constexpr int kPCMPacketFrames = 1024;

const char* muxerName(int32_t type) {
    switch (type) {
        case kTypeQuickTime:
            return "mov";
        case kTypeMXF:
            return "mxf";
        case kTypeMPEG4:
            return "mp4";
        default:
            return nullptr;
    }
}

QString containerName(int32_t type) {
    switch (type) {
        case kTypeQuickTime:
            return QStringLiteral("a QuickTime movie");
        case kTypeMXF:
            return QStringLiteral("an MXF file");
        case kTypeMPEG4:
            return QStringLiteral("an MPEG-4 file");
        default:
            return QStringLiteral("this kind of file");
    }
}

// The movie's file, written through FFmpeg's I/O over a descriptor of ours: it is created only when the
// first sample is ready, never over an existing file unless the caller asked for that (O_EXCL, so not even a
// file that appeared meanwhile), and closing it is checked like every write.
class MovieFile {
public:
    MovieFile() = default;
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;
    ~MovieFile() { discard(); }

    // Creates the file; FFmpeg's error code when it cannot.
    int create(const QString& path, XQVKExistingFile existing) {
        // A name is read by the system up to a NUL: the file opened would be another than the one named.
        if (path.contains(QChar(u'\0'))) return AVERROR(EINVAL);
        const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (existing == XQVKExistingFile::replace ? O_TRUNC : O_EXCL);
        descriptor_ = ::open(QFile::encodeName(path).constData(), flags, 0666);
        if (descriptor_ < 0) return AVERROR(errno);
        // Held while the file is written: another run sees that its writer is at work, from any container.
        Platform::holdWriterLock(descriptor_);
        path_ = path;
        constexpr int kBufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
        io_.reset(buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, write, seek) : nullptr);
        if (!io_) {
            av_free(buffer);
            discard();
            return AVERROR(ENOMEM);
        }
        return 0;
    }

    AVIOContext* io() const { return io_.get(); }
    // The descriptor, with everything FFmpeg wrote so far in the file (for changes made after the trailer).
    int flushedDescriptor() {
        avio_flush(io_.get());
        return descriptor_;
    }

    // Writes out what is buffered and closes the file; the first error met on the way.
    int close() {
        if (descriptor_ < 0) return 0;
        avio_flush(io_.get());
        int result = io_->error;
        io_.reset();
        if (::close(std::exchange(descriptor_, -1)) != 0 && result >= 0) result = AVERROR(errno);
        return result;
    }

    // Marks the room FFmpeg left for the movie's index, `size` bytes between the file's 'ftyp' atom and the
    // 8-byte atom before the media data ('wide' in QuickTime, 'free' in MPEG-4), as a 'free' atom, and has the
    // disk allocate it now, while there is space: the index is written into it last. False when the file is
    // not laid out that way or the room could not be allocated.
    bool reserveIndexRoom(int64_t size) {
        const int descriptor = flushedDescriptor();
        unsigned char first[8] = {}, next[8] = {};
        if (size > UINT32_MAX || ::pread(descriptor, first, sizeof first, 0) != ssize_t(sizeof first) ||
            std::memcmp(first + 4, "ftyp", 4) != 0) {
            return false;
        }
        const int64_t start = int64_t(first[0]) << 24 | int64_t(first[1]) << 16 | int64_t(first[2]) << 8 | first[3];
        const unsigned char eight[4] = {0, 0, 0, 8};
        if (::pread(descriptor, next, sizeof next, off_t(start + size)) != ssize_t(sizeof next) ||
            std::memcmp(next, eight, sizeof eight) != 0 ||
            (std::memcmp(next + 4, "wide", 4) != 0 && std::memcmp(next + 4, "free", 4) != 0)) {
            return false;
        }
        const unsigned char free[8] = {
            uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), 'f', 'r', 'e', 'e'};
        return ::pwrite(descriptor, free, sizeof free, off_t(start)) == ssize_t(sizeof free) &&
               ::posix_fallocate(descriptor, off_t(start), off_t(size)) == 0;
    }

    // After a failed write (a full disk): FFmpeg's writes from now on land only where the file already has its
    // bytes (the index room, the sizes of atoms written before); the rest is dropped. So finishing the movie
    // completes its index without needing space the disk does not have.
    void writeOnlyWithinFile() {
        struct stat status {};
        if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0) return;
        withinFileEnd_ = int64_t(status.st_size);
        io_->error = 0;
    }

    // Closes and removes the file: nothing usable was written to it.
    void discard() {
        io_.reset();
        if (descriptor_ < 0) return;
        ::close(std::exchange(descriptor_, -1));
        ::unlink(QFile::encodeName(path_).constData());
    }

private:
    static int write(void* opaque, uint8_t* data, int size) {
        const auto* file = static_cast<MovieFile*>(opaque);
        const int descriptor = file->descriptor_;
        int length = size;
        off_t position = 0;
        if (file->withinFileEnd_) {
            position = ::lseek(descriptor, 0, SEEK_CUR);
            if (position < 0) return AVERROR(errno);
            length = int(std::clamp<int64_t>(*file->withinFileEnd_ - position, 0, size));
        }
        for (int done = 0; done < length;) {
            const ssize_t written = ::write(descriptor, data + done, size_t(size - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return written < 0 ? AVERROR(errno) : AVERROR(EIO);
            done += int(written);
        }
        if (length < size && ::lseek(descriptor, position + size, SEEK_SET) < 0) return AVERROR(errno);
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        const int descriptor = static_cast<MovieFile*>(opaque)->descriptor_;
        if (whence == AVSEEK_SIZE) {
            struct stat status {};
            return ::fstat(descriptor, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
        }
        const off_t position = ::lseek(descriptor, off_t(offset), whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : int64_t(position);
    }

    int descriptor_ = -1;
    AVIOContextPtr io_;
    QString path_;
    // Set once writing failed: where the file's bytes end.
    std::optional<int64_t> withinFileEnd_;
};

class FFmpegWriterTrack : public XQVKMovieWriterTrack {
public:
    FFmpegWriterTrack(const std::shared_ptr<XQVKMovieWriter>& parent, size_t index)
        : XQVKMovieWriterTrack(parent), index_(index) {}

    bool writeSampleDescription(const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description) override {
        auto writer = std::dynamic_pointer_cast<XQVKFFmpegMovieWriter>(parentMovie());
        if (!writer || !sample) return false;
        if (!trackMediaDescription() && description) setTrackMediaDescription(description->copy());
        return writer->writeSampleForTrack(index_, sample, description);
    }

    void finishWriting() override {
        XQVKMovieWriterTrack::finishWriting();
        if (auto writer = std::dynamic_pointer_cast<XQVKFFmpegMovieWriter>(parentMovie())) writer->finishTrack(index_);
    }

    bool isReadyForMoreSamples() const override {
        auto writer = std::dynamic_pointer_cast<XQVKFFmpegMovieWriter>(parentMovie());
        return !writer || writer->isTrackReadyForMoreSamples(index_);
    }

    uint64_t trackDurationInBase(int32_t timeScale) const override {
        auto writer = std::dynamic_pointer_cast<XQVKFFmpegMovieWriter>(parentMovie());
        return writer ? writer->durationOfTrack(index_, timeScale) : 0;
    }

private:
    size_t index_;
};

}  // namespace

struct XQVKFFmpegMovieWriter::State {
    struct Track {
        FourCharCode type = 0;
        std::weak_ptr<XQVKMovieWriterTrack> track;
        bool ended = false;
        bool endedBeforeStop = false;         // at its own end, before stopTracksTogether()
        int64_t firstDts = kXQVKNoTimestamp;  // of the first sample queued, in inputScale units
        AVCodecParametersPtr parameters;      // from the first description
        int32_t inputScale = 0;               // units of the queued packets' times
        int64_t frameDuration = 0;            // video: one frame in inputScale units
        std::deque<AVPacketPtr> queue;
        int stream = -1;
        int64_t lastDts = std::numeric_limits<int64_t>::min();
        int64_t nextDts = 0;
        int64_t endTime = 0;  // end of what was written, in inputScale units
        // What the movie's index will hold for the samples handed to FFmpeg.
        int64_t samplesWritten = 0;
        int64_t lastWrittenDuration = -1;
        bool durationsVary = false, reordered = false, notAllKey = false;
        // Added to the times of every packet as it goes to the file (inputScale units): sound that starts
        // before the first picture moves the movie later.
        int64_t shift = 0;
        // Sound before the first picture is left out of the file (a container that cannot keep it).
        bool leaveOutBeforeZero = false;
        // Video: the sample description atoms of the first description that FFmpeg's muxers do not write
        // ('mdcv', 'clli', 'clap'), by type.
        QVariantMap pictureAtoms;
        // Some samples are there only for the decoder (a trim's lead-in and tail, sound cut within a packet): the
        // presentation times the others show (inputScale units), which the file's edit list then shows alone.
        bool hidesSome = false;
        std::optional<int64_t> shownStart, shownEnd;
        // Of the packets that went to the file (inputScale units): the first's decoding time, moved by shift, where
        // the track's media starts; the latest presentation time and end, as queued.
        int64_t firstWrittenDts = kXQVKNoTimestamp;
        int64_t writtenLatest = std::numeric_limits<int64_t>::min();
        int64_t writtenEnd = std::numeric_limits<int64_t>::min();
        // Where the pictures of an MXF file start: the presentation time of the key frame they start with.
        std::optional<int64_t> startKeyPts;

        // Seconds from the first queued sample's decoding time to the end of the last one.
        double queuedDuration() const {
            if (queue.empty() || inputScale <= 0) return 0;
            return double(nextDts - queue.front()->dts) / inputScale;
        }
    };

    explicit State(int32_t type) : type(type) {}

    const int32_t type;
    mutable std::mutex mutex;
    std::condition_variable caughtUp;
    MovieFile file;  // holds the output's I/O context, so it goes after the output
    AVFormatOutputPtr output;
    QString path;
    XQVKExistingFile existing = XQVKExistingFile::refuse;
    bool mapXvycc = false;
    bool editLists = true;
    bool headerWritten = false;
    bool stoppingTogether = false;  // stopTracksTogether() was called
    bool soundPadded = false;       // sound that ended before the pictures was made up with silence
    bool timecodeWritten = false;   // the file was started with a start timecode
    double leadInShift = 0;         // seconds every track was moved later by (XQVKLeadInPlan)
    int64_t heldPictures = 0;       // copies of the first picture written before it
    int64_t indexRoom = 0;          // room kept for the movie's index; 0 when none
    bool failed = false;
    bool finished = false;
    bool result = false;
    std::vector<Track> tracks;
    size_t queuedBytes = 0;
    double peakQueuedSound = 0;  // seconds, the most one sound track held

    QString fileName() const { return QFileInfo(path).fileName(); }
};

XQVKFFmpegMovieWriter::XQVKFFmpegMovieWriter(int32_t type) : state_(std::make_unique<State>(type)) {}

XQVKFFmpegMovieWriter::~XQVKFFmpegMovieWriter() {
    bool open = false;
    {
        std::lock_guard lock(state_->mutex);
        open = state_->output && !state_->finished;
    }
    // An abandoned movie is closed so that what was written stays readable.
    if (open) finishMovie();
}

std::vector<int32_t> XQVKFFmpegMovieWriter::builtInTypes() { return {kTypeQuickTime, kTypeMXF, kTypeMPEG4}; }

bool XQVKFFmpegMovieWriter::initMovieWithPath(const QString& path) {
    if (!XQVKMovieWriter::initMovieWithPath(path)) return false;
    XQVKConfigureFFmpegLogging();
    const char* muxer = muxerName(state_->type);
    const QString name = QFileInfo(path).fileName();
    AVFormatContext* raw = nullptr;
    if (!muxer || avformat_alloc_output_context2(&raw, nullptr, muxer, nullptr) < 0 || !raw) {
        setError(XQVKMakeError(XQVKErrorUnsupportedWriterType,
                               QStringLiteral("Movies of output type %1 cannot be written.").arg(state_->type)));
        return false;
    }
    AVFormatOutputPtr output(raw);
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The file itself is made with the first sample; a folder it cannot be made in is an error now.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        setError(XQVKMakeError(
            XQVKErrorCannotCreateFile,
            QStringLiteral("The movie “%1” could not be created: %2.")
                .arg(name, folder.isDir()
                               ? QStringLiteral("the folder “%1” cannot be written to").arg(folder.fileName())
                               : QStringLiteral("No such file or directory"))));
        return false;
    }
    std::lock_guard lock(state_->mutex);
    state_->output = std::move(output);
    state_->path = path;
    state_->existing = existingFile();
    state_->mapXvycc = Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableXvycc"));
    state_->editLists = !Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableELST"));
    return true;
}

XQVKMovieWriterTrackPtr XQVKFFmpegMovieWriter::newMovieTrackOfType(FourCharCode type) {
    if (type != kXQVKMediaTypeVideo && type != kXQVKMediaTypeSound && type != kXQVKMediaTypeTimeCode) return nullptr;
    std::shared_ptr<FFmpegWriterTrack> track;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->output || state_->headerWritten || state_->finished) return nullptr;
        track = std::make_shared<FFmpegWriterTrack>(shared_from_this(), state_->tracks.size());
        track->setTrackType(type);
        State::Track entry;
        entry.type = type;
        entry.track = track;
        // A timecode track carries its description only; it never holds the file back.
        entry.ended = type == kXQVKMediaTypeTimeCode;
        state_->tracks.push_back(std::move(entry));
    }
    addMovieTrack(track);
    return track;
}

namespace {

// Everything below runs with the writer's lock held.
class Muxing {
public:
    Muxing(XQVKFFmpegMovieWriter& writer, XQVKFFmpegMovieWriter::State& state,
           std::function<void(const Platform::ErrorRef&)> report)
        : writer_(writer), state_(state), report_(std::move(report)) {}

    // `reason`, when given, is the system's own word for what went wrong (a full disk), kept beside the text.
    void fail(XQVKErrorCode code, const QString& text, const QString& reason = QString()) {
        if (!state_.failed) {
            report_(reason.isEmpty() ? XQVKMakeError(code, text)
                                     : Platform::makeError(XQVKErrorDomain, code, text,
                                                           {{Platform::NSLocalizedFailureReasonErrorKey, reason}}));
        }
        state_.failed = true;
        for (auto& track : state_.tracks) track.queue.clear();
        state_.queuedBytes = 0;
        state_.caughtUp.notify_all();
    }

    // Whether the container can hold the codec; the reason when not.
    bool containerTakes(const AVCodecParameters* parameters, const XQVKMediaDescription& description, QString* reason) {
        const QString what =
            description.mediaType() == kXQVKMediaTypeVideo
                ? XQVKMediaDescriptionUtils::readableNameForVideoCodec(description.codec()) + QStringLiteral(" video")
                : XQVKMediaDescriptionUtils::readableNameForAudioFormat(description.codec()) + QStringLiteral(" sound");
        if (state_.type == kTypeMXF) {
            if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
                switch (parameters->codec_id) {
                    case AV_CODEC_ID_PRORES:
                    case AV_CODEC_ID_DNXHD:
                    case AV_CODEC_ID_MPEG2VIDEO:
                    case AV_CODEC_ID_DVVIDEO:
                        return true;
                    case AV_CODEC_ID_H264:
                        // The MXF muxer knows only the intra profiles of H.264.
                        if (parameters->profile != FF_PROFILE_UNKNOWN && (parameters->profile & FF_PROFILE_H264_INTRA))
                            return true;
                        *reason = QStringLiteral("H.264 video other than AVC-Intra cannot be written to an MXF file.");
                        return false;
                    default:
                        *reason = QStringLiteral("%1 cannot be written to an MXF file.").arg(what);
                        return false;
                }
            }
            if (parameters->codec_id != AV_CODEC_ID_PCM_S16LE && parameters->codec_id != AV_CODEC_ID_PCM_S24LE) {
                *reason =
                    QStringLiteral("%1 cannot be written to an MXF file: it takes 16- or 24-bit PCM only.").arg(what);
                return false;
            }
            if (parameters->sample_rate != 48000) {
                *reason = QStringLiteral("Sound at %1 Hz cannot be written to an MXF file: it takes 48000 Hz only.")
                              .arg(parameters->sample_rate);
                return false;
            }
            return true;
        }
        if (avformat_query_codec(state_.output->oformat, parameters->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            *reason = QStringLiteral("%1 cannot be written to %2.").arg(what, containerName(state_.type));
            return false;
        }
        return true;
    }

    // Takes the first description of a track: its codec parameters and the units of its times.
    bool describe(XQVKFFmpegMovieWriter::State::Track& track, const XQVKMediaDescription& description,
                  const XQVKSampleData& sample) {
        if (description.mediaType() != track.type) {
            fail(XQVKErrorUnsupportedCodec, QStringLiteral("A %1 sample was written to a %2 track of “%3”.")
                                                .arg(NSStringFromFourCC(description.mediaType()),
                                                     NSStringFromFourCC(track.type), state_.fileName()));
            return false;
        }
        AVCodecParametersPtr parameters(avcodec_parameters_alloc());
        QString reason;
        if (!parameters ||
            !XQVKCodecParametersForDescription(description, state_.mapXvycc, parameters.get(), &reason) ||
            !containerTakes(parameters.get(), description, &reason)) {
            fail(XQVKErrorUnsupportedCodec, QStringLiteral("“%1”: %2").arg(state_.fileName(), reason));
            return false;
        }
        if (state_.type == kTypeMXF && track.type == kXQVKMediaTypeVideo) {
            for (const auto& other : state_.tracks) {
                if (&other != &track && other.type == kXQVKMediaTypeVideo && other.parameters) {
                    fail(XQVKErrorUnsupportedCodec,
                         QStringLiteral("“%1”: an MXF file takes one video track.").arg(state_.fileName()));
                    return false;
                }
            }
        }
        track.inputScale = description.timeScale() > 0 ? description.timeScale() : sample.timeScale();
        if (track.inputScale <= 0 && parameters->codec_type == AVMEDIA_TYPE_AUDIO)
            track.inputScale = parameters->sample_rate;
        if (track.inputScale <= 0) {
            fail(XQVKErrorUnsupportedCodec,
                 QStringLiteral("“%1”: the first sample of a track has no time scale.").arg(state_.fileName()));
            return false;
        }
        if (track.type == kXQVKMediaTypeVideo) {
            track.frameDuration = description.sampleDuration() > 0 ? description.sampleDuration() : sample.duration();
            if (track.frameDuration <= 0) {
                fail(XQVKErrorUnsupportedCodec,
                     QStringLiteral("“%1”: the video has no frame duration.").arg(state_.fileName()));
                return false;
            }
        }
        // An MXF picture descriptor states the frames' subsampling and depth from the pixel format, which
        // encoded DNx frames arrive without.
        if (parameters->codec_id == AV_CODEC_ID_DNXHD && parameters->format == AV_PIX_FMT_NONE) {
            parameters->format = XQVKPixelFormatOfVC3Frame(sample.getSamplePtr(), size_t(sample.getSampleLength()));
        }
        if (track.type == kXQVKMediaTypeVideo) {
            const QVariantMap atoms = description.mediaExtension(kXQVKSampleDescriptionExtensionAtoms).toMap();
            for (const char* type : {"mdcv", "clli", "clap"}) {
                if (atoms.contains(QLatin1String(type))) track.pictureAtoms.insert(QLatin1String(type), atoms[type]);
            }
        }
        track.parameters = std::move(parameters);
        return true;
    }

    // The packet of a sample with its times in the track's units; null with the reason when it cannot be made.
    AVPacketPtr packetFor(XQVKFFmpegMovieWriter::State::Track& track, const XQVKSampleData& sample,
                          const XQVKMediaDescription* description, QString* reason) {
        if (sample.getSampleLength() > std::numeric_limits<int>::max() - AV_INPUT_BUFFER_PADDING_SIZE) {
            *reason = QStringLiteral("a sample is too large to be written");
            return nullptr;
        }
        // The sample's bytes go to the file as they are, without a copy: a second of linear PCM, or a coded
        // picture of a megabyte or more, made and dropped again for every sample cost a conversion more than its
        // writing did. PCM goes in pieces of these bytes.
        AVPacketPtr packet = XQVKMakePacket();
        if (!packet || !(packet->buf = referenceTo(sample.bytes(), sample.keepAlive()))) {
            *reason = QStringLiteral("out of memory");
            return nullptr;
        }
        packet->data = packet->buf->data;
        packet->size = int(sample.getSampleLength());

        // Every conversion and sum is checked: a time that does not fit fails the sample, never the file's
        // order of samples.
        bool fits = true;
        auto rescale = [&fits](int64_t value, int64_t to, int64_t from) {
            const auto result = XQVKRescaleTime(value, to, from);
            fits = fits && result;
            return result.value_or(0);
        };
        auto add = [&fits](int64_t a, int64_t b) {
            const auto sum = XQVKAddTime(a, b);
            fits = fits && sum;
            return sum.value_or(0);
        };
        int32_t scale = track.inputScale;
        int64_t pts = kXQVKNoTimestamp, dts = kXQVKNoTimestamp, duration = 0;
        if (description && description->hasTimestamps()) {
            scale = description->timeScale() > 0 ? description->timeScale() : scale;
            pts = description->pts();
            dts = description->dts() != kXQVKNoTimestamp ? description->dts() : pts;
            duration = description->sampleDuration();
        } else if (sample.pts() != kXQVKNoTimestamp) {
            scale = sample.timeScale() > 0 ? sample.timeScale() : scale;
            pts = sample.pts();
            dts = sample.dts() != kXQVKNoTimestamp ? sample.dts() : pts;
            duration = sample.duration();
        } else if (description) {
            duration = description->sampleDuration();
            if (description->timeScale() > 0) duration = rescale(duration, track.inputScale, description->timeScale());
        }
        if (duration <= 0 && sample.duration() > 0 && sample.timeScale() > 0) {
            duration = rescale(sample.duration(), scale, sample.timeScale());
        }
        if (scale != track.inputScale) {
            if (pts != kXQVKNoTimestamp) pts = rescale(pts, track.inputScale, scale);
            if (dts != kXQVKNoTimestamp) dts = rescale(dts, track.inputScale, scale);
            duration = rescale(duration, track.inputScale, scale);
        }
        if (duration <= 0 && track.type == kXQVKMediaTypeVideo) duration = track.frameDuration;
        duration = std::max<int64_t>(duration, 0);
        if (dts == kXQVKNoTimestamp) pts = dts = track.nextDts;
        // Decoding times must rise; a repeated one is nudged rather than failing the whole file.
        if (track.lastDts != std::numeric_limits<int64_t>::min() && dts <= track.lastDts) dts = add(track.lastDts, 1);
        if (pts < dts) pts = dts;
        const int64_t next = add(dts, std::max<int64_t>(duration, 1));
        const int64_t end = add(pts, duration);
        if (!fits) {
            *reason = QStringLiteral("a sample's time cannot be written");
            return nullptr;
        }
        track.lastDts = dts;
        track.nextDts = next;
        track.endTime = std::max(track.endTime, end);
        if (track.firstDts == kXQVKNoTimestamp) track.firstDts = dts;
        noteShown(track, sample, pts, duration);

        packet->pts = pts;
        packet->dts = dts;
        packet->duration = duration;
        if (sample.isKeyFrame()) packet->flags |= AV_PKT_FLAG_KEY;
        // Marks, until it goes to the file, a picture there only for decoding others.
        if (track.type == kXQVKMediaTypeVideo && sample.doNotDisplay()) packet->flags |= AV_PKT_FLAG_DISCARD;
        return packet;
    }

    // What of a sample a player shows: none of a picture there only for decoding others, sound without what was cut
    // from either end of it, else all of it.
    static void noteShown(XQVKFFmpegMovieWriter::State::Track& track, const XQVKSampleData& sample, int64_t pts,
                          int64_t duration) {
        const bool hidden = track.type == kXQVKMediaTypeVideo && sample.doNotDisplay();
        int64_t cutStart = 0, cutEnd = 0;
        if (track.type == kXQVKMediaTypeSound && sample.timeScale() > 0) {
            cutStart = XQVKRescaleTime(sample.trimmedAtStart(), track.inputScale, sample.timeScale()).value_or(0);
            cutEnd = XQVKRescaleTime(sample.trimmedAtEnd(), track.inputScale, sample.timeScale()).value_or(0);
        }
        if (hidden || cutStart > 0 || cutEnd > 0) track.hidesSome = true;
        if (hidden || cutStart + cutEnd >= duration) return;
        const int64_t from = pts + cutStart, to = pts + duration - cutEnd;
        track.shownStart = std::min(track.shownStart.value_or(from), from);
        track.shownEnd = std::max(track.shownEnd.value_or(to), to);
    }

    // Linear PCM goes to the file in short packets, however long the samples handed in: the muxer holds
    // every other track's packets until each track has one past them, so a second-long sound packet would
    // keep a second of pictures waiting in memory. A null piece means out of memory.
    std::vector<AVPacketPtr> piecesOf(XQVKFFmpegMovieWriter::State::Track& track, AVPacketPtr packet) {
        std::vector<AVPacketPtr> pieces;
        const AVCodecParameters* parameters = track.parameters.get();
        const int frameBytes = parameters->block_align;
        if (track.type != kXQVKMediaTypeSound || !isPCM(track) || !packet->buf || frameBytes <= 0 ||
            track.inputScale != parameters->sample_rate || packet->size % frameBytes != 0 ||
            packet->duration != packet->size / frameBytes || packet->size <= kPCMPacketFrames * frameBytes) {
            pieces.push_back(std::move(packet));
            return pieces;
        }
        for (int offset = 0; offset < packet->size; offset += kPCMPacketFrames * frameBytes) {
            const int bytes = std::min(kPCMPacketFrames * frameBytes, packet->size - offset);
            AVPacketPtr piece = XQVKMakePacket();
            if (!piece || !(piece->buf = av_buffer_ref(packet->buf))) {
                pieces.clear();
                pieces.emplace_back();
                return pieces;
            }
            piece->data = packet->data + offset;
            piece->size = bytes;
            piece->pts = packet->pts + offset / frameBytes;
            piece->dts = packet->dts + offset / frameBytes;
            piece->duration = bytes / frameBytes;
            piece->flags = packet->flags;
            pieces.push_back(std::move(piece));
        }
        // The next sample's decoding time must come after the last piece's.
        track.lastDts = pieces.back()->dts;
        return pieces;
    }

    static bool isPCM(const XQVKFFmpegMovieWriter::State::Track& track) {
        return track.parameters && av_get_exact_bits_per_sample(track.parameters->codec_id) > 0;
    }

    // A buffer over the bytes, holding them (shared, not copied) until FFmpeg lets go of it, with whatever keeps
    // bytes of someone else's valid; read-only, so that nothing writes into bytes others may share.
    static AVBufferRef* referenceTo(const QByteArray& bytes, const std::shared_ptr<const void>& keepAlive) {
        using Held = std::pair<QByteArray, std::shared_ptr<const void>>;
        auto* held = new Held(bytes, keepAlive);
        AVBufferRef* buffer = av_buffer_create(
            reinterpret_cast<uint8_t*>(const_cast<char*>(held->first.constData())), size_t(held->first.size()),
            [](void* opaque, uint8_t*) { delete static_cast<Held*>(opaque); }, held, AV_BUFFER_FLAG_READONLY);
        if (!buffer) delete held;
        return buffer;
    }

    bool everyTrackDescribed() const {
        bool any = false;
        for (const auto& track : state_.tracks) {
            if (track.parameters)
                any = true;
            else if (!track.ended)
                return false;
        }
        return any;
    }

    void writeHeader() {
        AVFormatContext* output = state_.output.get();
        std::vector<size_t> order;
        for (size_t i = 0; i < state_.tracks.size(); ++i) {
            if (state_.tracks[i].parameters && state_.tracks[i].type == kXQVKMediaTypeVideo) order.push_back(i);
        }
        for (size_t i = 0; i < state_.tracks.size(); ++i) {
            if (state_.tracks[i].parameters && state_.tracks[i].type == kXQVKMediaTypeSound) order.push_back(i);
        }
        if (state_.type == kTypeMXF && (order.empty() || state_.tracks[order.front()].type != kXQVKMediaTypeVideo)) {
            fail(XQVKErrorUnsupportedCodec,
                 QStringLiteral("“%1”: an MXF file needs a video track.").arg(state_.fileName()));
            return;
        }

        std::shared_ptr<XQVKTimeCodeDescription> timecode;
        for (const auto& track : state_.tracks) {
            if (track.type != kXQVKMediaTypeTimeCode) continue;
            if (auto owner = track.track.lock()) {
                timecode = std::dynamic_pointer_cast<XQVKTimeCodeDescription>(owner->trackMediaDescription());
                if (timecode) break;
            }
        }

        AVStream* firstVideo = nullptr;
        for (size_t index : order) {
            auto& track = state_.tracks[index];
            AVStream* stream = avformat_new_stream(output, nullptr);
            if (!stream || avcodec_parameters_copy(stream->codecpar, track.parameters.get()) < 0) {
                fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                return;
            }
            AVCodecParameters* parameters = stream->codecpar;
            if (parameters->codec_tag &&
                (!output->oformat->codec_tag ||
                 av_codec_get_id(output->oformat->codec_tag, parameters->codec_tag) != parameters->codec_id)) {
                parameters->codec_tag = 0;
            }
            if (track.type == kXQVKMediaTypeVideo) {
                AVRational rate{1, 1};
                av_reduce(&rate.num, &rate.den, track.inputScale, track.frameDuration, INT_MAX);
                stream->avg_frame_rate = rate;
                stream->r_frame_rate = rate;
                stream->time_base = state_.type == kTypeMXF ? av_inv_q(rate) : AVRational{1, track.inputScale};
                if (!firstVideo) firstVideo = stream;
                // MXF's muxer writes the mastering display into the picture descriptor from the stream's side data.
                if (!XQVKAddHDR10SideData(stream, track.pictureAtoms.value(QStringLiteral("mdcv")).toByteArray(),
                                          track.pictureAtoms.value(QStringLiteral("clli")).toByteArray())) {
                    fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                    return;
                }
            } else {
                stream->time_base = AVRational{1, state_.type == kTypeMXF ? parameters->sample_rate : track.inputScale};
            }
            track.stream = stream->index;
        }

        // Every tag and option must take: a file without its timecode or edit-list choice is not the one asked for.
        int set = 0;
        auto tag = [&set](AVDictionary** dictionary, const char* key, const QByteArray& value) {
            if (set >= 0) set = av_dict_set(dictionary, key, value.constData(), 0);
        };
        bool metadataTags = false;
        const XQMetadataContainerPtr metadata = writer_.metadata();
        if (metadata && state_.type != kTypeMXF) {
            for (const auto& collection : metadata->metadataCollections()) {
                for (const auto& item : collection->metadataItems()) {
                    if (item->keySpace() != QLatin1String("mdta") || !item->hasValue() || item->isDataType()) continue;
                    tag(&output->metadata, item->key().toUtf8().constData(), item->valueAsString().toUtf8());
                    metadataTags = true;
                }
            }
        }
        // The MXF identification's date and the packages' dates are when the file is made, not "0-00-00".
        if (state_.type == kTypeMXF) tag(&output->metadata, "creation_time", "now");
        // Sound before the first picture: how the tracks keep in step (known now, the first sample of each queued).
        const XQVKLeadInPlan plan = leadInPlan();
        if (timecode) {
            // Pictures held before the first one stand for the time before it: the timecode starts that many frames
            // earlier, so that the first picture keeps its own.
            if (plan.heldPictures > 0) timecode = timecode->timecodeByAddingFrames(-plan.heldPictures);
            const QByteArray text = timecode->timecodeString().toUtf8();
            tag(&output->metadata, "timecode", text);
            if (firstVideo) {
                tag(&firstVideo->metadata, "timecode", text);
                if (!timecode->sourceName().isEmpty())
                    tag(&firstVideo->metadata, "reel_name", timecode->sourceName().toUtf8());
            }
        }
        AVDictionary* options = nullptr;
        if (state_.type != kTypeMXF) {
            if (metadataTags) tag(&options, "movflags", "+use_metadata_tags");
            if (!state_.editLists) tag(&options, "use_editlist", "0");
            tag(&options, "moov_size", QByteArray::number(kMovieIndexRoom));
        }
        AVDictionaryPtr held(options);
        if (set < 0) {
            fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
            return;
        }
        XQVKClearFFmpegMessage();
        const int created = state_.file.create(state_.path, state_.existing);
        if (created == AVERROR(EEXIST)) {
            fail(XQVKErrorFileExists,
                 QStringLiteral("The movie “%1” was not written: a file of that name already exists.")
                     .arg(state_.fileName()));
            return;
        }
        if (created < 0) {
            fail(XQVKErrorCannotCreateFile, QStringLiteral("The movie “%1” could not be created: %2.")
                                                .arg(state_.fileName(), XQVKFFmpegErrorText(created)));
            return;
        }
        output->pb = state_.file.io();
        options = held.release();
        const int written = avformat_write_header(output, &options);
        held.reset(options);
        if (written < 0) {
            // Not one sample went out: the file is removed rather than left empty.
            output->pb = nullptr;
            state_.file.discard();
            fail(XQVKErrorWriteFailed, QStringLiteral("The movie “%1” could not be started: %2.")
                                           .arg(state_.fileName(), XQVKFFmpegErrorText(written)));
            return;
        }
        state_.headerWritten = true;
        state_.timecodeWritten = timecode != nullptr;
        applyLeadIn(plan);
        soundUnderLeadingPictures();
        // Without the room (a disk already full), the index goes at the end as usual.
        if (state_.type != kTypeMXF && state_.file.reserveIndexRoom(kMovieIndexRoom))
            state_.indexRoom = kMovieIndexRoom;
    }

    // The picture track the file's time line follows: the first with a sample queued.
    XQVKFFmpegMovieWriter::State::Track* firstVideo() {
        for (auto& track : state_.tracks) {
            if (track.stream >= 0 && track.type == kXQVKMediaTypeVideo && !track.queue.empty()) return &track;
        }
        return nullptr;
    }

    // Sound that starts before the first picture (the writer's soundLeadIn()): the tracks move later where the
    // container keeps an edit list, else the first picture is held and the sound padded to whole pictures, or,
    // where a picture cannot stand alone, that sound is left out. Decided once, when the file is started and the
    // first sample of every track is queued.
    XQVKLeadInPlan leadInPlan() {
        const double lead = writer_.soundLeadIn();
        const XQVKFFmpegMovieWriter::State::Track* video = firstVideo();
        if (!(lead > 0) || !video) return {};
        const AVCodecDescriptor* codec = avcodec_descriptor_get(video->parameters->codec_id);
        const bool standAlone =
            codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY) && (video->queue.front()->flags & AV_PKT_FLAG_KEY);
        return XQVKLeadInPlan::plan(lead, double(video->frameDuration) / video->inputScale,
                                    state_.type != kTypeMXF && state_.editLists, standAlone);
    }

    void applyLeadIn(const XQVKLeadInPlan& plan) {
        state_.leadInShift = plan.shift;
        state_.heldPictures = plan.heldPictures;
        XQVKFFmpegMovieWriter::State::Track* video = firstVideo();
        if (!video || !(plan.shift > 0 || plan.soundLeftOut > 0)) return;
        for (auto& track : state_.tracks) {
            if (track.stream < 0) continue;
            track.shift = std::llround(plan.shift * track.inputScale);
            track.leaveOutBeforeZero = plan.soundLeftOut > 0 && track.type == kXQVKMediaTypeSound;
        }
        if (plan.soundLeftOut > 0) writer_.noteSoundLeftOut(plan.soundLeftOut);
        if (plan.heldPictures > 0) {
            const AVPacket& first = *video->queue.front();
            for (int64_t held = 1; held <= plan.heldPictures; ++held) {
                AVPacketPtr copy = XQVKMakePacket();
                if (!copy || av_packet_ref(copy.get(), &first) < 0) {
                    fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                    return;
                }
                copy->pts = first.pts - held * video->frameDuration;
                copy->dts = first.dts - held * video->frameDuration;
                copy->duration = video->frameDuration;
                state_.queuedBytes += size_t(copy->size);
                video->queue.push_front(std::move(copy));
            }
        }
        // Silence from the start of the held pictures to the first sound.
        for (auto& track : state_.tracks) {
            if (track.stream < 0 || track.type != kXQVKMediaTypeSound || track.queue.empty() || !isPCM(track) ||
                track.parameters->block_align <= 0 || track.inputScale != track.parameters->sample_rate)
                continue;
            const int64_t frames = track.queue.front()->dts + track.shift;
            if (frames <= 0 || frames > int64_t(track.inputScale)) continue;
            AVPacketPtr silence = XQVKMakePacket();
            if (!silence || av_new_packet(silence.get(), int(frames) * track.parameters->block_align) < 0) {
                fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                return;
            }
            std::memset(silence->data, 0, size_t(silence->size));
            silence->pts = silence->dts = -track.shift;
            silence->duration = frames;
            silence->flags |= AV_PKT_FLAG_KEY;
            state_.queuedBytes += size_t(silence->size);
            track.queue.push_front(std::move(silence));
        }
    }

    // Cuts what of a sound packet lies before time zero; false when nothing of it is left.
    static bool cutBeforeZero(const XQVKFFmpegMovieWriter::State::Track& track, AVPacket& packet) {
        if (packet.pts >= 0) return true;
        if (packet.pts + packet.duration <= 0) return false;
        const int frameBytes = track.parameters->block_align;
        if (!isPCM(track) || frameBytes <= 0 || track.inputScale != track.parameters->sample_rate) return true;
        const int64_t frames = -packet.pts;
        if (frames * frameBytes >= packet.size) return false;
        packet.data += frames * frameBytes;
        packet.size -= int(frames * frameBytes);
        packet.pts = packet.dts = 0;
        packet.duration -= frames;
        return true;
    }

    // An upper bound of the size of the movie's index ('moov') for what was handed to FFmpeg: per sample its
    // size, chunk offset (64-bit) and chunk entry, and where they vary its duration, its reordering offset and
    // whether it is a key frame; per track its headers and sample description; the metadata.
    int64_t indexSizeBound() const {
        int64_t bytes = 32 * 1024;
        const auto addTags = [&bytes](const AVDictionary* tags) {
            for (const AVDictionaryEntry* entry = nullptr;
                 (entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX));)
                bytes += 64 + int64_t(std::strlen(entry->key)) + int64_t(std::strlen(entry->value));
        };
        addTags(state_.output->metadata);
        for (const auto& track : state_.tracks) {
            if (track.stream < 0) continue;
            const AVStream* stream = state_.output->streams[track.stream];
            addTags(stream->metadata);
            bytes += 4096 + std::max(stream->codecpar->extradata_size, 0);
            const int64_t perSample =
                24 + (track.durationsVary ? 8 : 0) + (track.reordered ? 8 : 0) + (track.notAllKey ? 4 : 0);
            bytes += track.samplesWritten * perSample;
        }
        return bytes;
    }

    // What a finished QuickTime or MPEG-4 movie's picture track is to be given that FFmpeg's muxer leaves out:
    // the field order of interlaced DNx and H.264 pictures ('fiel', which it writes for other codecs), HDR10
    // mastering metadata ('mdcv', 'clli') and the clean aperture of a picture coded larger than it is ('clap',
    // and its size in the track header). Nothing for MXF, or when there is nothing to add.
    std::optional<XQVKQuickTimeAtoms::PictureDescription> pictureDescription() const {
        if (state_.type == kTypeMXF) return std::nullopt;
        for (const auto& track : state_.tracks) {
            if (track.stream < 0 || track.type != kXQVKMediaTypeVideo) continue;
            XQVKQuickTimeAtoms::PictureDescription description;
            const AVCodecParameters* parameters = state_.output->streams[track.stream]->codecpar;
            const AVFieldOrder order = parameters->field_order;
            if ((parameters->codec_id == AV_CODEC_ID_DNXHD || parameters->codec_id == AV_CODEC_ID_H264) &&
                order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE) {
                // QuickTime's codes, as FFmpeg's muxer writes them for the codecs it tags.
                constexpr uint16_t kFieldCodes[] = {0x0000, 0x0100, 0x0201, 0x0206, 0x0209, 0x020E};
                QByteArray fiel(2, '\0');
                XQVKQuickTimeAtoms::writeBig(fiel, 0, 2, kFieldCodes[order]);
                description.atoms.push_back(XQVKQuickTimeAtoms::atomOf("fiel", fiel));
            }
            for (auto it = track.pictureAtoms.cbegin(); it != track.pictureAtoms.cend(); ++it) {
                description.atoms.push_back(
                    XQVKQuickTimeAtoms::atomOf(it.key().toLatin1().constData(), it.value().toByteArray()));
            }
            if (const QSize clean =
                    XQVKCleanApertureSize(track.pictureAtoms.value(QStringLiteral("clap")).toByteArray());
                !clean.isEmpty()) {
                description.trackWidth = clean.width();
                description.trackHeight = clean.height();
            }
            if (description.atoms.empty()) return std::nullopt;
            return description;
        }
        return std::nullopt;
    }

    // Whether the movie's index goes into the room kept for it; otherwise FFmpeg writes it at the end. What the
    // picture track is given afterwards goes into a finished index that is the file's last atom, so that index
    // goes at the end.
    void placeIndex() {
        if (state_.type == kTypeMXF) return;
        const bool picturesDescribedAfter = pictureDescription().has_value();
        // 8 bytes stay for the 'free' atom FFmpeg closes the room with.
        if (state_.indexRoom > 0 && !picturesDescribedAfter && indexSizeBound() + 8 <= state_.indexRoom) return;
        av_opt_set_int(state_.output->priv_data, "moov_size", 0, 0);
        // Fast start moves the media back by the index's size and puts the index where the room began; the muxer
        // reads the file again by its name for that. A movie cut short keeps its index at the end, and so does one
        // whose edits are changed once it is finished.
        if (writer_.fastStart() && !picturesDescribedAfter && !state_.failed && shownStretches().empty()) {
            const QByteArray url =
                QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(state_.path).absoluteFilePath());
            av_opt_set(state_.output->priv_data, "movflags", "+faststart", 0);
            av_free(state_.output->url);
            state_.output->url = av_strdup(url.constData());
        }
    }

    // Sends queued packets out in decoding order while every open track has one waiting (or all of them
    // when flushing).
    void drain(bool flushing) {
        if (!state_.headerWritten || state_.failed) return;
        AVFormatContext* output = state_.output.get();
        trimToStoppedEnd();
        while (true) {
            XQVKFFmpegMovieWriter::State::Track* next = nullptr;
            for (auto& track : state_.tracks) {
                if (track.stream < 0) continue;
                if (track.queue.empty() || holdsBack(track, flushing)) {
                    if (!track.ended && !flushing) return;
                    continue;
                }
                if (!next) {
                    next = &track;
                    continue;
                }
                const int order =
                    av_compare_ts(track.queue.front()->dts + track.shift, AVRational{1, track.inputScale},
                                  next->queue.front()->dts + next->shift, AVRational{1, next->inputScale});
                if (order < 0 || (order == 0 && track.stream < next->stream)) next = &track;
            }
            if (!next) return;
            AVPacketPtr packet = std::move(next->queue.front());
            next->queue.pop_front();
            state_.queuedBytes -= size_t(packet->size);
            AVStream* stream = output->streams[next->stream];
            packet->stream_index = next->stream;
            if (next->leaveOutBeforeZero && !cutBeforeZero(*next, *packet)) continue;
            packet->pts += next->shift;
            packet->dts += next->shift;
            if (next->firstWrittenDts == kXQVKNoTimestamp) next->firstWrittenDts = packet->dts;
            next->writtenLatest = std::max(next->writtenLatest, packet->pts - next->shift);
            next->writtenEnd = std::max(next->writtenEnd, packet->pts - next->shift + packet->duration);
            packet->flags &= ~AV_PKT_FLAG_DISCARD;
            const AVRational units{1, next->inputScale};
            const auto pts = XQVKRescaleTime(packet->pts, units, stream->time_base);
            const auto dts = XQVKRescaleTime(packet->dts, units, stream->time_base);
            const auto duration = XQVKRescaleTime(packet->duration, units, stream->time_base);
            if (!pts || !dts || !duration) {
                fail(XQVKErrorWriteFailed,
                     QStringLiteral("“%1”: a sample's time cannot be written.").arg(state_.fileName()));
                return;
            }
            packet->pts = *pts;
            packet->dts = *dts;
            packet->duration = *duration;
            ++next->samplesWritten;
            next->durationsVary = next->durationsVary ||
                                  (next->lastWrittenDuration >= 0 && next->lastWrittenDuration != packet->duration);
            next->lastWrittenDuration = packet->duration;
            next->reordered = next->reordered || packet->pts != packet->dts;
            next->notAllKey = next->notAllKey || !(packet->flags & AV_PKT_FLAG_KEY);
            XQVKClearFFmpegMessage();
            const int written = av_interleaved_write_frame(output, packet.get());
            if (written < 0) {
                const QString reason = XQVKFFmpegErrorText(written);
                fail(XQVKErrorWriteFailed, QStringLiteral("Writing to “%1” failed: %2.").arg(state_.fileName(), reason),
                     reason);
                return;
            }
        }
    }

    static bool isPictureOrSound(const XQVKFFmpegMovieWriter::State::Track& track) {
        return track.type == kXQVKMediaTypeVideo || track.type == kXQVKMediaTypeSound;
    }

    // Where a movie whose tracks are stopped together ends: at the shown end of the shortest of its picture and
    // sound tracks that ended since (every one once the movie is finished), as a time in units of 1/second of
    // the pair, counted in decoding order from each track's first sample, as the container counts a track's
    // length. A track that had ended before, a short one, sets no end. None until the tracks stop.
    std::optional<std::pair<int64_t, int32_t>> stoppedEnd() const {
        if (!state_.stoppingTogether) return std::nullopt;
        std::optional<std::pair<int64_t, int32_t>> cut;
        for (const auto& track : state_.tracks) {
            if (track.stream < 0 || !track.ended || track.endedBeforeStop || track.inputScale <= 0 ||
                !isPictureOrSound(track) || track.firstDts == kXQVKNoTimestamp)
                continue;
            const int64_t shown = track.nextDts - track.firstDts;
            if (!cut ||
                av_compare_ts(shown, AVRational{1, track.inputScale}, cut->first, AVRational{1, cut->second}) < 0)
                cut = std::pair(shown, track.inputScale);
        }
        return cut;
    }

    // The tracks run apart while they are converted (sound is quicker), and what one queued past the others'
    // end would leave a partial file whose sound plays on without pictures. So, once the tracks stop, every
    // picture or sound track drops its queued samples from the back (in decoding order, so what stays still
    // decodes) until none left is decoded at or past the stopped end.
    void trimToStoppedEnd() {
        const std::optional<std::pair<int64_t, int32_t>> cut = stoppedEnd();
        if (!cut) return;
        for (auto& track : state_.tracks) {
            if (track.stream < 0 || !isPictureOrSound(track) || track.firstDts == kXQVKNoTimestamp) continue;
            const auto startsPast = [&](const AVPacketPtr& packet) {
                return av_compare_ts(packet->dts - track.firstDts, AVRational{1, track.inputScale}, cut->first,
                                     AVRational{1, cut->second}) >= 0;
            };
            while (!track.queue.empty() && std::any_of(track.queue.begin(), track.queue.end(), startsPast)) {
                state_.queuedBytes -= size_t(track.queue.back()->size);
                track.queue.pop_back();
            }
        }
    }

    // FFmpeg's muxer starts a QuickTime or MPEG-4 timecode track at the movie's start, where the pictures that
    // sound before them moved later (an edit) start later: a reader would take the movie's start for the first
    // picture's timecode. The timecode track gets the pictures' edit in the finished file.
    bool alignTimecodeWithPictures(QString* reason) {
        if (state_.type == kTypeMXF || !state_.timecodeWritten || !(state_.leadInShift > 0) || state_.heldPictures > 0)
            return true;
        return XQVKQuickTimeAtoms::editMovieAtom(state_.file.flushedDescriptor(),
                                                 XQVKQuickTimeAtoms::giveTimecodeThePicturesEdit, reason);
    }

    // The picture and sound tracks some of whose samples are there only for the decoder, each with the stretch of it
    // that is shown; none in a container without edit lists. A track's place in the movie counts the tracks before
    // it that hold samples: FFmpeg's muxer leaves the others out.
    std::vector<XQVKQuickTimeAtoms::ShownStretch> shownStretches() const {
        std::vector<XQVKQuickTimeAtoms::ShownStretch> stretches;
        if (state_.type == kTypeMXF || !state_.editLists) return stretches;
        for (const auto& track : state_.tracks) {
            if (track.stream < 0 || !isPictureOrSound(track) || !track.hidesSome || !track.shownStart ||
                track.firstWrittenDts == kXQVKNoTimestamp)
                continue;
            // A movie cut short shows what reached it.
            const int64_t end = std::min(*track.shownEnd, track.writtenEnd);
            if (end <= *track.shownStart) continue;
            const size_t place = size_t(std::count_if(state_.tracks.begin(), state_.tracks.end(), [&](auto& other) {
                return other.stream >= 0 && other.stream < track.stream && other.firstWrittenDts != kXQVKNoTimestamp;
            }));
            const int64_t start = *track.shownStart + track.shift;
            stretches.push_back({place, track.type == kXQVKMediaTypeVideo ? "vide" : "soun", track.inputScale, start,
                                 start - track.firstWrittenDts, end - *track.shownStart});
        }
        return stretches;
    }

    // FFmpeg's muxer gives each track an edit that shows its samples from the first one shown to the end of the
    // last: the pictures decoded before a trim's out point but shown after it, and the rest of a sound packet cut
    // there, would show too. Tracks that hold such samples get edits showing exactly the rest.
    bool showOnlyShownSamples(QString* reason) {
        const std::vector<XQVKQuickTimeAtoms::ShownStretch> stretches = shownStretches();
        if (stretches.empty()) return true;
        return XQVKQuickTimeAtoms::editMovieAtom(
            state_.file.flushedDescriptor(),
            [&](QByteArray& movie, QString* why) { return XQVKQuickTimeAtoms::showStretches(movie, stretches, why); },
            reason);
    }

    // Writes what FFmpeg's muxer left out of the finished file about its pictures: in MXF the field order of
    // interlaced video, in QuickTime and MPEG-4 the picture description above.
    bool describePictures(QString* reason) {
        if (state_.type != kTypeMXF) {
            const auto description = pictureDescription();
            if (!description) return true;
            return XQVKQuickTimeAtoms::editMovieAtom(
                state_.file.flushedDescriptor(),
                [&](QByteArray& movie, QString* why) {
                    return XQVKQuickTimeAtoms::describePictures(movie, *description, why);
                },
                reason);
        }
        for (const auto& track : state_.tracks) {
            if (track.stream < 0 || track.type != kXQVKMediaTypeVideo) continue;
            const AVFieldOrder order = state_.output->streams[track.stream]->codecpar->field_order;
            if (order == AV_FIELD_UNKNOWN || order == AV_FIELD_PROGRESSIVE) return true;
            return XQVKFieldOrderTags::addToMXF(state_.file.flushedDescriptor(),
                                                order == AV_FIELD_TT || order == AV_FIELD_TB, reason);
        }
        return true;
    }

    // An MXF file is written in edit units of one picture and its sound, and FFmpeg's muxer drops a last picture
    // whose sound is not complete: sound that ends before the pictures do (a source's shorter sound, or sound
    // moved later behind held pictures) would cost the file its last pictures. Such sound is made up with silence
    // to the end of the last picture, once every track has ended. A movie that will not be completed is left as
    // its tracks stopped.
    void padSoundToPictureEnd() {
        if (state_.type != kTypeMXF || !state_.headerWritten || state_.failed || state_.stoppingTogether ||
            state_.soundPadded || writer_.isCancelled())
            return;
        state_.soundPadded = true;
        const XQVKFFmpegMovieWriter::State::Track* video = nullptr;
        for (const auto& track : state_.tracks) {
            if (track.stream >= 0 && track.type == kXQVKMediaTypeVideo && track.firstDts != kXQVKNoTimestamp) {
                video = &track;
                break;
            }
        }
        if (!video) return;
        for (auto& track : state_.tracks) {
            if (track.stream < 0 || track.type != kXQVKMediaTypeSound || track.firstDts == kXQVKNoTimestamp ||
                !isPCM(track) || track.parameters->block_align <= 0 ||
                track.inputScale != track.parameters->sample_rate)
                continue;
            const int frameBytes = track.parameters->block_align;
            const int64_t pictureEnd =
                av_rescale_rnd(video->endTime + video->shift, track.inputScale, video->inputScale, AV_ROUND_UP) -
                track.shift;
            if (pictureEnd <= track.endTime) continue;
            // One packet's silence, which every piece refers to.
            AVBufferPtr silence(av_buffer_allocz(size_t(kPCMPacketFrames) * size_t(frameBytes)));
            for (int64_t at = track.endTime; at < pictureEnd;) {
                const int64_t frames = std::min<int64_t>(kPCMPacketFrames, pictureEnd - at);
                AVPacketPtr piece = XQVKMakePacket();
                if (!silence || !piece || !(piece->buf = av_buffer_ref(silence.get()))) {
                    fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                    return;
                }
                piece->data = piece->buf->data;
                piece->size = int(frames) * frameBytes;
                piece->pts = piece->dts = at;
                piece->duration = frames;
                piece->flags |= AV_PKT_FLAG_KEY;
                state_.queuedBytes += size_t(piece->size);
                track.queue.push_back(std::move(piece));
                at += frames;
            }
            track.lastDts = track.queue.back()->dts;
            track.nextDts = track.endTime = pictureEnd;
        }
    }

    // An MXF file has no edit list: it shows every picture it holds. Of a trim's pictures that are there only for
    // decoding others, it holds the smallest run around the trim that decodes by itself and shows no gap: from the
    // key frame before the in point (pictures shown before that key frame are left out: in an open group of pictures
    // they cannot be decoded, and in the long groups MXF copies, MPEG-2's, no picture refers to a B-picture) to the
    // last picture a shown one needs (those decoded after the last shown picture, nothing needs; those shown before
    // a picture kept stay, or the run would have a gap).
    static bool onlyDecoded(const AVPacket& packet) { return packet.flags & AV_PKT_FLAG_DISCARD; }

    // Whether the packet of an MXF file's pictures is left out for showing before the key frame they start with.
    bool leftOutBeforeKeyFrame(XQVKFFmpegMovieWriter::State::Track& track, const AVPacket& packet) {
        if (state_.type != kTypeMXF || track.type != kXQVKMediaTypeVideo) return false;
        if (!track.startKeyPts) {
            if (track.queue.empty() && track.firstWrittenDts == kXQVKNoTimestamp && (packet.flags & AV_PKT_FLAG_KEY))
                track.startKeyPts = packet.pts;
            return false;
        }
        return onlyDecoded(packet) && packet.pts < *track.startKeyPts;
    }

    // Once an MXF file's picture track has ended: of the pictures only decoded after the last one shown, leaves out
    // those that show after every picture kept before them (the rest fill gaps), and takes the end of the pictures
    // kept for the track's.
    void leaveOutUnneededTail() {
        if (state_.type != kTypeMXF) return;
        for (auto& track : state_.tracks) {
            if (track.type != kXQVKMediaTypeVideo || !track.ended || track.queue.empty() ||
                !onlyDecoded(*track.queue.back()))
                continue;
            auto tail = track.queue.end();
            while (tail != track.queue.begin() && onlyDecoded(**std::prev(tail))) --tail;
            int64_t latest = track.writtenLatest;
            for (auto packet = track.queue.begin(); packet != tail; ++packet) latest = std::max(latest, (*packet)->pts);
            for (auto packet = tail; packet != track.queue.end();) {
                if ((*packet)->pts < latest) {
                    ++packet;
                    continue;
                }
                state_.queuedBytes -= size_t((*packet)->size);
                packet = track.queue.erase(packet);
            }
            track.endTime = track.writtenEnd;
            for (const AVPacketPtr& packet : track.queue)
                track.endTime = std::max(track.endTime, packet->pts + packet->duration);
        }
    }

    // Pictures only decoded are held back until a picture shown follows them or their track ends: only then is it known
    // whether they stay.
    bool holdsBack(const XQVKFFmpegMovieWriter::State::Track& track, bool flushing) const {
        if (state_.type != kTypeMXF || track.type != kXQVKMediaTypeVideo || track.ended || flushing ||
            track.queue.empty() || !onlyDecoded(*track.queue.front()))
            return false;
        return std::all_of(track.queue.begin(), track.queue.end(),
                           [](const AVPacketPtr& p) { return onlyDecoded(*p); });
    }

    // The sound of an MXF file starts with its first picture (the file counts both from its start): pictures that
    // show before the sound's start (a trim's, from the key frame before its in point) get silence under them.
    void soundUnderLeadingPictures() {
        XQVKFFmpegMovieWriter::State::Track* video = firstVideo();
        if (state_.type != kTypeMXF || !video) return;
        const int64_t first = video->queue.front()->pts + video->shift;
        for (auto& track : state_.tracks) {
            if (track.stream < 0 || track.type != kXQVKMediaTypeSound || track.queue.empty() || !isPCM(track) ||
                track.parameters->block_align <= 0 || track.inputScale != track.parameters->sample_rate)
                continue;
            const int64_t start = track.queue.front()->dts + track.shift;
            const int64_t frames =
                start - av_rescale_rnd(first, track.inputScale, video->inputScale, AV_ROUND_NEAR_INF);
            if (frames <= 0 || frames > int64_t(track.inputScale) * 60) continue;
            AVPacketPtr silence = XQVKMakePacket();
            if (!silence || av_new_packet(silence.get(), int(frames) * track.parameters->block_align) < 0) {
                fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_.fileName()));
                return;
            }
            std::memset(silence->data, 0, size_t(silence->size));
            silence->pts = silence->dts = track.queue.front()->dts - frames;
            silence->duration = frames;
            silence->flags |= AV_PKT_FLAG_KEY;
            state_.queuedBytes += size_t(silence->size);
            track.queue.push_front(std::move(silence));
            track.firstDts = track.queue.front()->dts;
        }
    }

    void advance(bool flushing) {
        if (!state_.headerWritten && !state_.failed && (flushing || everyTrackDescribed())) {
            if (flushing && !everyTrackDescribed()) {
                for (auto& track : state_.tracks) track.ended = true;
            }
            if (everyTrackDescribed()) writeHeader();
        }
        leaveOutUnneededTail();
        if (flushing) padSoundToPictureEnd();
        drain(flushing);
        state_.caughtUp.notify_all();
    }

private:
    XQVKFFmpegMovieWriter& writer_;
    XQVKFFmpegMovieWriter::State& state_;
    std::function<void(const Platform::ErrorRef&)> report_;
};

}  // namespace

bool XQVKFFmpegMovieWriter::writeSampleForTrack(size_t index, const XQVKSampleDataPtr& sample,
                                                const XQVKMediaDescriptionPtr& description) {
    std::unique_lock lock(state_->mutex);
    Muxing muxing(*this, *state_, [this](const Platform::ErrorRef& error) { setError(error); });
    if (state_->failed || !state_->output) return false;
    if (state_->finished) {
        muxing.fail(XQVKErrorWriterState,
                    QStringLiteral("The movie “%1” is already finished.").arg(state_->fileName()));
        return false;
    }
    if (index >= state_->tracks.size()) return false;
    auto& track = state_->tracks[index];
    if (track.type == kXQVKMediaTypeTimeCode) {
        muxing.fail(XQVKErrorWriterState,
                    QStringLiteral("“%1”: a timecode track takes no samples.").arg(state_->fileName()));
        return false;
    }
    if (track.ended) {
        muxing.fail(XQVKErrorWriterState,
                    QStringLiteral("“%1”: a sample came after its track was finished.").arg(state_->fileName()));
        return false;
    }
    if (!track.parameters) {
        if (!description) {
            muxing.fail(XQVKErrorUnsupportedCodec,
                        QStringLiteral("“%1”: the first sample of a track came without a description.")
                            .arg(state_->fileName()));
            return false;
        }
        if (!muxing.describe(track, *description, *sample)) return false;
    }
    QString reason;
    AVPacketPtr packet = muxing.packetFor(track, *sample, description.get(), &reason);
    if (!packet) {
        muxing.fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: %2.").arg(state_->fileName(), reason));
        return false;
    }
    if (muxing.leftOutBeforeKeyFrame(track, *packet)) return true;
    for (AVPacketPtr& piece : muxing.piecesOf(track, std::move(packet))) {
        if (!piece) {
            muxing.fail(XQVKErrorWriteFailed, QStringLiteral("“%1”: out of memory.").arg(state_->fileName()));
            return false;
        }
        state_->queuedBytes += size_t(piece->size);
        track.queue.push_back(std::move(piece));
    }
    muxing.advance(false);
    if (track.type == kXQVKMediaTypeSound)
        state_->peakQueuedSound = std::max(state_->peakQueuedSound, track.queuedDuration());

    // A track far ahead of the others gives them a moment before queueing more.
    if (state_->queuedBytes > kQueuedBytesBeforeWaiting && !track.queue.empty()) {
        // A system-clock deadline: the steady-clock wait is invisible to ThreadSanitizer.
        state_->caughtUp.wait_until(lock, std::chrono::system_clock::now() + kCatchUpWait, [&] {
            return state_->failed || state_->finished || state_->queuedBytes <= kQueuedBytesBeforeWaiting / 2;
        });
    }
    return !state_->failed;
}

bool XQVKFFmpegMovieWriter::isTrackReadyForMoreSamples(size_t index) const {
    std::lock_guard lock(state_->mutex);
    const State& state = *state_;
    // A sample that cannot be taken is refused when it comes, with the reason.
    if (state.failed || state.finished || !state.output || index >= state.tracks.size()) return true;
    const State::Track& track = state.tracks[index];
    // A track with nothing queued holds nothing back, whatever the others do.
    if (track.ended || track.queue.empty()) return true;
    const double end = double(track.nextDts) / track.inputScale;
    for (const State::Track& other : state.tracks) {
        if (&other == &track || other.ended) continue;
        // A track that has not begun has no place on the time line yet, and the file cannot start without it.
        if (!other.parameters || other.inputScale <= 0) return false;
        if (end - double(other.nextDts) / other.inputScale > kInterleavingWindow) return false;
    }
    return true;
}

double XQVKFFmpegMovieWriter::peakQueuedSoundDuration() const {
    std::lock_guard lock(state_->mutex);
    return state_->peakQueuedSound;
}

void XQVKFFmpegMovieWriter::stopTracksTogether() {
    std::lock_guard lock(state_->mutex);
    if (state_->stoppingTogether) return;
    state_->stoppingTogether = true;
    for (auto& track : state_->tracks) track.endedBeforeStop = track.ended;
}

void XQVKFFmpegMovieWriter::finishTrack(size_t index) {
    std::lock_guard lock(state_->mutex);
    if (index >= state_->tracks.size() || state_->finished) return;
    state_->tracks[index].ended = true;
    Muxing muxing(*this, *state_, [this](const Platform::ErrorRef& error) { setError(error); });
    muxing.advance(false);
}

uint64_t XQVKFFmpegMovieWriter::durationOfTrack(size_t index, int32_t timeScale) const {
    std::lock_guard lock(state_->mutex);
    if (index >= state_->tracks.size() || timeScale <= 0) return 0;
    const auto& track = state_->tracks[index];
    if (track.inputScale <= 0) return 0;
    const auto duration = XQVKRescaleTime(track.endTime, timeScale, track.inputScale);
    return duration ? uint64_t(std::max<int64_t>(0, *duration)) : std::numeric_limits<uint64_t>::max();
}

bool XQVKFFmpegMovieWriter::finishMovie() {
    std::vector<XQVKMovieWriterTrackPtr> tracks = allTracks();
    for (const auto& track : tracks) track->XQVKMovieWriterTrack::finishWriting();
    std::lock_guard lock(state_->mutex);
    if (state_->finished) return state_->result;
    if (!state_->output) return false;
    Muxing muxing(*this, *state_, [this](const Platform::ErrorRef& error) { setError(error); });
    for (auto& track : state_->tracks) track.ended = true;
    muxing.advance(true);
    if (!state_->headerWritten && !state_->failed) {
        muxing.fail(XQVKErrorFinishFailed,
                    QStringLiteral("Nothing was written to “%1”: no track received a sample.").arg(state_->fileName()));
    }
    if (state_->headerWritten) {
        // A movie cut short still gets its index, written where the file has room for it.
        if (state_->failed) state_->file.writeOnlyWithinFile();
        muxing.placeIndex();
        XQVKClearFFmpegMessage();
        const int closed = av_write_trailer(state_->output.get());
        if (closed < 0) {
            const QString reason = XQVKFFmpegErrorText(closed);
            muxing.fail(XQVKErrorFinishFailed,
                        QStringLiteral("The movie “%1” could not be finished: %2.").arg(state_->fileName(), reason),
                        reason);
        }
        QString reason;
        if (!state_->failed && !muxing.showOnlyShownSamples(&reason)) {
            muxing.fail(XQVKErrorFinishFailed,
                        QStringLiteral("The edits of “%1” could not be written: %2.").arg(state_->fileName(), reason));
        }
        if (!state_->failed && !muxing.alignTimecodeWithPictures(&reason)) {
            muxing.fail(XQVKErrorFinishFailed,
                        QStringLiteral("The timecode of “%1” could not be aligned with its pictures: %2.")
                            .arg(state_->fileName(), reason));
        }
        if (!state_->failed && !muxing.describePictures(&reason)) {
            muxing.fail(XQVKErrorFinishFailed,
                        QStringLiteral("The picture description of “%1” could not be written: %2.")
                            .arg(state_->fileName(), reason));
        }
    }
    if (state_->output->pb) {
        XQVKClearFFmpegMessage();
        const int closed = state_->file.close();
        state_->output->pb = nullptr;
        if (closed < 0) {
            const QString reason = XQVKFFmpegErrorText(closed);
            muxing.fail(
                XQVKErrorFinishFailed,
                QStringLiteral("The movie “%1” could not be written completely: %2.").arg(state_->fileName(), reason),
                reason);
        }
    }
    state_->finished = true;
    state_->result = !state_->failed;
    state_->caughtUp.notify_all();
    return state_->result;
}
