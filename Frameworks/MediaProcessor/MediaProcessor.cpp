/*
 * Runs a job that receives media samples through sinks and writes one OP-Atom MXF file per track.
 * A JobDefinition collects the parsed description, the target and the parameters; IOFactory copies
 * them into a session and gives that session one chain manager. start() makes the folders and
 * files, callers then push elements and end each sink, and run() waits for those ends, finishes
 * the files and moves them into the target folder. The sinks and the waiting run() meet in a
 * shared Chain, which holds the first failure, the queued warnings and the element counts. Where
 * both locks are needed, a sink's lock is taken before the chain's.
 */
#include "Frameworks/MediaProcessor/MediaProcessor.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "Frameworks/MediaProcessor/MediaAssetDescription.h"
#include "Frameworks/MediaProcessor/OPAtomTrackFile.h"

namespace MediaProcessor {

using Detail::AssetDescription;
using Detail::AssetTrack;

namespace {

// Files stay in this subfolder while they are written, so the target folder itself holds none
// until run() has finished them.
const QString kCreatingFolder = QStringLiteral("Creating");

log4cplus::Logger logger() { return log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("MediaProcessor")); }

std::string logText(const QString& text) { return text.toStdString(); }

QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }

// A name taken from the document that becomes part of a file name: no separators, no control characters,
// never "." or "..", and short enough for the file system with the track suffix added.
QString fileNameBase(const QString& materialName) {
    QString name;
    // "Reel 1/A" becomes "Reel 1_A", which keeps the name from pointing into another folder.
    for (const QChar c : materialName) name += (c == u'/' || c == u'\\' || c.unicode() < 0x20) ? QChar(u'_') : c;
    // The limit that follows is in UTF-8 bytes and not characters, as one character may take
    // several bytes.
    name = name.trimmed();
    while (name.toUtf8().size() > 200) name.chop(1);
    // Chopping works in UTF-16 units and may have left the first half of a surrogate pair at the
    // end.
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
    // Tested last, because trimming can leave nothing or bare dots.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("Untitled");
    return name;
}

QString errnoText(int code) { return QString::fromStdString(std::error_code(code, std::generic_category()).message()); }

class Warning : public IWarning {
public:
    explicit Warning(QString text) : text_(std::move(text)) {}
    std::wstring getText() const override { return text_.toStdWString(); }

private:
    QString text_;
};

class Progress : public IProgress {
public:
    explicit Progress(uint64_t count) : item_(count) {}
    const ProgressItem& getProgressItem() const override { return item_; }

private:
    ProgressItem item_;
};

}  // namespace

// Plain values

Exception::Exception(const std::wstring& text) : std::runtime_error(fromWide(text).toStdString()), text_(text) {}

namespace Core {

UMID UMID::create() {
    // SMPTE 330M basic UMID: universal label (material type not identified, number made from a UUID),
    // length 0x13, instance 0, then the 16 bytes of a random UUID as the material number.
    static constexpr uint8_t label[12] = {0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0f, 0x20};
    UMID umid;
    std::memcpy(umid.bytes_.data(), label, sizeof label);
    umid.bytes_[12] = 0x13;
    const QByteArray number = QUuid::createUuid().toRfc4122();
    std::memcpy(umid.bytes_.data() + 16, number.constData(), 16);
    return umid;
}

// Writes the 32 bytes as eight dot-separated groups of eight lower-case digits, a form that
// fromString reads back to the same bytes.
std::wstring UMID::toString() const {
    QString text = QStringLiteral("urn:smpte:umid:");
    for (size_t group = 0; group < 8; ++group) {
        if (group > 0) text += u'.';
        text += QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes_.data() + group * 4), 4).toHex());
    }
    return text.toStdWString();
}

// Checks the form alone: the prefix in either case, eight groups, eight digits in a group. The
// label bytes inside are not examined, so any 32 bytes written this way are accepted.
std::optional<UMID> UMID::fromString(const std::wstring& text) {
    const QString prefix = QStringLiteral("urn:smpte:umid:");
    const QString value = fromWide(text);
    if (!value.startsWith(prefix, Qt::CaseInsensitive)) return std::nullopt;
    const QStringList groups = value.mid(prefix.size()).split(u'.');
    if (groups.size() != 8) return std::nullopt;
    UMID umid;
    for (qsizetype group = 0; group < 8; ++group) {
        const QString& hex = groups[group];
        if (hex.size() != 8) return std::nullopt;
        // fromHex skips characters that are not hexadecimal and would then return fewer than the
        // four bytes copied below, so the digits are tested first.
        for (const QChar c : hex) {
            const char16_t unit = c.unicode();
            const bool digit =
                (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
            if (!digit) return std::nullopt;
        }
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        std::memcpy(umid.bytes_.data() + group * 4, bytes.constData(), 4);
    }
    return umid;
}

}  // namespace Core

ProductVersion::ProductVersion(uint16_t major, uint16_t minor, uint16_t tertiary, uint16_t patch,
                               ReleaseVersion release)
    : major_(major), minor_(minor), tertiary_(tertiary), patch_(patch), release_(release) {}

// The release kind is not part of the text; clipIdentity hands it over as a number of its own.
std::wstring ProductVersion::toString() const {
    return QStringLiteral("%1.%2.%3.%4").arg(major_).arg(minor_).arg(tertiary_).arg(patch_).toStdWString();
}

std::optional<std::wstring> FileBasedAsset::mediaFilePath(size_t index) const {
    if (index >= mediaFilePaths_.size()) return std::nullopt;
    return mediaFilePaths_[index];
}

std::wstring ProcessingState::getStringFromStateId(StateId state) {
    switch (state) {
        case StateId::idle:
            return L"Idle";
        case StateId::initialized:
            return L"Initialized";
        case StateId::running:
            return L"Running";
        case StateId::finalizing:
            return L"Finalizing";
        case StateId::finished:
            return L"Finished";
        case StateId::failed:
            return L"Failed";
    }
    // Reached for a value outside the enumeration, such as one made by a cast.
    return L"Unknown";
}

namespace DataIO {

// size_ keeps the size asked for, while the allocation may be larger: 100 bytes at alignment 64
// take 128, and 0 bytes still take 64.
MPBufferHolder::MPBufferHolder(size_t size, size_t alignment) : size_(size) {
    // A power of two has a single bit set, so 64 & 63 is 0, while 48 & 47 is 32 and is refused.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        throw Exception(L"A buffer alignment must be a power of two.");
    // aligned_alloc takes whole multiples of the alignment, and at least one.
    const size_t rounded = std::max(alignment, (size + alignment - 1) / alignment * alignment);
    bytes_.reset(static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
    if (!bytes_) throw std::bad_alloc();
}

// Memory from aligned_alloc must go back through free; delete would be undefined behaviour.
void MPBufferHolder::Free::operator()(uint8_t* bytes) const { std::free(bytes); }

}  // namespace DataIO

// The first call settles the set-up, and the appenders of later calls are ignored. With additivity
// off, messages do not also go to the appenders of the parent loggers.
void initializeWithLogger(const log4cplus::SharedAppenderPtr& appender, IHostInterface*) {
    static std::once_flag once;
    std::call_once(once, [&] {
        log4cplus::Logger log = logger();
        log.setAdditivity(false);
        log.setLogLevel(log4cplus::INFO_LOG_LEVEL);
        if (appender) log.addAppender(appender);
    });
}

// Jobs

namespace {

class Chain;

// The sink of one track: checks each element and appends it to the track's file.
class TrackSink : public DataIO::IMPSink {
public:
    explicit TrackSink(AssetTrack track) : track_(std::move(track)) {}

    const AssetTrack& track() const { return track_; }
    // Reads the atomic without the sink's lock, because waitForTracks calls this while it holds
    // the chain's lock. push() takes the two locks in the opposite order, so locking here could
    // deadlock.
    bool hasEnded() const { return ended_.load(); }

    // The chain the sink reports to, from the start of the job, and then the file it writes.
    void connect(const std::shared_ptr<Chain>& chain) {
        std::lock_guard lock(mutex_);
        chain_ = chain;
    }
    void attach(std::unique_ptr<Detail::OPAtomTrackFile> file, const QString& path) {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        path_ = path;
    }

    bool push(const DataIO::MPElementUnit& element) override;
    void endOfStream() override;

    // Pictures written so far.
    int64_t pictures() {
        // Gives 0 before a file is attached and again after finish() has released it, so the count
        // must be fetched before finishing.
        std::lock_guard lock(mutex_);
        return file_ ? file_->pictureCount() : 0;
    }
    // Finishes the file once the track has ended, `pictureUnits` long, as a track of the clip. Returns the path
    // written (empty when none) and, in `problem`, why the track is not complete.
    QString finish(std::optional<int64_t> pictureUnits, const Detail::OPAtomClipIdentity& clip, QString* problem);

private:
    QString checkElement(const uint8_t* bytes, size_t size);

    // Constant after construction, which is why track() needs no lock.
    const AssetTrack track_;
    std::mutex mutex_;
    // Weak, because the job and the session share the sinks and may keep them longer than the
    // chain lives. Once the chain is gone, push() returns false.
    std::weak_ptr<Chain> chain_;
    std::unique_ptr<Detail::OPAtomTrackFile> file_;
    QString path_;
    // Counts just the elements that were written; the messages use this number plus one.
    uint64_t elements_ = 0;
    // The ID of the track's first frame, with 0 meaning that no frame has come yet.
    uint32_t firstCompressionID_ = 0;
    bool failed_ = false;
    // Changed under the sink's lock but atomic, so that hasEnded() can read it without that lock.
    std::atomic<bool> ended_{false};
};

// What the sinks of a running job share: counts, the first failure and warnings waiting for the notifier.
class Chain {
public:
    // Zero becomes 1. With zero the progress test would hold at any moment, and the waiting loop
    // would spin.
    void setProgressUnits(uint32_t units) {
        std::lock_guard lock(mutex_);
        progressUnits_ = std::max<uint32_t>(1, units);
    }

    bool hasFailed() const { return failed_.load(); }
    // The first failure is the job's; a cancel is no error of the library's, so it is logged as information.
    void fail(const QString& text, bool cancelled = false) {
        {
            std::lock_guard lock(mutex_);
            // Later failures are dropped without a log entry, as they often follow from the first.
            if (failed_.load()) return;
            errorText_ = text;
            failed_ = true;
        }
        // Logged after the lock is released, so a slow appender does not hold up the other sinks.
        if (cancelled) {
            LOG4CPLUS_INFO(logger(), logText(text));
        } else {
            LOG4CPLUS_ERROR(logger(), logText(text));
        }
        changed_.notify_all();
    }
    QString errorText() const {
        std::lock_guard lock(mutex_);
        return errorText_;
    }
    // Just queues the text. The notifier hears of it from the thread that waits in waitForTracks,
    // not from the one that pushes.
    void warn(const QString& text) {
        {
            std::lock_guard lock(mutex_);
            warnings_.push_back(text);
        }
        changed_.notify_all();
    }
    // Wakes the waiter when enough elements have gathered since the last report: with 25 units,
    // the 25th element does so. Fewer than that wait for the interval to pass.
    void countElement() {
        bool due = false;
        {
            std::lock_guard lock(mutex_);
            ++elements_;
            due = elements_ - reported_ >= progressUnits_;
        }
        if (due) changed_.notify_all();
    }
    void trackEnded() {
        { std::lock_guard lock(mutex_); }  // orders the end with a waiter's test
        changed_.notify_all();
    }

    // Waits until every sink has ended, handing warnings and progress to the notifier meanwhile.
    void waitForTracks(const std::vector<std::shared_ptr<TrackSink>>& sinks, IEventNotifier* notifier,
                       std::chrono::milliseconds progressInterval, std::chrono::steady_clock::time_point started);
    // Takes the chain's lock itself, so it must be called without it.
    void reportProgress(IEventNotifier* notifier, std::chrono::steady_clock::time_point started);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> failed_{false};
    QString errorText_;
    std::vector<QString> warnings_;
    uint64_t elements_ = 0;
    // The value of elements_ at the last report; it does not exceed elements_, so the unsigned
    // difference cannot wrap around.
    uint64_t reported_ = 0;
    uint32_t progressUnits_ = 1;
};

// The lock is held through the check and the write, so elements of one track go in one after
// another, while different tracks can be written at the same time.
bool TrackSink::push(const DataIO::MPElementUnit& element) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Chain> chain = chain_.lock();
    // Refuses elements before the file is attached, after the track has ended, and once any track
    // has failed or the job was cancelled. The refusal itself sets no new error.
    if (!chain || !file_ || failed_ || ended_.load() || chain->hasFailed()) return false;
    const DataIO::MPBufferHolder& buffer = element.buffer();
    QString problem = checkElement(buffer.data(), buffer.size());
    QString reason;
    // The check comes first, so an element of the wrong form does not reach the file.
    if (problem.isEmpty() && !file_->write(buffer.data(), buffer.size(), &reason))
        problem = QStringLiteral("%1 could not be written: %2").arg(track_.label(), reason);
    if (!problem.isEmpty()) {
        failed_ = true;
        chain->fail(problem);
        return false;
    }
    // Counted after the write, so progress does not include a failed element.
    ++elements_;
    chain->countElement();
    return true;
}

// Returns the reason for refusing the element, or an empty text. push() calls it with the sink's
// lock held, which guards the counters used here.
QString TrackSink::checkElement(const uint8_t* bytes, size_t size) {
    const uint64_t number = elements_ + 1;
    if (track_.kind == AssetTrack::Kind::sound) {
        // 24-bit sound has 3-byte frames: 3000 bytes pass as 1000 samples, 3001 bytes are refused.
        const size_t frame = size_t(track_.quantizationBits / 8);
        if (size == 0 || size % frame != 0) {
            return QStringLiteral("Element %1 of %2 holds %3 bytes, not whole %4-byte sample frames.")
                .arg(number)
                .arg(track_.label().toLower())
                .arg(size)
                .arg(frame);
        }
        return {};
    }
    // Every VC-3 frame starts with its header prefix and names its compression ID at byte 0x28.
    static constexpr uint8_t prefix[4] = {0x00, 0x00, 0x02, 0x80};
    // The ID ends at byte 0x2B, so at least 0x2C bytes are needed before it can be read.
    if (size < 0x2C || std::memcmp(bytes, prefix, sizeof prefix) != 0)
        return QStringLiteral("Element %1 of %2 is not a VC-3 frame.").arg(number).arg(track_.label().toLower());
    // The ID is stored with its highest byte first: 00 00 04 D3 gives 1235.
    const uint32_t id = (uint32_t(bytes[0x28]) << 24) | (uint32_t(bytes[0x29]) << 16) | (uint32_t(bytes[0x2A]) << 8) |
                        uint32_t(bytes[0x2B]);
    // A first frame that differs from the description causes a warning and sets the ID for the
    // track. A later frame that differs from the first is an error.
    if (firstCompressionID_ == 0) {
        firstCompressionID_ = id;
        if (track_.compressionID != 0 && uint32_t(track_.compressionID) != id) {
            if (std::shared_ptr<Chain> chain = chain_.lock()) {
                chain->warn(QStringLiteral("%1 is described as VC-3 compression ID %2, but its frames are %3; the "
                                           "frames' ID is written")
                                .arg(track_.label())
                                .arg(track_.compressionID)
                                .arg(id));
            }
        }
    } else if (id != firstCompressionID_) {
        return QStringLiteral("Element %1 of %2 has the VC-3 compression ID %3, but the track began with %4.")
            .arg(number)
            .arg(track_.label().toLower())
            .arg(id)
            .arg(firstCompressionID_);
    }
    return {};
}

void TrackSink::endOfStream() {
    std::shared_ptr<Chain> chain;
    {
        std::lock_guard lock(mutex_);
        // The exchange makes a repeated call harmless, for instance when cancel() ends a track
        // whose caller has ended it already.
        if (ended_.exchange(true)) return;
        chain = chain_.lock();
    }
    // The end is set before the chain is told, so the woken waiter finds it. Before the job has
    // started there is no chain, and the end is just remembered.
    if (chain) chain->trackEnded();
}

// Called by run() once for each sink, after the wait. A file that could not be finished still has
// its path returned, so that run() can move it out marked as partial.
QString TrackSink::finish(std::optional<int64_t> pictureUnits, const Detail::OPAtomClipIdentity& clip,
                          QString* problem) {
    std::lock_guard lock(mutex_);
    // A push that comes late, after this lock is released, is turned away by this flag.
    ended_ = true;
    // Happens for a track whose file was not made because prepare() stopped early; the path is
    // then empty.
    if (!file_) return path_;
    QString reason;
    // The file's finish() comes first in the condition and so runs even without a problem pointer.
    // The complaint about missing samples is made only when finishing itself went well.
    if (!file_->finish(pictureUnits, clip, &reason) && problem) {
        *problem = QStringLiteral("%1 could not be finished: %2").arg(track_.label(), reason);
    } else if (elements_ == 0 && problem) {
        *problem = QStringLiteral("No samples were written to %1.").arg(track_.label().toLower());
    }
    // Releases the file object here, before run() renames the file.
    file_.reset();
    return path_;
}

// The counts are taken under the lock, but the notifier is called after it is released. A notifier
// that cancels the job from its callback would otherwise block on the same lock.
void Chain::reportProgress(IEventNotifier* notifier, std::chrono::steady_clock::time_point started) {
    uint64_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = elements_;
        reported_ = elements_;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (notifier) notifier->onProgress(Progress(count), elapsed.count());
}

void Chain::waitForTracks(const std::vector<std::shared_ptr<TrackSink>>& sinks, IEventNotifier* notifier,
                          std::chrono::milliseconds progressInterval, std::chrono::steady_clock::time_point started) {
    auto allEnded = [&] {
        for (const auto& sink : sinks) {
            if (!sink->hasEnded()) return false;
        }
        return true;
    };
    // Starts the interval with the wait and not with the job.
    auto lastReport = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    // The loop ends only when all sinks have ended. A failure alone does not stop it: whoever
    // feeds the sinks must still end them, or cancel() does it for them.
    for (;;) {
        // The timeout lets slow jobs report as well: with 100 units and an interval of 1000 ms,
        // five new elements are announced after about a second.
        changed_.wait_for(lock, progressInterval,
                          [&] { return allEnded() || !warnings_.empty() || elements_ - reported_ >= progressUnits_; });
        std::vector<QString> warnings;
        // Empties the shared queue in one step, so the notifier can be called later without the
        // lock.
        warnings.swap(warnings_);
        const bool progressDue =
            elements_ != reported_ && (elements_ - reported_ >= progressUnits_ ||
                                       std::chrono::steady_clock::now() - lastReport >= progressInterval);
        // Tested under the same lock as the swap above. A sink queues its warnings before its end
        // can be set, so when this is true no warning is left behind.
        const bool ended = allEnded();
        // Log and notifier run without the lock, so pushing threads go on and a callback may call
        // cancel().
        lock.unlock();
        for (const QString& text : warnings) {
            LOG4CPLUS_WARN(logger(), logText(text));
            if (notifier) notifier->onWarning(Warning(text));
        }
        if (progressDue) {
            reportProgress(notifier, started);
            lastReport = std::chrono::steady_clock::now();
        }
        if (ended) return;
        lock.lock();
    }
}

// The sinks of a job's input.
class PushInput : public ISampleBasedPushInputAsset {
public:
    // Makes the sinks in the order of the description, so a sink's index is also its track's
    // index. createMediaSession, describePictures and clipIdentity depend on this.
    explicit PushInput(const AssetDescription& description) {
        for (const AssetTrack& track : description.tracks) sinks_.push_back(std::make_shared<TrackSink>(track));
    }
    size_t sinkCount() const override { return sinks_.size(); }
    Core::SharedPtr<DataIO::IMPSink> getSink(size_t index) const override {
        // An index past the end gives an empty pointer and no exception.
        return index < sinks_.size() ? sinks_[index] : nullptr;
    }
    const std::vector<std::shared_ptr<TrackSink>>& sinks() const { return sinks_; }

private:
    std::vector<std::shared_ptr<TrackSink>> sinks_;
};

}  // namespace

struct JobDefinition::State {
    // Set together with input and left empty when the document is refused.
    std::optional<AssetDescription> description;
    std::unique_ptr<PushInput> input;
    std::optional<FileBasedAsset> target;
    UserProductInfo product;
    MediaParameters parameters;
    std::map<size_t, PictureDescription> pictures;  // by track index
};

JobDefinition::JobDefinition() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, as the owning pointer needs to destroy it.
JobDefinition::~JobDefinition() = default;
JobDefinition::JobDefinition(JobDefinition&&) noexcept = default;
JobDefinition& JobDefinition::operator=(JobDefinition&&) noexcept = default;

// Takes one description per job. The job owns the returned object, which stays at its address when
// the job is moved. A refused document leaves the job unchanged, so another can be tried.
ISampleBasedPushInputAsset* JobDefinition::setupSampleBasedPushInput(const char* bytes, size_t length) {
    if (state_->input) throw Exception(L"The job has its input already.");
    QString error;
    std::optional<AssetDescription> description =
        Detail::parseAssetDescription(QByteArray(bytes, qsizetype(length)), &error);
    if (!description) throw Exception(error.toStdWString());
    state_->input = std::make_unique<PushInput>(*description);
    state_->description = std::move(description);
    return state_->input.get();
}

// A second call replaces the product and starts an empty target. The caller must fill in the
// returned target before the session is made, since the session takes a copy.
FileBasedAsset& JobDefinition::setupFileBasedTarget(const UserProductInfo& info) {
    state_->product = info;
    state_->target.emplace();
    return *state_->target;
}

MediaParameters& JobDefinition::mediaParameters() { return state_->parameters; }

// The index counts tracks of both kinds: with picture, sound, picture, the pictures are 0 and 2. A
// second description of a track replaces the first.
void JobDefinition::describePictures(size_t trackIndex, const PictureDescription& description) {
    if (!state_->description || trackIndex >= state_->description->tracks.size() ||
        state_->description->tracks[trackIndex].kind != AssetTrack::Kind::picture)
        throw Exception(L"Only a picture track of the job's input can be described as pictures.");
    state_->pictures[trackIndex] = description;
}

// What a session copies from its job when it is made.
class MediaSession {
public:
    AssetDescription description;
    // Shared with the job's input and not copied, so callers push into the same objects this
    // session finishes.
    std::vector<std::shared_ptr<TrackSink>> sinks;
    FileBasedAsset target;
    UserProductInfo product;
    MediaParameters parameters;
    std::map<size_t, PictureDescription> pictures;
    // Set by createChainManager, as a sink can report to just one chain at a time.
    std::atomic<bool> hasChain{false};
};

struct ChainProcessing::ChainManager::State {
    Core::SharedPtr<MediaSession> session;
    QString name;
    std::shared_ptr<Chain> chain;
    // Not owned; it must stay alive until run() has returned, and may be null.
    IEventNotifier* notifier = nullptr;
    std::chrono::milliseconds progressInterval{1000};
    std::chrono::steady_clock::time_point startedAt;
    // Empty unless this job made the folder, so run() cannot remove or fill one that existed
    // before.
    QString folder;    // the target folder
    QString creating;  // its "Creating" folder, while it exists
    bool started = false;
    bool ran = false;
    // The clip's packages, the same in every file: the material package and the tape it comes from.
    Core::UMID materialPackage = Core::UMID::create();
    // Made up in advance for a job that is given no IDs; prepare() replaces them with the
    // caller's.
    Core::UMID tapePackage = Core::UMID::create();

    void report(ProcessingState::StateId state) {
        if (notifier) notifier->onStateUpdate(ProcessingState(state));
    }
    // Sent twice in a full run: from prepare() with the paths in "Creating", and from run() with
    // the final ones.
    void reportLocation(const QStringList& paths) {
        FileBasedAsset asset;
        asset.setAssetKind(session->target.assetKind());
        asset.setMetaFilePath(folder.toStdWString());
        for (const QString& path : paths) asset.appendMediaFilePath(path.toStdWString());
        if (notifier) notifier->onMediaAssetLocationChanged(asset);
    }
    bool prepare();
    // What the files' header metadata says of the clip, for files `pictureUnits` long.
    Detail::OPAtomClipIdentity clipIdentity(std::optional<int64_t> pictureUnits) const;
};

namespace ChainProcessing {

ChainManager::ChainManager(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChainManager::~ChainManager() = default;

std::wstring ChainManager::errorText() const {
    return state_->chain ? state_->chain->errorText().toStdWString() : std::wstring();
}

// Must be called before run() and before anything is pushed, since the sinks have no file until
// prepare() attaches it.
bool ChainManager::start(IEventNotifier* notifier, uint32_t progressUnits, uint32_t progressMilliseconds) {
    State& state = *state_;
    if (state.started) {
        // A second start makes the job itself fail, including one that is already running.
        state.chain->fail(QStringLiteral("The job was started twice."));
        return false;
    }
    state.started = true;
    state.notifier = notifier;
    state.chain->setProgressUnits(progressUnits);
    // At least 1 ms, so the waiting loop does not turn without pause.
    state.progressInterval = std::chrono::milliseconds(std::max<uint32_t>(1, progressMilliseconds));
    state.startedAt = std::chrono::steady_clock::now();
    // Done before prepare(), so a sink has its chain by the time it gets its file.
    for (const auto& sink : state.session->sinks) sink->connect(state.chain);
    state.report(ProcessingState::StateId::initialized);
    // A job that cannot start still runs: run() then closes what was made and reports the failure.
    if (!state.prepare()) return false;
    state.report(ProcessingState::StateId::running);
    return true;
}

void ChainManager::cancel() {
    // The failure is recorded before the tracks are ended, so the woken run() sees a failed job
    // and marks the files as partial. If the job has failed already, its first reason stays.
    state_->chain->fail(QStringLiteral("%1: the job was cancelled").arg(state_->name), true);
    for (const auto& sink : state_->session->sinks) sink->endOfStream();
}

}  // namespace ChainProcessing

// Makes the target folder, exclusively, and one file per track in its "Creating" folder.
bool ChainProcessing::ChainManager::State::prepare() {
    const FileBasedAsset& target = session->target;
    folder = QDir::cleanPath(fromWide(target.metaFilePath()));
    if (target.assetKind() != FileBasedAsset::kOPAtomFolder || folder.isEmpty()) {
        chain->fail(QStringLiteral("The job's target is not a folder for OP-Atom files."));
        return false;
    }
    // The folder must be new: files of a job are never written into, or moved out of, a folder that was there.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
        // Saved at once, because later calls may change errno.
        const int code = errno;
        chain->fail(code == EEXIST
                        ? QStringLiteral("The folder “%1” exists already; a job writes only into a folder it makes.")
                              .arg(folder)
                        : QStringLiteral("The folder “%1” could not be made: %2.").arg(folder, errnoText(code)));
        // Cleared because this folder is not the job's, which keeps run() from trying to remove
        // it.
        folder.clear();
        return false;
    }
    const QString inside = QDir(folder).filePath(kCreatingFolder);
    if (::mkdir(QFile::encodeName(inside).constData(), 0777) != 0) {
        // The folder name stays set here, so run() removes the empty folder that was just made.
        chain->fail(QStringLiteral("The folder “%1” could not be made: %2.").arg(inside, errnoText(errno)));
        return false;
    }
    creating = inside;
    LOG4CPLUS_INFO(
        logger(),
        logText(
            QStringLiteral("%1: writing %2 track files into “%3”").arg(name).arg(session->sinks.size()).arg(folder)));

    const AssetDescription& description = session->description;
    const QString base = fileNameBase(description.materialName);
    const MediaParameters& parameters = session->parameters;
    // The mob IDs the caller gives are the clip's packages; else the job's own stand.
    if (parameters.masterMobID()) {
        // A given ID that cannot be parsed is passed over, and the generated one stays.
        if (auto given = Core::UMID::fromString(*parameters.masterMobID())) materialPackage = *given;
    }
    if (parameters.physicalSourceMobID()) {
        if (auto given = Core::UMID::fromString(*parameters.physicalSourceMobID())) tapePackage = *given;
    }
    const QString creationTime = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Worked out once from the number of tracks, so the files reserve the same space for their
    // headers.
    const int reserved = Detail::reservedHeaderBytes(int(session->sinks.size()));
    QStringList paths;
    for (size_t index = 0; index < session->sinks.size(); ++index) {
        const std::shared_ptr<TrackSink>& sink = session->sinks[index];
        const AssetTrack& track = sink->track();
        Detail::OPAtomTrackFileSpec spec;
        // Gives names such as "Clip.V1.mxf" and "Clip.A2.mxf". Numbers do not repeat within a
        // kind, so no two tracks share a path.
        spec.path = QDir(creating).filePath(
            QStringLiteral("%1.%2%3.mxf")
                .arg(base)
                .arg(track.kind == AssetTrack::Kind::picture ? QStringLiteral("V") : QStringLiteral("A"))
                .arg(track.number));
        spec.picture = track.kind == AssetTrack::Kind::picture;
        spec.editRateNumerator = track.editRateNumerator;
        spec.editRateDenominator = track.editRateDenominator;
        spec.storedWidth = track.storedWidth;
        spec.storedHeight = track.storedHeight;
        spec.displayWidth = track.displayWidth;
        spec.displayHeight = track.displayHeight;
        // Pictures are looked up by track index; a track nobody described keeps the default in the
        // specification.
        if (const auto described = session->pictures.find(index); described != session->pictures.end())
            spec.pictures = described->second;
        spec.quantizationBits = track.quantizationBits;
        spec.timecodeBase = description.startTimecode.roundedTimecodeBase;
        spec.timecodeFrameCounter = description.startTimecode.frameCounter;
        spec.timecodeDropFrame = description.startTimecode.dropFrame;
        spec.materialName = description.materialName;
        spec.tapeName = parameters.tapeName() ? fromWide(*parameters.tapeName()) : QString();
        spec.companyName = fromWide(session->product.companyName);
        spec.productName = fromWide(session->product.productName);
        spec.productVersion = fromWide(session->product.productVersion.toString());
        spec.creationTime = creationTime;
        spec.reservedHeaderBytes = reserved;
        QString error;
        std::unique_ptr<Detail::OPAtomTrackFile> file = Detail::OPAtomTrackFile::create(spec, &error);
        // Files attached for earlier tracks stay with their sinks, and run() finishes them and
        // moves them out as partial.
        if (!file) {
            chain->fail(error);
            return false;
        }
        sink->attach(std::move(file), spec.path);
        paths << spec.path;
    }
    reportLocation(paths);
    return true;
}

Detail::OPAtomClipIdentity ChainProcessing::ChainManager::State::clipIdentity(
    std::optional<int64_t> pictureUnits) const {
    Detail::OPAtomClipIdentity clip;
    clip.materialPackage = materialPackage.bytes();
    clip.tapePackage = tapePackage.bytes();
    // The entries follow the order of the sinks, and run() picks the file package by the same
    // index.
    for (const auto& sink : session->sinks) {
        const AssetTrack& track = sink->track();
        Detail::OPAtomClipTrack entry;
        entry.picture = track.kind == AssetTrack::Kind::picture;
        entry.number = track.number;
        // The description was read only with UMIDs as FileMobIDs.
        if (const auto umid = Core::UMID::fromString(track.fileMobID.toStdWString())) entry.filePackage = umid->bytes();
        // Sound is counted in samples, as FFmpeg's muxer writes its tracks.
        entry.editRateNumerator = entry.picture ? int32_t(track.editRateNumerator) : 48000;
        // Matches the 48 kHz that the description reader insists on for sound.
        entry.editRateDenominator = entry.picture ? int32_t(track.editRateDenominator) : 1;
        // With a picture track, one common length applies to all tracks. In a job of sound alone,
        // a track goes by its own count.
        entry.duration = Detail::OPAtomTrackFile::trackDuration(entry.picture, pictureUnits.value_or(sink->pictures()),
                                                                track.editRateNumerator, track.editRateDenominator);
        clip.tracks.push_back(entry);
    }
    const std::array<uint16_t, 4> numbers = session->product.productVersion.numbers();
    clip.productVersion = {numbers[0], numbers[1], numbers[2], numbers[3],
                           uint16_t(session->product.productVersion.release())};
    // Text that is not a UUID gives a null one, and the product ID is then left out.
    const QUuid product(fromWide(session->product.productID));
    if (!product.isNull()) {
        const QByteArray bytes = product.toRfc4122();
        std::copy(bytes.begin(), bytes.end(), clip.productUID.begin());
        clip.hasProductUID = true;
    }
    return clip;
}

// Also serves a job whose start() failed, so that its files are closed and its folders tidied. The
// notifier's state, warning and progress callbacks in here come on the calling thread.
ProcessingState::StateId ChainProcessing::ChainManager::run() {
    State& state = *state_;
    // Both misuses fail the job before any file is touched.
    if (!state.started || state.ran) {
        state.chain->fail(QStringLiteral("The job was run without being started, or twice."));
        return ProcessingState::StateId::failed;
    }
    state.ran = true;
    const auto& sinks = state.session->sinks;
    state.chain->waitForTracks(sinks, state.notifier, state.progressInterval, state.startedAt);

    state.report(ProcessingState::StateId::finalizing);
    // Every file is as long as the first picture track: sound that runs on is cut, sound that ends early is
    // filled with silence, so that an editor takes the files as one clip.
    std::optional<int64_t> pictureUnits;
    for (const auto& sink : sinks) {
        // Further picture tracks do not change the length; without one it stays unset.
        if (!pictureUnits && sink->track().kind == AssetTrack::Kind::picture) pictureUnits = sink->pictures();
    }
    // Must come before the loop below, because the counts it reads fall to 0 once finish() has
    // released the files.
    Detail::OPAtomClipIdentity clip = state.clipIdentity(pictureUnits);
    QStringList written;
    for (size_t index = 0; index < sinks.size(); ++index) {
        // The other fields are the same for all files; this one names the package of the file
        // being finished.
        clip.filePackage = clip.tracks[index].filePackage;
        QString problem;
        const QString path = sinks[index]->finish(pictureUnits, clip, &problem);
        // A problem with one track does not stop the loop, so the remaining files are still
        // finished.
        if (!problem.isEmpty()) state.chain->fail(problem);
        if (!path.isEmpty()) written << path;
    }
    // The files leave "Creating" together, and only now: marked as partial when the job failed.
    const bool complete = !state.chain->hasFailed();
    QStringList moved;
    for (const QString& path : written) {
        QString name = QFileInfo(path).fileName();
        // Drops just the last suffix: "Clip.V1.mxf" becomes "Clip.V1 (partial).mxf". The test was
        // made before this loop, so a failed move does not change how later files are named.
        if (!complete) name = QFileInfo(name).completeBaseName() + QStringLiteral(" (partial).mxf");
        const QString destination = QDir(state.folder).filePath(name);
        // A file that cannot be moved stays where it is, and the job fails while the others are
        // still moved.
        if (QFile::exists(destination) || !QFile::rename(path, destination)) {
            state.chain->fail(
                QStringLiteral("The file “%1” could not be moved out of the “Creating” folder.").arg(path));
            continue;
        }
        moved << destination;
    }
    // rmdir removes only an empty folder, so a file left behind keeps "Creating" in place.
    if (!state.creating.isEmpty() && QDir(state.folder).rmdir(kCreatingFolder)) state.creating.clear();
    // Takes away the job's own folder when nothing came of it; it too stays if something is still
    // inside.
    if (moved.isEmpty() && !state.folder.isEmpty() && QDir().rmdir(state.folder)) state.folder.clear();
    if (!moved.isEmpty()) state.reportLocation(moved);

    // Sent even when nothing is new, so the notifier gets the final count.
    state.chain->reportProgress(state.notifier, state.startedAt);
    // Asked again because moving the files may have failed after the earlier test.
    const bool failed = state.chain->hasFailed();
    if (failed) {
        LOG4CPLUS_ERROR(logger(), logText(QStringLiteral("%1: the job failed").arg(state.name)));
    } else {
        LOG4CPLUS_INFO(logger(), logText(QStringLiteral("%1: %2 track files written into “%3”")
                                             .arg(state.name)
                                             .arg(moved.size())
                                             .arg(state.folder)));
    }
    const auto result = failed ? ProcessingState::StateId::failed : ProcessingState::StateId::finished;
    // The last callback of the job; by now the files have their final places.
    state.report(result);
    return result;
}

// Built on first use; the language makes the first call from several threads construct it once.
IOFactory& IOFactory::getInstance() {
    static IOFactory factory;
    return factory;
}

// Copies the settings, so later changes to the job do not reach the session. Input and target must
// both be set up by then.
Core::SharedPtr<MediaSession> IOFactory::createMediaSession(JobDefinition& job) {
    JobDefinition::State& state = *job.state_;
    if (!state.input || !state.description) throw Exception(L"The job has no input.");
    if (!state.target) throw Exception(L"The job has no target.");
    auto session = std::make_shared<MediaSession>();
    session->description = *state.description;
    session->sinks = state.input->sinks();
    session->target = *state.target;
    session->product = state.product;
    session->parameters = state.parameters;
    session->pictures = state.pictures;
    return session;
}

Core::SharedPtr<ChainProcessing::ChainManager> IOFactory::createChainManager(
    const Core::SharedPtr<MediaSession>& session, const std::wstring& name) {
    if (!session) throw Exception(L"A chain needs a session.");
    // The exchange claims the session in one step, so of two threads just one gets a chain for it.
    if (session->hasChain.exchange(true)) throw Exception(L"The session has a chain already.");
    auto state = std::make_unique<ChainProcessing::ChainManager::State>();
    state->session = session;
    state->name = fromWide(name);
    // The state holds the chain strongly while the sinks hold it weakly, so the chain ends with
    // its manager.
    state->chain = std::make_shared<Chain>();
    return std::make_shared<ChainProcessing::ChainManager>(std::move(state));
}

}  // namespace MediaProcessor
