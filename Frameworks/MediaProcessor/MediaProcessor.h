// Our stand-in for Avid's MediaProcessor library: a job reads a MediaAssetDescription XML document, takes the
// samples of each described track pushed into that track's sink, and writes one OP-Atom MXF file per track
// (VC-3 pictures, mono 48 kHz PCM sound). Files are made in a "Creating" folder inside the target folder and
// leave it together once every track has ended. Text is wide: one wchar_t per Unicode code point.
#pragma once

#include <log4cplus/appender.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace MediaProcessor {

// What the library throws when a job cannot be set up; text() says why in words for the user.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::wstring& text);
    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};

namespace Core {

template <typename T>
using SharedPtr = std::shared_ptr<T>;

// A SMPTE basic UMID (32 bytes): the label for a UUID-made material number, then a random UUID.
class UMID {
public:
    static UMID create();
    // "urn:smpte:umid:" followed by eight dot-separated groups of eight lower-case hexadecimal digits.
    std::wstring toString() const;
    // The UMID of such a text; none for any other text.
    static std::optional<UMID> fromString(const std::wstring& text);
    bool operator==(const UMID&) const = default;
    const std::array<uint8_t, 32>& bytes() const { return bytes_; }

private:
    std::array<uint8_t, 32> bytes_{};
};

}  // namespace Core

// Services a host may offer the library; it asks nothing of them yet.
class IHostInterface {
public:
    virtual ~IHostInterface() = default;
};

// Once per process, before any job: the library's own log lines go to the appender.
void initializeWithLogger(const log4cplus::SharedAppenderPtr& appender, IHostInterface* host);

class ProductVersion {
public:
    enum class ReleaseVersion : int32_t {
        unknown = 0,
        development = 1,
        alpha = 2,
        beta = 3,
        candidate = 4,
        released = 5,
    };
    ProductVersion() = default;
    ProductVersion(uint16_t major, uint16_t minor, uint16_t tertiary, uint16_t patch, ReleaseVersion release);
    // "major.minor.tertiary.patch".
    std::wstring toString() const;
    // Major, minor, tertiary and patch.
    std::array<uint16_t, 4> numbers() const { return {major_, minor_, tertiary_, patch_}; }
    ReleaseVersion release() const { return release_; }

private:
    uint16_t major_ = 0, minor_ = 0, tertiary_ = 0, patch_ = 0;
    ReleaseVersion release_ = ReleaseVersion::unknown;
};

// Who made the files: written into each file's identification.
struct UserProductInfo {
    std::wstring companyName;
    std::wstring productName;
    std::wstring productFamily;
    ProductVersion productVersion;
    std::wstring productID;  // a UUID in text form
};

// Source facts recorded with the material.
class MediaParameters {
public:
    enum class PhysicalSourceDescriptorType : int32_t { tape = 0, import = 1 };

    void setMasterMobID(const std::wstring& id) { masterMobID_ = id; }
    const std::optional<std::wstring>& masterMobID() const { return masterMobID_; }
    void setPhysicalSourceMobID(const std::wstring& id) { physicalSourceMobID_ = id; }
    const std::optional<std::wstring>& physicalSourceMobID() const { return physicalSourceMobID_; }
    // The tape (reel) the material comes from.
    void setTapeName(const std::wstring& name) { tapeName_ = name; }
    const std::optional<std::wstring>& tapeName() const { return tapeName_; }
    void setPhysicalSourceDescriptorType(PhysicalSourceDescriptorType type) { descriptorType_ = type; }
    const std::optional<PhysicalSourceDescriptorType>& physicalSourceDescriptorType() const { return descriptorType_; }
    void setTimecodeTrackStartPosition(int64_t position) { timecodeStart_ = position; }
    const std::optional<int64_t>& timecodeTrackStartPosition() const { return timecodeStart_; }
    void setHeadFrameOffset(uint64_t offset) { headFrameOffset_ = offset; }
    uint64_t headFrameOffset() const { return headFrameOffset_; }

private:
    std::optional<std::wstring> masterMobID_;
    std::optional<std::wstring> physicalSourceMobID_;
    std::optional<std::wstring> tapeName_;
    std::optional<PhysicalSourceDescriptorType> descriptorType_;
    std::optional<int64_t> timecodeStart_;
    uint64_t headFrameOffset_ = 0;
};

// Where an asset's files are: a meta file path (for a target: the folder the files go to) and its media files.
class FileBasedAsset {
public:
    // Asset kinds: 1 is a folder of OP-Atom MXF files, one per track.
    static constexpr int32_t kOPAtomFolder = 1;

    void setAssetKind(int32_t kind) { kind_ = kind; }
    int32_t assetKind() const { return kind_; }
    void setMetaFilePath(const std::wstring& path) { metaFilePath_ = path; }
    const std::wstring& metaFilePath() const { return metaFilePath_; }
    void appendMediaFilePath(const std::wstring& path) { mediaFilePaths_.push_back(path); }
    size_t mediaFilePathCount() const { return mediaFilePaths_.size(); }
    std::optional<std::wstring> mediaFilePath(size_t index) const;

private:
    int32_t kind_ = 0;
    std::wstring metaFilePath_;
    std::vector<std::wstring> mediaFilePaths_;
};

class ProgressItem {
public:
    explicit ProgressItem(uint64_t count = 0) : count_(count) {}
    // Elements written so far, over all tracks of the job.
    uint64_t getCurrentCount() const { return count_; }

private:
    uint64_t count_;
};

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual const ProgressItem& getProgressItem() const = 0;
};

class IWarning {
public:
    virtual ~IWarning() = default;
    virtual std::wstring getText() const = 0;
};

class ProcessingState {
public:
    enum class StateId : int32_t { idle = 0, initialized = 1, running = 2, finalizing = 3, finished = 4, failed = 5 };
    explicit ProcessingState(StateId state = StateId::idle) : state_(state) {}
    StateId getState() const { return state_; }
    // "Idle", "Initialized", "Running", "Finalizing", "Finished", "Failed".
    static std::wstring getStringFromStateId(StateId state);

private:
    StateId state_;
};

// Told of a job's progress; called on the library's threads, never two calls of one job at once.
class IEventNotifier {
public:
    virtual ~IEventNotifier() = default;
    // The count, and the milliseconds since the job started.
    virtual void onProgress(const IProgress& progress, int64_t elapsedMilliseconds) = 0;
    virtual void onWarning(const IWarning& warning) = 0;
    virtual void onStateUpdate(const ProcessingState& state) = 0;
    // The job's files are now at the asset's media file paths: first inside the "Creating" folder while
    // they are written, then, once every track has ended, in the target folder itself.
    virtual void onMediaAssetLocationChanged(const FileBasedAsset& asset) = 0;
};

namespace DataIO {

// Bytes of one element, at an aligned address.
class MPBufferHolder {
public:
    // alignment: a power of two.
    MPBufferHolder(size_t size, size_t alignment);
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const;
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_;
};

struct Rational {
    int64_t numerator = 0;
    int64_t denominator = 1;
};

// One element of a track: a picture, or a run of sound frames. The buffer is read during the push only.
class MPElementUnit {
public:
    MPElementUnit(const MPBufferHolder& buffer, std::optional<Rational> position)
        : buffer_(&buffer), position_(position) {}
    const MPBufferHolder& buffer() const { return *buffer_; }
    // Kept for the caller's bookkeeping; elements are placed one after the other.
    const std::optional<Rational>& position() const { return position_; }

private:
    const MPBufferHolder* buffer_;
    std::optional<Rational> position_;
};

// The entry of one track. Thread-safe; sinks of different tracks take elements at the same time.
class IMPSink {
public:
    virtual ~IMPSink() = default;
    // Writes the element to the track's file. False when it was not written: the job has not started or
    // has failed, the track has ended, or the element is not one the track can hold.
    virtual bool push(const MPElementUnit& element) = 0;
    // No more elements for this track; later calls do nothing.
    virtual void endOfStream() = 0;
};

}  // namespace DataIO

// The tracks of a job's sample-based input, in the order of the asset description.
class ISampleBasedPushInputAsset {
public:
    virtual ~ISampleBasedPushInputAsset() = default;
    virtual size_t sinkCount() const = 0;
    // Null for an index past the last track.
    virtual Core::SharedPtr<DataIO::IMPSink> getSink(size_t index) const = 0;
};

class MediaSession;

// What a picture track's pictures are beyond what the asset description says of them, as the host knows them:
// the order of their fields and their colour. Each goes into the track's file where its picture descriptor has
// a place for it.
struct PictureDescription {
    enum class FieldOrder : int32_t { progressive = 0, topFieldFirst = 1, bottomFieldFirst = 2 };
    FieldOrder fieldOrder = FieldOrder::progressive;
    // Code points of ITU-T H.273; 2 (unspecified), or a value without an MXF label, leaves the item out.
    int32_t colorPrimaries = 2;
    int32_t transferCharacteristics = 2;
    int32_t matrixCoefficients = 2;
    // The mastering display of HDR pictures (SMPTE ST 2086), as ISO/IEC 23001-8 lays out its colour volume: the
    // chromaticities of its green, blue and red primaries and of its white point, x then y, in units of 0.00002
    // (16 bits each), then its most and least luminance in units of 0.0001 cd/m2 (32 bits each), big-endian.
    std::optional<std::array<uint8_t, 24>> masteringDisplay;
};

// What one job reads and writes. Move-only; whatever it hands out lives as long as it does.
class JobDefinition {
public:
    JobDefinition();
    ~JobDefinition();
    JobDefinition(JobDefinition&&) noexcept;
    JobDefinition& operator=(JobDefinition&&) noexcept;

    // Reads the asset description (UTF-8 XML, `length` bytes) and makes one sink per track. Throws Exception
    // when the document is not one the library can write.
    ISampleBasedPushInputAsset* setupSampleBasedPushInput(const char* bytes, size_t length);
    // The target for the files, for the caller to fill with populate-style setters.
    FileBasedAsset& setupFileBasedTarget(const UserProductInfo& info);
    MediaParameters& mediaParameters();
    // Describes the pictures of the track at `trackIndex` (the order of the asset description), once the input
    // is set up and before the session is made; a picture track not described is progressive and says nothing
    // of its colour. Throws Exception for an index that is not a picture track's.
    void describePictures(size_t trackIndex, const PictureDescription& description);

private:
    friend class IOFactory;
    struct State;
    std::unique_ptr<State> state_;
};

namespace ChainProcessing {

// Runs one session: start() makes the target folder and the files, run() waits for every track to end and
// then finishes and moves the files.
class ChainManager {
public:
    ~ChainManager();
    ChainManager(const ChainManager&) = delete;
    ChainManager& operator=(const ChainManager&) = delete;

    // Creates the target folder (which must not exist yet; its parent must), its "Creating" folder and one
    // file per track, and opens the sinks. Progress is reported after every `progressUnits` elements and
    // at least every `progressMilliseconds` while elements come. False when the job could not start
    // (errorText() says why); run() then finishes at once. The notifier must outlive run().
    bool start(IEventNotifier* notifier, uint32_t progressUnits, uint32_t progressMilliseconds);
    // Returns once every sink has ended and the files are finished and moved: finished, or failed when any
    // track could not be written completely or the job was cancelled (its files then carry " (partial)" in
    // their names). Every file is as long as the pictures of the first picture track, and each carries the
    // one material package of the job, listing every track.
    ProcessingState::StateId run();
    // Stops the job from any thread: every sink ends and takes nothing more, and the files are finished as
    // they stand, as partial ones.
    void cancel();
    // Why the job failed; empty when it did not.
    std::wstring errorText() const;

    // Made by IOFactory only: State is the chain's own.
    struct State;
    explicit ChainManager(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

}  // namespace ChainProcessing

class IOFactory {
public:
    static IOFactory& getInstance();
    // A session over the job's input and target. Throws Exception when either is missing.
    Core::SharedPtr<MediaSession> createMediaSession(JobDefinition& job);
    // The one chain manager of a session. Throws Exception for a session that has one already.
    Core::SharedPtr<ChainProcessing::ChainManager> createChainManager(const Core::SharedPtr<MediaSession>& session,
                                                                      const std::wstring& name);

private:
    IOFactory() = default;
};

}  // namespace MediaProcessor
