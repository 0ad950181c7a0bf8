// The event notifier the plug-in hands to each MediaProcessor job: it writes the job's progress, warnings,
// states and file locations as lines of the log sink (warnings at warning level, the rest at info), and
// queues the working folder's clean-up once the library reports the files outside its "Creating" folder.
// Also the two helpers that fill the library's media parameters and file-based target.
#pragma once

#include <functional>
#include <string>

#include "Frameworks/MediaProcessor/MediaProcessor.h"
#include "Platform/LogSink.h"

namespace Platform {
class DispatchGroup;
}

namespace MediaProcessor::Demos::Common {

class DemoEventNotifier : public MediaProcessor::IEventNotifier {
public:
    using CleanupBlock = std::function<void()>;

    // The clean-up is queued on the global concurrent queue; with a group, inside that group, so that a
    // wait on the group covers it. The group must outlive every clean-up queued.
    explicit DemoEventNotifier(CleanupBlock cleanupBlock, Platform::DispatchGroup* group = nullptr);
    ~DemoEventNotifier() override;

    // Silent: no console lines and no clean-up.
    void silentNotifications(bool silent);
    void setCleanupBlock(CleanupBlock cleanupBlock);

    void onProgress(const MediaProcessor::IProgress& progress, int64_t ignored) override;
    void onWarning(const MediaProcessor::IWarning& warning) override;
    void onStateUpdate(const MediaProcessor::ProcessingState& state) override;
    void onMediaAssetLocationChanged(const MediaProcessor::FileBasedAsset& asset) override;

private:
    void writeLine(Platform::LogSeverity severity, const std::wstring& line) const;

    bool silent_ = false;
    CleanupBlock cleanupBlock_;
    Platform::DispatchGroup* group_;
};

// Sets the master and physical source mob IDs and the tape name when they are not empty, the physical
// source descriptor type when its name is not empty ("TAPE" is a tape, any other name an import), the
// timecode track start position when it is 0 or more and the head frame offset when it is not 0.
void setMediaParameters(MediaProcessor::MediaParameters& parameters, const std::wstring& masterMobID,
                        const std::wstring& physicalSourceMobID, const std::wstring& tapeName,
                        const std::wstring& descriptorTypeName, int64_t timecodeTrackStartPosition,
                        uint64_t headFrameOffset);

// The asset kind, and the path as both the meta file path and the first media file path.
void populateFileBasedAsset(MediaProcessor::FileBasedAsset& asset, const std::wstring& path, int32_t assetKind,
                            bool unused1, bool unused2);

}  // namespace MediaProcessor::Demos::Common
