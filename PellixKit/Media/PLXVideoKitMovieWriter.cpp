/*
 * Writes a movie file by encoding uncompressed 4:2:0 pictures and passing sound samples through
 * with their bytes unchanged. One movie object is shared by the writer and its track writers, and
 * it is also where they read the reason when a write fails. A picture goes from pictureOf() to an
 * encoder opened on the track's first picture, and whatever the encoder gives back goes to the
 * file through writeEncoded(). Sound needs no such stage: its format is fixed at construction and
 * its samples are wrapped and stored at once. Call finishTrack() on the tracks before
 * finishWriting(), since finishing the movie here does not drain the picture encoders.
 */
#include "PellixKit/Media/PLXVideoKitMovieWriter.h"

#include <cstring>

#include "Frameworks/XQVK/XQVKMovieWriter.h"
#include "Frameworks/XQVKTranscode/XQVKPictureEncoder.h"
#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXSampleCoreVideoBuffer.h"

namespace PellixKit {

namespace {

// Both the read-in-place test and the copied picture use this layout, so the encoder meets one
// layout whichever way a picture came.
constexpr FourCharCode kPictureLayout = XQVKFourCC("y420");

// The thrown value carries no text, so the reason goes to the log first. Being noreturn, it lets
// callers go on after a failed check as if the check had held, and lets the codec switch end
// without a value.
[[noreturn]] void refuse(const QString& reason) {
    logger().error(reason);
    throw PLXMovieWriterError::notSupported;
}

// The sample's picture, read in place when it is one of the video kit's "y420" pictures, else its planes copied into
// one.
XQVKPicturePtr pictureOf(PLXVideoSample& sample) {
    // The cast gives null for other kinds of sample, which then fall through to the copy. A
    // picture returned here is shared with the sample, not duplicated.
    if (auto* buffer = dynamic_cast<PLXSampleCoreVideoBuffer*>(&sample);
        buffer && buffer->buffer()->layout() == kPictureLayout)
        return buffer->buffer();
    const PLXVideoMediaDescription& description = sample.description();
    const double width = description.encodedSize().width(), height = description.encodedSize().height();
    // The range test is written as a negation so that a NaN side, for which every comparison is
    // false, is refused too. It also keeps the conversions to int below within range.
    if (description.codec() != PLXCodecFourCC::uncompressedYCbCr8bit420Planar || !sample.isPlanar() ||
        !(width >= 1 && width < 65536 && height >= 1 && height < 65536))
        return nullptr;
    XQVKPicturePtr picture = XQVKPicture::pictureWithLayout(kPictureLayout, int(width), int(height));
    if (!picture) return nullptr;
    // A chroma row length the description lacks becomes 0. That is below the one byte or more a
    // row needs, so the copy refuses the picture instead of reading with a wrong stride.
    const std::int64_t rows[3] = {description.rowBytes(), description.rowBytes2().value_or(0),
                                  description.rowBytes3().value_or(0)};
    const bool copied = sample.lockedAccessPlanarReadOnly(
        [&](const std::uint8_t* p0, const std::uint8_t* p1, const std::uint8_t* p2, const std::uint8_t*,
            std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t) {
            const std::uint8_t* sources[3] = {p0, p1, p2};
            const std::int64_t sizes[3] = {s0, s1, s2};
            for (int plane = 0; plane < 3; ++plane) {
                const XQVKPicturePlane& target = picture->plane(plane);
                // Chroma sides are halved rounding up, so an odd width keeps its last column: 1919
                // pixels need 1919 luma bytes and (1919 + 1) / 2 = 960 bytes in each chroma row.
                const std::int64_t bytes = plane == 0 ? picture->width() : (picture->width() + 1) / 2;
                // The size test counts full source rows, padding included: 1080 rows of 2048 bytes
                // need 2211840 bytes even when the picture is 1920 wide. A plane that leaves out
                // the padding of its last row is therefore refused.
                if (!sources[plane] || rows[plane] < bytes || rows[plane] * target.rows > sizes[plane]) return false;
                // Source and target may pad their rows differently, so rows are copied one by one
                // and only the pixel bytes are taken.
                for (std::int64_t row = 0; row < target.rows; ++row)
                    std::memcpy(target.data + row * target.rowBytes, sources[plane] + row * rows[plane], size_t(bytes));
            }
            return true;
        });
    // A refusal can come after earlier planes were filled, so the half-filled picture is dropped
    // here.
    if (!copied) return nullptr;
    // The copy gets default colour numbers. The encoder is told the colour separately, from the
    // track's description in write().
    picture->setColor(XQVKPictureColor{});
    return picture;
}

// The video kit's colour numbers of the kit's colour (H.273; 2 unspecified), through its format description.
XQVKPictureColor colorNumbers(const PLXVideoMediaDescription& description) {
    XQVKPictureColor color;
    const PLXVideoMediaDescription square(description.timing(), description.codec(), QSizeF(16, 16), QSizeF(16, 16), 0,
                                          description.colorspace());
    // Without a format description the three numbers keep their defaults. The range below is set
    // either way, and anything but full counts as video.
    if (const std::shared_ptr<XQVKVideoDescription> numbers = square.asCMFormatDescription()) {
        color.primaries = numbers->colorPrimaries();
        color.transfer = numbers->colorTransferFunction();
        color.matrix = numbers->colorMatrix();
    }
    color.range = description.colorspace().codingRange == PLXColorCodingRange::full ? XQVKCodingRange::full
                                                                                    : XQVKCodingRange::video;
    return color;
}

// A whole number of pixels for a side, 0 for none.
int side(double value) { return value >= 1 && value < 65536 ? int(value) : 0; }

}  // namespace

// Shared by the movie writer, which changes it, and its picture tracks, which see it as const. A
// rate set after a track was added still reaches that track, as long as its first picture has not
// yet opened the encoder.
struct PLXVideoKitVideoTrackWriter::Settings {
    std::optional<std::int64_t> targetBitrate;
};

// MARK: - Pictures

PLXVideoKitVideoTrackWriter::PLXVideoKitVideoTrackWriter(std::shared_ptr<XQVKMovieWriter> movie,
                                                         std::shared_ptr<XQVKMovieWriterTrack> track,
                                                         PLXVideoMediaDescription description,
                                                         std::shared_ptr<const Settings> settings)
    : movie_(std::move(movie)),
      track_(std::move(track)),
      description_(std::move(description)),
      settings_(std::move(settings)) {}

// Defined here because destroying the unique_ptr needs the complete encoder type, which the header
// only declares. It does not drain the encoder; finishTrack() does that.
PLXVideoKitVideoTrackWriter::~PLXVideoKitVideoTrackWriter() = default;

// One picture may yield no sample, one or several, so an empty list is normal and writes nothing.
// A failed write throws at once and leaves the rest of the list unwritten.
void PLXVideoKitVideoTrackWriter::writeEncoded(const std::vector<XQVKSampleDataPtr>& samples) {
    for (const XQVKSampleDataPtr& sample : samples) {
        if (!track_->writeSampleDescription(sample, encodedDescription_))
            throwPlatformError(movie_->error(), QStringLiteral("The picture could not be written."));
    }
}

void PLXVideoKitVideoTrackWriter::write(const PLXAnySample& any) {
    const std::shared_ptr<PLXVideoSample>& sample = any.video();
    if (!sample) refuse(QStringLiteral("A picture track was given no picture."));
    // This has to come before the encoder is looked at: finishTrack() releases the encoder, and a
    // late picture would otherwise open a new one on an ended track.
    if (finished_) refuse(QStringLiteral("A picture was given to a finished track."));
    // The movie may have given no track when this writer was added. That is reported here, at the
    // first write, not by addVideoTrack().
    if (!track_) throwPlatformError(movie_->error(), QStringLiteral("The movie takes no further picture track."));
    const XQVKPicturePtr picture = pictureOf(*sample);
    if (!picture) {
        refuse(QStringLiteral("The picture track takes 8-bit 4:2:0 Y'CbCr pictures (\"y420\"), not '%1'.")
                   .arg(caseName(sample->description().codec())));
    }
    const PLXMediaTimingDescription& timing = sample->description().timing();
    // Opening waits for the first picture because the encoder's size, and the time scale when none
    // was declared, come from it.
    if (!encoder_) {
        XQVKPictureEncoder::Settings settings;
        switch (description_.codec()) {
            case PLXCodecFourCC::avc1:
                settings.codec = XQVKFourCC("avc1");
                break;
            case PLXCodecFourCC::h265:
                settings.codec = XQVKFourCC("hvc1");
                break;
            default:
                refuse(QStringLiteral("The picture track encodes H.264 (avc1) or HEVC (hvc1), not '%1'.")
                           .arg(caseName(description_.codec())));
        }
        // A side that was not declared is 0 and matches any picture: a track declared 1920 × 0
        // takes a first picture of 1920 × 1080. Later pictures are held to the size the encoder
        // was opened with.
        const int declaredWidth = side(description_.encodedSize().width());
        const int declaredHeight = side(description_.encodedSize().height());
        if ((declaredWidth && declaredWidth != picture->width()) ||
            (declaredHeight && declaredHeight != picture->height())) {
            refuse(QStringLiteral("The picture track was declared %1 × %2 and given a picture of %3 × %4.")
                       .arg(declaredWidth)
                       .arg(declaredHeight)
                       .arg(picture->width())
                       .arg(picture->height()));
        }
        settings.width = picture->width();
        settings.height = picture->height();
        settings.displayWidth = side(description_.displaySize().width());
        settings.displayHeight = side(description_.displaySize().height());
        const PLXMediaTimingDescription& declared = description_.timing();
        // The declared scale wins, else the first picture's is taken. It stays fixed for the
        // track, and later pictures' times are converted to it.
        timeScale_ = declared.timeScale > 0 ? declared.timeScale : timing.timeScale;
        settings.timeScale = std::int32_t(std::clamp<std::int64_t>(timeScale_, 0, INT32_MAX));
        // The picture's own duration is used only when it is in the track's units. With a declared
        // scale of 600 and no duration, a picture lasting 1 at scale 30 gives 0, because that 1
        // would otherwise be read as 1/600 second.
        settings.frameDuration = declared.timeScale > 0 && declared.sampleDuration > 0 ? declared.sampleDuration
                                 : timing.timeScale == timeScale_                      ? timing.sampleDuration
                                                                                       : 0;
        settings.color = colorNumbers(description_);
        // Read once, here: a later configure() does not change an encoder that is already open.
        settings.bitRate = settings_->targetBitrate.value_or(0);
        Platform::ErrorRef error;
        encoder_ = XQVKPictureEncoder::open(settings, &error);
        if (!encoder_) throwPlatformError(error, QStringLiteral("The picture encoder could not be opened."));
        encodedDescription_ = encoder_->description();
    } else if (picture->width() != encodedDescription_->encodedSize().width() ||
               picture->height() != encodedDescription_->encodedSize().height()) {
        refuse(QStringLiteral("A picture of %1 × %2 was given to a track of %3 × %4.")
                   .arg(picture->width())
                   .arg(picture->height())
                   .arg(encodedDescription_->encodedSize().width())
                   .arg(encodedDescription_->encodedSize().height()));
    }
    // The sample's time in the track's units; a sample without one follows the one before.
    std::int64_t pts = nextPts_;
    // A picture at 5 in scale 30 lands at 100 on a track of scale 600. One without a scale, or
    // whose time cannot be converted, keeps the time expected next.
    if (timing.timeScale > 0) {
        const std::optional<PLXValidTime> converted =
            PLXTime(timing.pts, timing.timeScale).convertTime(timeScale_).validTime();
        if (converted) pts = converted->value;
    }
    // nextPts_ is the end of the previous picture, so with a duration of 20 a picture at 0 may be
    // followed by one at 20 but not at 19. The test is off while nextPts_ is 0 or less, which lets
    // the first picture start before 0.
    if (pts < nextPts_ && nextPts_ > 0) refuse(QStringLiteral("The pictures' times do not rise."));
    // At least one unit is added, so pictures without times still get rising ones when the
    // encoder's description has no duration.
    nextPts_ = pts + std::max<std::int64_t>(1, encodedDescription_->sampleDuration());
    std::vector<XQVKSampleDataPtr> encoded;
    Platform::ErrorRef error;
    if (!encoder_->encode(picture, pts, encoded, &error)) throwPlatformError(error, {});
    writeEncoded(encoded);
}

void PLXVideoKitVideoTrackWriter::finishTrack() {
    if (finished_) return;
    // Set before the drain, so a second call does nothing even when the first one threw.
    finished_ = true;
    if (encoder_) {
        std::vector<XQVKSampleDataPtr> encoded;
        Platform::ErrorRef error;
        // The encoder may still hold pictures. They must be written before the track is ended
        // below.
        if (!encoder_->finish(encoded, &error)) throwPlatformError(error, {});
        writeEncoded(encoded);
        encoder_.reset();
    }
    if (track_) track_->finishWriting();
}

// MARK: - Sound

PLXVideoKitAudioTrackWriter::PLXVideoKitAudioTrackWriter(std::shared_ptr<XQVKMovieWriter> movie,
                                                         std::shared_ptr<XQVKMovieWriterTrack> track,
                                                         const PLXAudioMediaDescription& description)
    : movie_(std::move(movie)), track_(std::move(track)), description_(std::make_shared<XQVKAudioDescription>()) {
    // The format is translated once, and write() hands this same description over with every
    // sample.
    AudioStreamBasicDescription format;
    format.mSampleRate = description.mSampleRate();
    format.mFormatID = description.mFormatID();
    format.mFormatFlags = AudioFormatFlags(description.mFormatFlags());
    format.mBytesPerPacket = std::uint32_t(description.mBytesPerPacket());
    format.mFramesPerPacket = std::uint32_t(description.mFramesPerPacket());
    format.mBytesPerFrame = std::uint32_t(description.mBytesPerFrame());
    format.mChannelsPerFrame = std::uint32_t(description.mChannelsPerFrame());
    format.mBitsPerChannel = std::uint32_t(description.mBitsPerChannel());
    description_->setAsbd(format);
    description_->setChannelLayoutTag(AudioChannelLayoutTag(description.AudioChannelLayout()));
    // Linear PCM is given 0 here, while packeted formats pass their own count, such as 1024 for
    // AAC.
    description_->setFramesPerPacket(format.mFormatID == kAudioFormatLinearPCM ? 0 : format.mFramesPerPacket);
    const std::int64_t timeScale = description.timing().timeScale;
    // A scale that is missing or does not fit 32 bits is replaced by the rounded sample rate:
    // scale 0 at 44100.0 Hz gives 44100.
    description_->setTimeScale(
        std::int32_t(timeScale > 0 && timeScale <= INT32_MAX ? timeScale : std::llround(format.mSampleRate)));
    description_->setSampleDuration(description.timing().sampleDuration);
    if (!description.magicCookie().isEmpty()) {
        QVariantMap atoms;
        // In the file format the esds atom begins with four bytes of version and flags, which the
        // cookie is taken not to include, so zeros are put before it. The Apple Lossless cookie
        // goes in unchanged.
        if (format.mFormatID == kAudioFormatMPEG4AAC)
            atoms.insert(QStringLiteral("esds"), QByteArray(4, '\0') + description.magicCookie());
        if (format.mFormatID == kAudioFormatAppleLossless)
            atoms.insert(QStringLiteral("alac"), description.magicCookie());
        // A cookie of any other format is left out, and the extension stays unset.
        if (!atoms.isEmpty()) description_->setMediaExtension(kXQVKSampleDescriptionExtensionAtoms, atoms);
    }
}

PLXVideoKitAudioTrackWriter::~PLXVideoKitAudioTrackWriter() = default;

void PLXVideoKitAudioTrackWriter::write(const PLXAnySample& any) {
    const std::shared_ptr<PLXAudioSample>& sample = any.audio();
    if (!sample) refuse(QStringLiteral("A sound track was given no sound."));
    if (!track_) throwPlatformError(movie_->error(), QStringLiteral("The movie takes no further sound track."));
    // The stored bytes go on shared, not copied, when the sample owns them in one buffer.
    QByteArray bytes;
    if (auto* data = dynamic_cast<PLXSampleData<PLXAudioMediaDescription>*>(sample.get()))
        bytes = data->backingStore();
    else
        bytes = sample->lockedAccessReadOnly([](const std::uint8_t* pointer, std::int64_t count) {
            // This constructor copies, so the bytes stay valid after the sample's lock is
            // released.
            return QByteArray(reinterpret_cast<const char*>(pointer), qsizetype(count));
        });
    const PLXMediaTimingDescription& timing = sample->description().timing();
    auto stored = std::make_shared<XQVKSampleData>(std::move(bytes));
    // Times are passed on in the sample's own scale, not converted to the track's as pictures'
    // times are.
    stored->setPts(timing.pts);
    stored->setDts(timing.dts);
    stored->setDuration(timing.sampleDuration);
    // A scale that is not positive or exceeds 32 bits is not set, rather than being cut to a wrong
    // value.
    if (timing.timeScale > 0 && timing.timeScale <= INT32_MAX) stored->setTimeScale(std::int32_t(timing.timeScale));
    if (!track_->writeSampleDescription(stored, description_))
        throwPlatformError(movie_->error(), QStringLiteral("The sound could not be written."));
}

void PLXVideoKitAudioTrackWriter::finishTrack() {
    if (track_) track_->finishWriting();
}

// MARK: - Writer

std::shared_ptr<PLXVideoKitMovieWriter> PLXVideoKitMovieWriter::withURL(const QUrl& url,
                                                                        TranscodePreset::OutputFormat format) {
    Platform::ErrorRef error;
    // A URL that is not a local file gives no path. The decision is left to the video kit, whose
    // error is thrown below.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    std::shared_ptr<XQVKMovieWriter> movie = XQVKMovieWriter::writerOfTypeWithPath(
        format == TranscodePreset::OutputFormat::mov ? 0 : 3, path, &error, XQVKExistingFile::refuse);
    if (!movie) throwPlatformError(error, QStringLiteral("The movie “%1” cannot be written.").arg(url.toString()));
    // make_shared needs a public constructor; the private tag type marks it as meant for this
    // function.
    return std::make_shared<PLXVideoKitMovieWriter>(Private{}, std::move(movie));
}

PLXVideoKitMovieWriter::PLXVideoKitMovieWriter(Private, std::shared_ptr<XQVKMovieWriter> movie)
    : movie_(std::move(movie)), settings_(std::make_shared<PLXVideoKitVideoTrackWriter::Settings>()) {}

PLXVideoKitMovieWriter::~PLXVideoKitMovieWriter() = default;

std::vector<std::shared_ptr<PLXMovieTrackWriter>> PLXVideoKitMovieWriter::tracks() const {
    // The caller gets a copy, so it can walk the list while another thread adds a track. The lock
    // guards the list alone.
    std::lock_guard lock(mutex_);
    return tracks_;
}

void PLXVideoKitMovieWriter::configure(std::optional<bool> fastStart, std::optional<std::int64_t> targetBitrate) {
    movie_->setFastStart(fastStart.value_or(false));
    // The rate is replaced outright, so passing none clears one set earlier.
    settings_->targetBitrate = targetBitrate;
}

std::shared_ptr<PLXMovieVideoTrackWriter> PLXVideoKitMovieWriter::addVideoTrack(
    const PLXVideoMediaDescription& description) {
    auto track = std::make_shared<PLXVideoKitVideoTrackWriter>(movie_, movie_->newMovieTrackOfType(kXQVKMediaTypeVideo),
                                                               description, settings_);
    std::lock_guard lock(mutex_);
    tracks_.push_back(track);
    return track;
}

std::shared_ptr<PLXMovieAudioTrackWriter> PLXVideoKitMovieWriter::addAudioTrack(
    const PLXAudioMediaDescription& description) {
    auto track = std::make_shared<PLXVideoKitAudioTrackWriter>(movie_, movie_->newMovieTrackOfType(kXQVKMediaTypeSound),
                                                               description);
    std::lock_guard lock(mutex_);
    tracks_.push_back(track);
    return track;
}

void PLXVideoKitMovieWriter::writeMetadata(const PLXMetadataCollection& metadata) {
    const XQMetadataContainerPtr container = XQMetadataContainer::container();
    for (const PLXMetadataItem& item : metadata.metadataItems) {
        const PLXMetadataItem::MetadataType& value = item.value;
        // The first type that answers wins, with text tried first. A value of none of these types
        // leaves the variant invalid, and the item is skipped.
        QVariant stored;
        if (const auto text = value.stringValue())
            stored = *text;
        else if (const auto integer = value.intValue())
            stored = *integer;
        else if (const auto number = value.doubleValue())
            stored = *number;
        else if (const auto single = value.floatValue())
            stored = double(*single);
        else if (const auto flag = value.booleanValue())
            stored = *flag;
        if (!stored.isValid() || item.key.isEmpty()) continue;
        // Values are stored as text whatever their type: the integer 24 becomes "24" and a true
        // flag "true".
        auto entry = std::make_shared<XQMetadataItemString>(item.key, item.keySpace.value_or(QStringLiteral("mdta")),
                                                            stored.toString());
        if (item.masterKey) entry->setCommonKey(*item.masterKey);
        container->addValue(entry);
    }
    // The container is built afresh on each call and holds this call's items alone, so pass
    // everything together.
    movie_->setMetadata(container);
}

void PLXVideoKitMovieWriter::finishWriting() {
    if (!movie_->finishMovie()) throwPlatformError(movie_->error(), QStringLiteral("The movie could not be finished."));
}

}  // namespace PellixKit
