#include "PellixKit/Media/FileConverter.h"

#include <charconv>
#include <chrono>
#include <string>

#include "PellixKit/Core/KitLogging.h"

namespace PellixKit {

namespace {

// The shortest decimal text that reads back as the same double; a whole number keeps ".0".
QString shortestSeconds(double seconds) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    std::string result(text, error == std::errc() ? end : text);
    if (result.find_first_not_of("-0123456789") == std::string::npos) result += ".0";
    return QString::fromStdString(result);
}

}  // namespace

FileConverter::FileConverter(std::shared_ptr<PLXMovieReader> reader, std::shared_ptr<PLXMovieWriter> writer,
                             TranscodePreset preset)
    : reader_(std::move(reader)), writer_(std::move(writer)), preset_(std::move(preset)) {
    writer_->configure(preset_.fastStart, preset_.targetBitrate);
    std::optional<QSizeF> preferredReadSize;

    std::shared_ptr<PLXMovieInterleavedTrackReader> interleaved =
        reader_->hasInterleavedTrack() ? reader_->interleavedTrack() : nullptr;
    if (interleaved) {
        std::vector<std::shared_ptr<PLXMovieTrackWriter>> writers;
        bool hasVideo = false;
        for (const std::shared_ptr<PLXMovieTrackReader>& stream : interleaved->tracks()) {
            if (auto* video = dynamic_cast<PLXMovieTrackReaderOf<PLXVideoMediaDescription>*>(stream.get())) {
                // The converter feeds the first video stream only: a track for another would stay unfinished.
                if (!hasVideo) addVideoTrack(video->mediaDescription(), preferredReadSize, &writers, nullptr);
                hasVideo = true;
            }
            if (auto* audio = dynamic_cast<PLXMovieTrackReaderOf<PLXAudioMediaDescription>*>(stream.get()))
                writers.push_back(writer_->addAudioTrack(audio->mediaDescription()));
            if (refusedBox_) return;
        }
        channelConverters_.push_back(std::make_shared<InterleavedChannelConverter>(interleaved, writers));
    } else {
        for (const std::shared_ptr<PLXMovieVideoTrackReader>& track : reader_->videoTracks()) {
            addVideoTrack(track->mediaDescription(), preferredReadSize, nullptr, track);
            if (refusedBox_) return;
        }
        for (const std::shared_ptr<PLXMovieAudioTrackReader>& track : reader_->audioTracks()) {
            channelConverters_.push_back(
                std::make_shared<AudioChannelConverter>(track, writer_->addAudioTrack(track->mediaDescription())));
        }
    }

    if (preferredReadSize && scaledReadOptimizations()) {
        PLXMovieReaderContext context;
        context.preferedFrameSize = *preferredReadSize;
        context.preferedColorSpace = PLXMediaVideoColor::unknown();
        context.isThumbnailing = false;
        reader_->configure(context);
    }
}

void FileConverter::addVideoTrack(const PLXVideoMediaDescription& d, std::optional<QSizeF>& preferredReadSize,
                                  std::vector<std::shared_ptr<PLXMovieTrackWriter>>* interleavedWriters,
                                  const std::shared_ptr<PLXMovieVideoTrackReader>& trackReader) {
    std::optional<PLXPixelSize> target;
    try {
        target = ChannelConverter::scaledTargetSize(d, preset_);
    } catch (PLXMovieReaderError) {
        // No zero-sized track is declared; process() refuses before the first sample.
        refusedBox_ = true;
        return;
    }
    QSizeF encodedSize = d.encodedSize(), displaySize = d.displaySize();
    if (target) {
        encodedSize = displaySize = QSizeF(double(target->width), double(target->height));
        if (scaledReadOptimizations()) preferredReadSize = encodedSize;
    }
    const PLXVideoMediaDescription output(d.timing(), codecFourCC(preset_.codec), encodedSize, displaySize,
                                          std::int64_t(0), d.colorspace());
    std::shared_ptr<PLXMovieVideoTrackWriter> writerTrack = writer_->addVideoTrack(output);
    if (interleavedWriters)
        interleavedWriters->push_back(std::move(writerTrack));
    else
        channelConverters_.push_back(std::make_shared<VideoChannelConverter>(trackReader, std::move(writerTrack)));
}

void FileConverter::process() {
    if (refusedBox_) throw PLXMovieReaderError::notSupported;
    const std::vector<std::shared_ptr<ChannelConverter>> converters = channelConverters();
    if (converters.empty()) {
        logger().error(QStringLiteral("no track to convert"));
        throw PLXMovieReaderError::noVideoTrack;
    }
    for (const std::shared_ptr<ChannelConverter>& converter : converters) converter->start();

    auto* metadataWriter = dynamic_cast<PLXMovieMetadataWriter*>(writer_.get());
    auto* metadataReader = dynamic_cast<PLXMovieMetadataReader*>(reader_.get());
    if (metadataWriter && metadataReader) {
        std::optional<PLXMetadataCollection> metadata;
        try {
            metadata = metadataReader->readMetadata();
        } catch (...) {
            // A clip whose metadata cannot be read converts without it.
        }
        if (metadata) metadataWriter->writeMetadata(*metadata);
    }

    const auto started = std::chrono::steady_clock::now();
    // Samples go to the writer in time order: each step advances the unfinished converter whose output ends
    // earliest (the one stepped least on a tie), so the writer, which interleaves its tracks, holds no more than
    // about a sample per track whatever the clip's length. Stepping them in turns instead lets the track of
    // shorter samples fall behind by a share of the clip. A pass is counted as before, by the converter that has
    // needed most steps.
    std::vector<std::uint64_t> steps(converters.size(), 0);
    std::uint64_t passes = 0;
    for (;;) {
        std::size_t next = converters.size();
        for (std::size_t i = 0; i < converters.size(); ++i) {
            if (converters[i]->endOfFile()) continue;
            if (next == converters.size()) {
                next = i;
                continue;
            }
            const double seconds = converters[i]->writtenSeconds(), earliest = converters[next]->writtenSeconds();
            if (seconds < earliest || (seconds == earliest && steps[i] < steps[next])) next = i;
        }
        if (next == converters.size()) break;
        converters[next]->processSample(preset_);
        if (++steps[next] <= passes) continue;
        passes = steps[next];
        if (progressCallback()) progressCallback()(converters.front()->progress());
    }
    if (progressCallback()) progressCallback()(1.0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    if (logger().isLogging(LogLevel::error)) {
        logger().error(
            QStringLiteral("finished (%1) frames, elapsed time %2)").arg(passes).arg(shortestSeconds(elapsed.count())));
    }
    for (const std::shared_ptr<ChannelConverter>& converter : converters) converter->finish();
    if (logger().isLogging(LogLevel::info)) logger().info(QStringLiteral("finalize"));
    writer_->finishWriting();
}

}  // namespace PellixKit
