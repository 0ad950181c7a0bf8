/*
 * Builds the feature items of a batch and guards their values for use from several threads. The
 * named factories differ only in the strings they hand to one shared builder, which fills a fresh
 * item and loads its icon by resource name before anyone else holds the pointer. From then on the
 * texts and the icon are read and written under the item's mutex, while the on/off state is an
 * atomic that takes no lock and is the one value whose change is signalled.
 */
#include "Vano/Presets/XQVanoLibraryItem.h"

#include "PellixKit/Core/ResourceBundle.h"

namespace {

// The platform's standard action icon, under our own resource name.
const QString kActionImageName = QStringLiteral("action");

}  // namespace

XQVanoLibraryItemPtr XQVanoLibraryItem::create() {
    // The item must be owned by a shared pointer from the start, because copyWithZone() calls
    // shared_from_this(), which throws std::bad_weak_ptr on an object no shared pointer owns.
    auto item = std::make_shared<XQVanoLibraryItem>(Token{});
    item->iconImage_ = imageNamed(kActionImageName);
    return item;
}

// Writes the members directly, without the mutex, since no other thread can reach the item before
// it is returned. The enabled state is not a parameter, so it keeps its initial false.
XQVanoLibraryItemPtr XQVanoLibraryItem::feature(const QString& itemID, const QString& name, const QString& description,
                                                const QString& iconName) {
    auto item = std::make_shared<XQVanoLibraryItem>(Token{});
    item->itemID_ = itemID;
    item->itemName_ = name;
    item->itemDescription_ = description;
    item->iconImage_ = imageNamed(iconName);
    return item;
}

XQVanoLibraryItemPtr XQVanoLibraryItem::overlaysLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.overlay"), QStringLiteral("Video Overlays"),
                   QStringLiteral("Burn in text and metadata over your video frame."), QStringLiteral("overlays"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::lutLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.lutenable"), QStringLiteral("LUT"),
                   QStringLiteral("Apply a LUT to output visuals."), QStringLiteral("lut"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::retimingLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.retiming"), QStringLiteral("Framerate Adjustment"),
                   QStringLiteral("Retime existing footage to apply speed changes."), QStringLiteral("retime"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::scalingLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.framescaling"), QStringLiteral("Frame Resizing"),
                   QStringLiteral("Scale footage to a target frame size."), QStringLiteral("scale_frame"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::targetBitratesLibraryItem() {
    return feature(
        QStringLiteral("com.vuvezezovuzu.vellorin.targetbitrate"), QStringLiteral("Encoder Advanced Options"),
        QStringLiteral("Set profile and target bit rates for H.264 and HEVC outputs."), QStringLiteral("h264options"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::stripEmptyAudioLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.stripemptyaudio"), QStringLiteral("Remove Audio Channels"),
                   QStringLiteral("Remove audio channels from output files."), QStringLiteral("remove_silent_tracks"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::colorConversionLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.colorconversion"), QStringLiteral("Color Conversion"),
                   QStringLiteral("Convert output files to a target colorspace."), QStringLiteral("color_conversion"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::timecodeOverwriteLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.timecodeoverwrite"), QStringLiteral("Timecode Overwrite"),
                   QStringLiteral("Overwrite timecode with source file dates."), QStringLiteral("1337"));
}

XQVanoLibraryItemPtr XQVanoLibraryItem::mirrorSourceLibraryItem() {
    return feature(QStringLiteral("com.vuvezezovuzu.vellorin.folderhierarchy"),
                   QStringLiteral("Recreate Source Folders"),
                   QStringLiteral("Preserve each clip\u2019s folder structure on your destination."),
                   QStringLiteral("mirror_source_folder"));
}

QString XQVanoLibraryItem::itemID() const {
    // The returned copy is made before the guard releases the mutex, so a concurrent setter cannot
    // change the string midway. Each accessor locks by itself: reading the name and then the
    // description may combine values from before and after another thread's update.
    std::lock_guard lock(mutex_);
    return itemID_;
}

void XQVanoLibraryItem::setItemID(const QString& value) {
    std::lock_guard lock(mutex_);
    itemID_ = value;
}

QString XQVanoLibraryItem::itemName() const {
    std::lock_guard lock(mutex_);
    return itemName_;
}

void XQVanoLibraryItem::setItemName(const QString& value) {
    std::lock_guard lock(mutex_);
    itemName_ = value;
}

QString XQVanoLibraryItem::itemDescription() const {
    std::lock_guard lock(mutex_);
    return itemDescription_;
}

void XQVanoLibraryItem::setItemDescription(const QString& value) {
    std::lock_guard lock(mutex_);
    itemDescription_ = value;
}

QImage XQVanoLibraryItem::iconImage() const {
    std::lock_guard lock(mutex_);
    return iconImage_;
}

void XQVanoLibraryItem::setIconImage(const QImage& value) {
    std::lock_guard lock(mutex_);
    iconImage_ = value;
}

void XQVanoLibraryItem::setEnabled(bool value) {
    // The exchange stores the value and yields the old one in a single step, so of two threads
    // switching a disabled item on, one sees false and emits, the other sees true and stays
    // silent. No lock is held during the emit, so a directly connected slot may call itemName()
    // without deadlocking on the non-recursive mutex.
    if (enabled_.exchange(value) != value) emit enabledChanged(value);
}

QImage XQVanoLibraryItem::imageNamed(const QString& name) {
    const QUrl url =
        PellixKit::Bundle::module().urlForResource(QStringLiteral("images/") + name, QStringLiteral("png"));
    // "lut" is looked up as "images/lut" with type "png". A file that is found but cannot be
    // decoded also gives a null image, so callers must test isNull().
    return url.isEmpty() ? QImage() : QImage(url.toLocalFile());
}
