// Metadata for the tests of the metadata editors: items made as the add-metadata sheet makes them, and a clip's
// container with a conflict and values of several kinds.
#pragma once

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"

namespace MetadataFixtures {

// An item of the common key's kind, under a key and key space, holding the value.
inline XQMetadataItemPtr item(const QString& commonKey, const QString& key, const QString& keySpace,
                              const QVariant& value) {
    XQMetadataItemPtr made = XQMetadataItem::metadataItemForKey(commonKey);
    made->setKey(key);
    made->setKeySpace(keySpace);
    made->setMetadataValue(value);
    return made;
}

// Two disagreeing reels (A001 under "tmcd", B002 under "mdta"), a rotation of 90, a timecode of 01:00:00:00 at
// 25 fps and a location, in that order.
inline XQMetadataContainerPtr clipMetadata() {
    auto container = XQMetadataContainer::container();
    container->addValue(item("reel", "reel", "tmcd", "A001"));
    container->addValue(item("reel", "com.vuvezezovuzu.vellorin.reel", "mdta", "B002"));
    container->addValue(item("rotation", "rotation", "vide", 90.0));
    container->addValue(item(
        "timecode", "timecode", "tmcd",
        QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate("01:00:00:00", kXQVKFrameRate25))));
    container->addValue(item("location", "com.apple.quicktime.location.ISO6709", "mdta",
                             QVariant::fromValue(XQMetadataGPSCoordinate{48.85837, 2.294481})));
    return container;
}

}  // namespace MetadataFixtures
