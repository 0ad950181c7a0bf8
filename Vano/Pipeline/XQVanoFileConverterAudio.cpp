// The audio half of a file converter's set-up: which source tracks and channels reach the output, how they
// are laid out in output tracks, which are copied unchanged, and the formats and drop masks of the audio
// channel converters.
#include <QVariantList>
#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVanoFrameRetiming.h"
#include "Platform/UserDefaults.h"
#include "Vano/Pipeline/XQVanoAudioChannelConverter.h"
#include "Vano/Pipeline/XQVanoChannelPassthrough.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Pipeline/XQVanoSettingsKeys.h"

namespace {

constexpr FourCharCode kCodecAAC = XQVKFourCC("aac ");
constexpr FourCharCode kCodecAACMixdown = XQVKFourCC("aacm");
// A setting of 'none' ends the audio set-up with no handlers at all. It differs from codec 0, the
// value a missing setting yields, which matches the codec of any source track.
constexpr FourCharCode kCodecNone = XQVKFourCC("none");
// Layout tag 150 with three channels, which the audio set-up gives three-channel sound.
constexpr AudioChannelLayoutTag kThreeChannelLayout = 0x960003;

// AAC's layout for channels each of which is a sound of its own (separate microphones, the tracks of a
// recorder): none is a low-frequency channel, which AAC codes in its lowest band only. The multichannel mode's
// table (3 to 6 and 8 channels) and the same for the counts it rounds away; 0 when there is none.
AudioChannelLayoutTag discreteAACLayout(uint32_t channels) {
    switch (channels) {
        case 1:
            return kAudioChannelLayoutTag_Mono;
        case 2:
            return kAudioChannelLayoutTag_Stereo;
        case 3:
            return kThreeChannelLayout;
        case 4:
            return kAudioChannelLayoutTag_Quadraphonic;
        case 5:
            return kAudioChannelLayoutTag_MPEG_5_0_A;
        case 6:
            return kAudioChannelLayoutTag_Hexagonal;
        case 7:
            return kAudioChannelLayoutTag_AAC_7_0;
        case 8:
            return kAudioChannelLayoutTag_Octagonal;
        // 0 tells outputAudioFormat that there is no discrete layout for this count, so its later
        // fallback decides whether the format gets a tag.
        default:
            return 0;
    }
}

// Whether the track says where each of its channels is heard (5.1, 7.1, stereo, ...), for this many channels.
bool hasPlacedChannels(const XQVKAudioDescriptionPtr& track, uint32_t channels) {
    if (!track || !track->hasChannelLayout()) return false;
    const AudioChannelLayoutTag tag = track->channelLayoutTag();
    // The upper 16 bits of a tag name the layout and the lower 16 bits hold its channel count, so
    // the mask catches the unknown layout whatever count it carries. The count must match too: a
    // six-channel 5.1 tag does not describe a track of which five channels are kept.
    return (tag & 0xFFFF0000u) != kAudioChannelLayoutTag_Unknown &&
           tag != kAudioChannelLayoutTag_UseChannelDescriptions &&
           AudioChannelLayoutTag_GetNumberOfChannels(tag) == channels;
}

// Counts the marked entries of one track's slice. Entries past the end of the mask count as
// unmarked, so an empty mask means that nothing is dropped.
int yesCount(const std::vector<int>& mask, size_t from, size_t count) {
    int yes = 0;
    for (size_t index = from; index < from + count && index < mask.size(); ++index) yes += mask[index] ? 1 : 0;
    return yes;
}

}  // namespace

uint32_t XQVanoFileConverter::outputChannelCount(FourCharCode codec, uint32_t channels, bool multichannel) {
    // Multichannel AAC is written with 8 channels for 7, and 16 for 9 to 15.
    if (channels < 3 || codec != kCodecAAC || !multichannel) return channels;
    if (channels == 7) return 8;
    if (channels >= 9 && channels <= 15) return 16;
    return channels;
}

int XQVanoFileConverter::audioLayoutMode(int32_t outputType, FourCharCode codec) {
    // The user default wins over the output type, so with it set even type 2 gets one output track
    // per source track.
    if (Platform::UserDefaults::standard().boolForKey(QStringLiteral("disableAudioConsolidation"))) return 0;
    switch (outputType) {
        case 0:
        case 3:
            // Without a codec setting the tracks stay separate, because only the per-track path of
            // setUpAudioChannels can copy a track unchanged. Gathering them into one track means
            // converting them.
            return codec != 0 ? 1 : 0;
        case 1:
            return 1;
        case 2:
            return 2;
        default:
            return 0;
    }
}

AudioChannelLayoutTag XQVanoFileConverter::getLayoutForChannelCount(int channels) {
    // The kit's table, except for three channels (the kit tags them AAC 3.0).
    return channels == 3 ? kThreeChannelLayout : XQVKDefaultChannelLayoutTagForChannelCount(uint32_t(channels));
}

std::vector<bool> XQVanoFileConverter::isAudioTrackEmptyMask(const XQVKMovieReaderTrackPtr& track,
                                                             const std::function<bool()>& stop) {
    XQVanoAudioConverterTrackInput input(track);
    const CAStreamBasicDescription& source = input.inputASBD();
    const CAStreamBasicDescription canonical =
        CAStreamBasicDescription::canonicalFloatPlanar(source.mSampleRate, source.mChannelsPerFrame);
    if (!input.setUpAUGraph(canonical)) {
        PLXLogWarning("Can not decode this format for empty track stripping");
        return {};
    }
    // Each channel starts as silent and its first non-zero sample clears it for good. A track that
    // decodes but delivers no samples therefore comes back as wholly silent.
    std::vector<bool> empty(source.mChannelsPerFrame, true);
    // One plane holds 32768 bytes of 4-byte floats, so a block is at most 8192 frames per channel.
    constexpr uint32_t kFrames = 32768 / 4;
    const auto buffers = CABufferList::allocate(QStringLiteral("silence analysis"), source.mChannelsPerFrame, 1, 32768);
    const int64_t timeScale = std::max<int64_t>(1, track->timeScale());
    int64_t position = 0;
    for (;;) {
        // Gives up the whole mask instead of returning a partial one, which would show channels as
        // silent that had not been read far enough. The caller has to check for its own stop
        // before it interprets the empty result.
        if (stop && stop()) return {};
        buffers->reset();
        input.refillBufferQueue(*buffers, position, kFrames);
        // The planes hold the same number of frames, so the first one's size stands for all of
        // them. A size of zero marks the end of the track.
        const uint32_t bytes = buffers->buffer(0).mDataByteSize;
        if (bytes == 0) break;
        const uint32_t frames = bytes / 4;
        for (uint32_t channel = 0; channel < empty.size(); ++channel) {
            if (!empty[channel]) continue;
            const float* samples = buffers->plane(channel);
            // The comparison is exact: one sample of faint noise is enough to keep the channel,
            // while negative zero still equals 0 and counts as silence.
            if (std::any_of(samples, samples + frames, [](float value) { return value != 0.0f; }))
                empty[channel] = false;
        }
        position += frames;
        // The integer division lets the loop run until 61 whole seconds are reached. With a time
        // scale of 48000 that is 2,928,000 frames, passed during the 358th full block. Sound that
        // begins later is not seen here.
        if (std::max<int64_t>(1, position / timeScale) > 60) break;
    }
    return empty;
}

XQVKAudioDescriptionPtr XQVanoFileConverter::outputAudioFormat(FourCharCode codec, uint32_t channels, bool multichannel,
                                                               const XQVKAudioDescriptionPtr& onlyKeptTrack) {
    // Plain is everything except multichannel AAC of three or more channels. For a plain format
    // the rounded count equals the given one and no bit rate is set.
    const bool plain = channels < 3 || !(codec == kCodecAAC && multichannel);
    const uint32_t rounded = outputChannelCount(codec, channels, multichannel);
    auto format = std::make_shared<XQVKAudioDescription>();
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    // The count that the layout tag has to agree with at the end: 2 for the mixdown, the rounded
    // count for AAC and the given count for PCM.
    uint32_t formatChannels = channels;
    // Here the given count is that of the channels being mixed, not of the output, so it does not
    // enter the format. The stereo tag set here also keeps the layout steps below from choosing
    // another.
    if (codec == kCodecAACMixdown) {
        asbd.mFormatID = kAudioFormatMPEG4AAC;
        asbd.mFramesPerPacket = 1024;
        asbd.mChannelsPerFrame = 2;
        format->setChannelLayoutTag(kAudioChannelLayoutTag_Stereo);
        format->setMediaExtension(kXQVanoMixdownAudioKey, true);
        formatChannels = 2;
    } else if (codec == kCodecAAC) {
        asbd.mFormatID = kAudioFormatMPEG4AAC;
        asbd.mFramesPerPacket = 1024;
        asbd.mChannelsPerFrame = rounded;
        formatChannels = rounded;
    } else {
        // Any other codec value, 0 included, ends up as packed signed integer PCM. A bit depth of
        // 0 or less falls back to 24; six channels then take 6 * 24 / 8 = 18 bytes per frame.
        const qint64 bits = Platform::UserDefaults::standard().integerForKey(QStringLiteral("audioBitDepth"));
        asbd.mFormatID = kAudioFormatLinearPCM;
        asbd.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        asbd.mBitsPerChannel = uint32_t(bits > 0 ? bits : 24);
        asbd.mChannelsPerFrame = channels;
        asbd.mBytesPerFrame = asbd.mBytesPerPacket = channels * asbd.mBitsPerChannel / 8;
        asbd.mFramesPerPacket = 1;
    }
    format->setAsbd(asbd);
    if (asbd.mFormatID == kAudioFormatMPEG4AAC) format->setFramesPerPacket(1024);
    if (!plain) {
        // The stored rate is the total for all channels written, after rounding: 7 kept channels
        // become 8 and get 8 * 80000 = 640000, while 10 become 16 and get 16 * 64000 = 1024000.
        const uint32_t perChannel = rounded < 3 ? 160000 : rounded < 9 ? 80000 : 64000;
        format->setMediaExtension(kXQVanoIconikAACBitrateKey, QVariant::fromValue<uint>(rounded * perChannel));
    }
    // The track's own layout is tested against the rounded count. Seven placed channels that are
    // written as eight therefore fail the test and take the octagonal layout instead.
    if (codec == kCodecAAC) {
        // A track whose channels have their places (a 5.1 mix) keeps them; channels of no known place, or gathered
        // from several tracks, are separate sounds, none of which may lose its upper bands as a low-frequency
        // channel.
        if (hasPlacedChannels(onlyKeptTrack, formatChannels))
            format->setChannelLayoutTag(onlyKeptTrack->channelLayoutTag());
        else if (const AudioChannelLayoutTag tag = discreteAACLayout(rounded))
            format->setChannelLayoutTag(tag);
    }
    // Reached without a layout by PCM, and by AAC of more than 8 channels whose places are not
    // known. Multichannel AAC in that range skips this step and keeps no layout tag.
    if (!format->hasChannelLayout() && (rounded < 9 || plain)) {
        // A kept track's own layout only where it still describes the output's channels: a track thinned by
        // the drop mask gets the layout of its new count.
        if (onlyKeptTrack && onlyKeptTrack->hasChannelLayout() &&
            AudioChannelLayoutTag_GetNumberOfChannels(onlyKeptTrack->channelLayoutTag()) == formatChannels) {
            format->setChannelLayoutTag(onlyKeptTrack->channelLayoutTag());
        } else {
            format->setChannelLayoutTag(getLayoutForChannelCount(int(channels)));
        }
    }
    // The layout and the stream description must name the same number of channels, so a tag with a
    // different count gives way to the table's tag for the format's own count.
    if (format->hasChannelLayout() &&
        AudioChannelLayoutTag_GetNumberOfChannels(format->channelLayoutTag()) != formatChannels)
        format->setChannelLayoutTag(getLayoutForChannelCount(int(formatChannels)));
    return format;
}

int XQVanoFileConverter::opAtomSoundFileCount(const QVariantList& audioTracksMetadata,
                                              const QVariantMap& audioSettings) {
    const FourCharCode codec = FourCharCode(audioSettings.value(kXQVanoOutputAudioCodecKey, 0).toULongLong());
    if (codec == kCodecNone) return 0;
    qint64 channels = 0;
    for (const QVariant& track : audioTracksMetadata)
        channels += track.toMap().value(QStringLiteral("channelCount")).toLongLong();
    // The limit applies to the channels of all tracks together: a stereo and a six-channel track
    // with a limit of 4 give 4 files. A limit of 0 gives none, whereas a missing key sets no
    // limit.
    if (audioSettings.contains(kXQVanoOutputPreserveFirstAudioTracksKey)) {
        const auto keepFirst = uint32_t(audioSettings.value(kXQVanoOutputPreserveFirstAudioTracksKey).toULongLong());
        channels = std::min<qint64>(channels, keepFirst);
    }
    // The clamp keeps a negative or absurd sum from the metadata from becoming a file count; the
    // result lies between 0 and 65536.
    return int(std::clamp<qint64>(channels, 0, 1 << 16));
}

// Works in three stages: it picks the kept tracks and notes their silent channels, settles on one
// drop mask, then appends handlers according to the layout mode. The writer must already exist, as
// the output tracks are requested from it here. False is returned only when the writer makes no
// sound track; a cancel returns true, since the run itself ends as cancelled.
bool XQVanoFileConverter::setUpAudioChannels(const std::vector<XQVKMovieReaderTrackPtr>& audioTracks,
                                             const XQVKMovieReaderTrackPtr& videoTrack) {
    const QVariantMap settings = audioSettings();
    const FourCharCode codec = FourCharCode(settings.value(kXQVanoOutputAudioCodecKey, 0).toULongLong());
    const bool strip = settings.value(kXQVanoOutputStripSilentTracksKey, false).toBool();
    // A missing key becomes the largest 32-bit value, which stands for no limit. A stored 0 is a
    // real limit and drops every channel.
    const uint32_t keepFirst = settings.contains(kXQVanoOutputPreserveFirstAudioTracksKey)
                                   ? uint32_t(settings.value(kXQVanoOutputPreserveFirstAudioTracksKey).toULongLong())
                                   : 0xFFFFFFFFu;
    const bool multichannel = settings.value(kXQVanoOutputIconikMultichannelAACModeKey, false).toBool();
    // The mixdown is exempt because it blends its channels into one stereo pair, where a silent
    // channel takes up no output channel. The override keeps all tracks, whatever the setting
    // says.
    const bool stripping = strip && !overrideDropAudioSetting_ && codec != kCodecAACMixdown;
    // Reset first because several paths below return without setting a count, and a repeated run
    // must not keep the previous one's.
    setAudioTrackCount(0);
    if (codec == kCodecNone || audioTracks.empty()) return true;

    auto newSoundTrack = [&]() -> XQVKMovieWriterTrackPtr {
        XQVKMovieWriterTrackPtr track = movieWriter_->newMovieTrackOfType(kXQVKMediaTypeSound);
        if (!track) PLXLogError("The writer of output type %d made no sound track.", outputType());
        return track;
    };
    auto writerFailed = [&] {
        // The error is stored later, on the main thread, so callers must act on the false result
        // and not on error().
        setErrorAsync(Platform::makeError(kXQVanoBatchFatal, -11, QStringLiteral("Could not create output file.")));
        return false;
    };

    // Kept tracks and the silence mask.
    std::vector<XQVKMovieReaderTrackPtr> kept;
    // One entry per channel of the kept tracks, in their order; tracks left out add none. If a
    // silent stereo track precedes one whose right channel alone is silent, the mask is 0, 1. It
    // stays empty when nothing is analysed.
    std::vector<int> silenceMask;
    for (const XQVKMovieReaderTrackPtr& track : audioTracks) {
        if (!stripping) {
            kept.push_back(track);
            continue;
        }
        // Reading a minute of every track takes a while: a cancel ends it (the run then finishes cancelled).
        const std::vector<bool> mask = isAudioTrackEmptyMask(track, [this] { return isCancelled(); });
        // This must come before the mask is read: a stopped analysis returns an empty mask, which
        // the test below would take for a silent track.
        if (isCancelled()) return true;
        const bool allSilent = std::all_of(mask.begin(), mask.end(), [](bool empty) { return empty; });
        if (!mask.empty() && !allSilent) {
            kept.push_back(track);
            QStringList text;
            for (bool empty : mask) {
                silenceMask.push_back(empty ? 1 : 0);
                text << (empty ? QStringLiteral("1") : QStringLiteral("0"));
            }
            if (std::any_of(mask.begin(), mask.end(), [](bool empty) { return empty; }))
                PLXLogInfo("We have some empty tracks (but not all): (%s)",
                           qPrintable(text.join(QStringLiteral(", "))));
            continue;
        }
        // Left out of the output, but still read: sound found later in it restarts the file with every
        // channel kept.
        PLXLogInfo("found empty audio channel");
        // The empty list of writer tracks makes this a handler without output. Its format takes
        // the source's own sample rate and channel count.
        auto handler = std::make_shared<XQVanoAudioChannelConverter>(std::vector<XQVKMovieReaderTrackPtr>{track},
                                                                     std::vector<XQVKMovieWriterTrackPtr>{});
        std::vector<int> hints;
        for (bool empty : mask) hints.push_back(empty ? 1 : 0);
        handler->setDropChannelHintMask(hints);
        handler->setStripSilentTracks(stripping);
        const auto source = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
        AudioStreamBasicDescription asbd;
        asbd.mFormatID = kAudioFormatLinearPCM;
        asbd.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
        asbd.mChannelsPerFrame = source ? source->channelCount() : 0;
        asbd.mSampleRate = source ? source->sampleRate() : 0;
        asbd.mBitsPerChannel = 32;
        asbd.mBytesPerFrame = asbd.mBytesPerPacket = 4;
        asbd.mFramesPerPacket = 1;
        auto format = std::make_shared<XQVKAudioDescription>();
        format->setAsbd(asbd);
        handler->setOutputFormat(format);
        channelHandlers_.push_back(handler);
    }

    uint32_t total = 0;
    for (const auto& track : kept) {
        const auto description = std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
        total += description ? description->channelCount() : 0;
    }
    std::vector<int> dropMask;
    // The two masks are not combined. A limit within the total replaces the silence mask and goes
    // by position alone: with 8 channels and a limit of 2, the first two entries are 0 and the
    // other six are 1. Wholly silent tracks are already gone, so counting starts at the first kept
    // track.
    if (keepFirst == 0xFFFFFFFFu || keepFirst > total) {
        dropMask = silenceMask;
    } else {
        for (uint32_t index = 0; index < total; ++index) dropMask.push_back(index >= keepFirst ? 1 : 0);
    }

    const FourCharCode framerate = FourCharCode(videoSettings().value(kXQVanoOutputFramerateKey).toULongLong());
    // 0 means no retiming, and the handlers are then given no scale. The scale is read only after
    // the video description has gone through the retiming, as it belongs to that source and the
    // chosen frame rate.
    double retimingScale = 0;
    if (framerate != 0 && videoTrack) {
        XQVanoFrameRetiming retiming(framerate);
        retiming.retimeVideoDescription(videoTrack->trackMediaDescription());
        retimingScale = retiming.framerateScale();
    }

    const int type = outputType();
    const int mode = audioLayoutMode(type, codec);

    auto keptDescription = [&](const XQVKMovieReaderTrackPtr& track) {
        return std::dynamic_pointer_cast<XQVKAudioDescription>(track->trackMediaDescription());
    };

    if (mode == 0 || mode == 2) {
        size_t offset = 0;
        int trackCount = 0;
        for (const XQVKMovieReaderTrackPtr& track : kept) {
            const auto description = keptDescription(track);
            const uint32_t n = description ? description->channelCount() : 0;
            const size_t sliceStart = offset;
            // The offset moves on before the track can be passed through; otherwise the tracks
            // after it would read the wrong entries of the drop mask.
            offset += n;
            const bool sameCodec = codec == 0 || (description && codec == description->codec());
            // Copying needs a QuickTime output, an unchanged codec and no new frame rate, since
            // retimed sound has to be converted. Codec 0 counts as unchanged for any source.
            if (type == 0 && sameCodec && framerate == 0 && (mode != 2 || n == 1)) {
                const XQVKMovieWriterTrackPtr output = newSoundTrack();
                if (!output) return writerFailed();
                channelHandlers_.push_back(std::make_shared<XQVanoChannelPassthrough>(track, output));
                // The count is of the channels written, which a passed-through track writes all of.
                trackCount += int(n);
                continue;
            }
            const uint32_t dropped = uint32_t(yesCount(dropMask, sliceStart, n));
            // A six-channel track with two channels dropped gives four mono outputs in mode 2, but
            // one four-channel output in mode 0. With every channel dropped there are no outputs,
            // yet the handler is still added.
            const uint32_t g = mode == 2 ? 1 : n - dropped;
            const uint32_t outputs = mode == 2 ? n - dropped : (g > 0 ? 1 : 0);
            // Each output track writes its channels: one file per channel in mode 2.
            trackCount += int(outputs * outputChannelCount(codec, g, multichannel));
            std::vector<XQVKMovieWriterTrackPtr> outputTracks;
            for (uint32_t index = 0; index < outputs; ++index) {
                const XQVKMovieWriterTrackPtr output = newSoundTrack();
                if (!output) return writerFailed();
                outputTracks.push_back(output);
            }
            auto handler = std::make_shared<XQVanoAudioChannelConverter>(std::vector<XQVKMovieReaderTrackPtr>{track},
                                                                         outputTracks);
            std::vector<int> slice;
            // The handler sees only its own track, so its mask is cut from the common one and
            // starts again at 0. For a second track after a stereo one, entry 2 of the common mask
            // becomes entry 0.
            if (!dropMask.empty()) {
                for (size_t index = sliceStart; index < sliceStart + n; ++index)
                    slice.push_back(index < dropMask.size() ? dropMask[index] : 0);
                handler->setDropChannelHintMask(slice);
            }
            handler->setStripSilentTracks(stripping);
            if (retimingScale != 0) handler->setAudioRetimingScaleFactor(retimingScale);
            // The output holds this one track's channels, whatever other tracks are kept beside it.
            handler->setOutputFormat(outputAudioFormat(codec, g, multichannel, description));
            channelHandlers_.push_back(handler);
        }
        setAudioTrackCount(trackCount);
        return true;
    }

    // Handlers for silent tracks may already have been added above and stay in place; only the
    // output track is skipped.
    if (kept.empty()) return true;
    const uint32_t f = total - uint32_t(yesCount(dropMask, 0, dropMask.size()));
    // The mixdown writes a stereo pair whatever the channels it mixes.
    setAudioTrackCount(codec == kCodecAACMixdown ? 2 : int(outputChannelCount(codec, f, multichannel)));
    // The mixdown goes on even with no channel left, because its stereo output does not depend on
    // the count.
    if (f == 0 && codec != kCodecAACMixdown) {
        // Every channel is left out: no sound track is written.
        return true;
    }
    const XQVKMovieWriterTrackPtr output = newSoundTrack();
    if (!output) return writerFailed();
    auto handler = std::make_shared<XQVanoAudioChannelConverter>(kept, std::vector<XQVKMovieWriterTrackPtr>{output});
    // This one handler reads all kept tracks, so it takes the common mask uncut. Two stereo tracks
    // with the mask 0, 1, 0, 0 give f = 3 and one three-channel track.
    if (!dropMask.empty()) {
        handler->setDropChannelHintMask(dropMask);
        handler->setStripSilentTracks(stripping);
    }
    if (retimingScale != 0) handler->setAudioRetimingScaleFactor(retimingScale);
    // Only a single kept track can lend its layout, as channels gathered from several tracks share
    // none. If a 5.1 track loses one channel, its tag no longer fits the five that remain and
    // another is chosen.
    handler->setOutputFormat(
        outputAudioFormat(codec, f, multichannel, kept.size() == 1 ? keptDescription(kept[0]) : nullptr));
    channelHandlers_.push_back(handler);
    return true;
}
