// A small clip made for the pre-flight, as the settings pane's tests hand it to the batch builder: the pre-flight
// names outputs from the clip's file and reads nothing else of it.
#pragma once

#include <memory>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "Vano/Pipeline/XQVanoSourceClipItem.h"
#include "tests/support/MediaMaker.h"

namespace SettingsTestSupport {

// Null when the clip could not be made.
inline std::shared_ptr<XQVanoSourceClipItem> makePreflightClip() {
    TestSupport::ClipSpec spec;
    spec.width = 64;
    spec.height = 48;
    spec.frames = 5;
    const QString clip = TestSupport::makeClip(spec);
    if (clip.isEmpty()) return nullptr;
    auto source = std::make_shared<XQVanoSourceClipItem>();
    source->setClipitem(XQVKClipItem::clipItemWithURL(QUrl::fromLocalFile(clip)));
    source->setClipLoaded(true);
    return source;
}

}  // namespace SettingsTestSupport
