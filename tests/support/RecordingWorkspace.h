// A workspace that records what it is asked to open or reveal, and opens nothing.
#pragma once

#include <QList>
#include <QUrl>

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

namespace TestSupport {

// Plays the system workspace in tests: single-address opens and reveal requests go into public
// lists for the test to read, and the remaining calls give empty or false answers, as if no
// application were found.
class RecordingWorkspace : public TLVSystemServicesInjection::SystemWorkspace {
public:
    // Records the address even when opens is false, so a test can check the attempt as well as the
    // handling of a refusal.
    bool open(const QUrl& url) override {
        opened << url;
        return opens;
    }
    TLVSystemServicesInjection::RunningApplication open(const QList<QUrl>&, const QUrl&,
                                                        const TLVSystemServicesInjection::OpenConfiguration&) override {
        return {};
    }
    std::optional<QUrl> urlForApplication(const QUrl&) override { return std::nullopt; }
    std::optional<QUrl> urlForApplication(const QMimeType&) override { return std::nullopt; }
    std::optional<QUrl> urlForApplicationWithBundleIdentifier(const QString&) override { return std::nullopt; }
    QIcon icon(const QMimeType&) override { return {}; }
    bool setIcon(const std::optional<QImage>&, const QString&,
                 TLVSystemServicesInjection::IconCreationOptions) override {
        return false;
    }
    void activateFileViewerSelecting(const QList<QUrl>& urls) override { revealed << urls; }

    QList<QUrl> opened;
    // Whether a program to open addresses is there.
    bool opens = true;
    // One entry per call, so one call with two files differs from two calls with one.
    QList<QList<QUrl>> revealed;
};

}  // namespace TestSupport
