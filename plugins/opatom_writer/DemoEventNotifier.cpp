/*
 * Turns a media library's progress, warning, state and file-location callbacks into lines in the
 * shared log, and fills in the parameter and asset objects such a library run takes. The reporting
 * callbacks return at once when silenced, and otherwise build a wide string that goes through one
 * writer, which filters by severity. The location callback does more: once the media file sits
 * outside the library's working folder, it queues the cleanup block on the global dispatch queue.
 * The two free functions at the end keep no state and only write to the object passed in.
 */
#include "plugins/opatom_writer/DemoEventNotifier.h"

#include <QByteArray>
#include <QString>

#include "Platform/Dispatch.h"

namespace MediaProcessor::Demos::Common {

DemoEventNotifier::DemoEventNotifier(CleanupBlock cleanupBlock, Platform::DispatchGroup* group)
    : cleanupBlock_(std::move(cleanupBlock)), group_(group) {}

DemoEventNotifier::~DemoEventNotifier() = default;

// Silencing stops more than the log lines: a location change that arrives meanwhile returns before
// the cleanup block is queued.
void DemoEventNotifier::silentNotifications(bool silent) { silent_ = silent; }

void DemoEventNotifier::setCleanupBlock(CleanupBlock cleanupBlock) { cleanupBlock_ = std::move(cleanupBlock); }

// Standard output belongs to the command line's status lines, so the console lines join the other loggers'
// in the one log sink on standard error, under the level the command line sets.
void DemoEventNotifier::writeLine(Platform::LogSeverity severity, const std::wstring& line) const {
    if (!Platform::isLogged(severity)) return;
    Platform::writeLogLine(QByteArray(Platform::logSeverityName(severity)) + ' ' +
                           QString::fromStdWString(line).toUtf8());
}

void DemoEventNotifier::onProgress(const MediaProcessor::IProgress& progress, int64_t) {
    if (silent_) return;
    writeLine(Platform::LogSeverity::info, L"TolvaneEventNotifier::onProgress: " +
                                               std::to_wstring(progress.getProgressItem().getCurrentCount()) +
                                               L" units.");
}

void DemoEventNotifier::onWarning(const MediaProcessor::IWarning& warning) {
    if (silent_) return;
    writeLine(Platform::LogSeverity::warning, L"TolvaneEventNotifier::onWarning: " + warning.getText() + L".");
}

void DemoEventNotifier::onStateUpdate(const MediaProcessor::ProcessingState& state) {
    if (silent_) return;
    writeLine(Platform::LogSeverity::info, L"TolvaneEventNotifier::onStateUpdate: " +
                                               MediaProcessor::ProcessingState::getStringFromStateId(state.getState()) +
                                               L".");
}

// The folder's own name decides, found by cutting the path at its last two separators, either
// slash or backslash. "/vol/Creating/a.mxf" gives "Creating" and queues nothing, while
// "/vol/1/a.mxf" gives "1" and queues the block. A path with fewer than two separators, such as
// "1/a.mxf", also queues nothing. The block stays set afterwards, so a later change that qualifies
// queues it again.
void DemoEventNotifier::onMediaAssetLocationChanged(const MediaProcessor::FileBasedAsset& asset) {
    if (silent_) return;
    writeLine(Platform::LogSeverity::info, L"TolvaneEventNotifier::onMediaAssetLocationChanged.");
    const std::optional<std::wstring> path = asset.mediaFilePath(0);
    if (!path) return;
    const size_t separator = path->find_last_of(L"/\\");
    if (separator == std::wstring::npos) return;
    const std::wstring folder = path->substr(0, separator);
    const size_t folderSeparator = folder.find_last_of(L"/\\");
    if (folderSeparator == std::wstring::npos) return;
    // While the library still writes inside its "Creating" folder the files are not to be touched.
    if (folder.substr(folderSeparator + 1) == L"Creating" || !cleanupBlock_) return;
    // The group is optional; with one, the block counts as part of the group's work, so a wait on
    // the group covers it.
    if (group_) {
        group_->async(Platform::DispatchQueue::global(), cleanupBlock_);
    } else {
        Platform::DispatchQueue::global()->async(cleanupBlock_);
    }
}

// Empty strings, a negative start position and a zero head offset leave the parameter as it was.
void setMediaParameters(MediaProcessor::MediaParameters& parameters, const std::wstring& masterMobID,
                        const std::wstring& physicalSourceMobID, const std::wstring& tapeName,
                        const std::wstring& descriptorTypeName, int64_t timecodeTrackStartPosition,
                        uint64_t headFrameOffset) {
    using Type = MediaProcessor::MediaParameters::PhysicalSourceDescriptorType;
    if (!masterMobID.empty()) parameters.setMasterMobID(masterMobID);
    if (!physicalSourceMobID.empty()) parameters.setPhysicalSourceMobID(physicalSourceMobID);
    if (!tapeName.empty()) parameters.setTapeName(tapeName);
    // The match is exact and case-sensitive: "TAPE" gives tape, and other non-empty names, "tape"
    // included, give import.
    if (!descriptorTypeName.empty())
        parameters.setPhysicalSourceDescriptorType(descriptorTypeName == L"TAPE" ? Type::tape : Type::import);
    // Zero is a real start position and is set.
    if (timecodeTrackStartPosition >= 0) parameters.setTimecodeTrackStartPosition(timecodeTrackStartPosition);
    if (headFrameOffset != 0) parameters.setHeadFrameOffset(headFrameOffset);
}

// One path serves as both metadata and media file; the two flags are ignored.
void populateFileBasedAsset(MediaProcessor::FileBasedAsset& asset, const std::wstring& path, int32_t assetKind, bool,
                            bool) {
    asset.setAssetKind(assetKind);
    asset.setMetaFilePath(path);
    asset.appendMediaFilePath(path);
}

}  // namespace MediaProcessor::Demos::Common
