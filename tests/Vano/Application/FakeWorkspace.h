// A workspace that records the addresses it is asked to open and opens nothing.
#pragma once

#include <QList>
#include <QUrl>

#include "TLVSystemServicesInjection/System workspace/SystemWorkspace.h"

// Stands in for the system workspace in tests: opening a single URL appends it to a public list,
// which a test can then inspect in call order, and reports success. The other overrides have no
// effect and return empty values or false.
class FakeWorkspace : public TLVSystemServicesInjection::SystemWorkspace {
public:
    QList<QUrl> opened;
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    // Nothing is recorded here, so URLs opened through this overload do not show up in the list.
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
    void activateFileViewerSelecting(const QList<QUrl>&) override {}
};
