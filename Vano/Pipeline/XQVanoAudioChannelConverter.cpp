#include "Vano/Pipeline/XQVanoAudioChannelConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

Platform::ErrorRef clipFatal(const QString& text) { return Platform::makeError(kXQVanoClipFatal, -5, text); }

}  // namespace

XQVanoAudioChannelConverter::XQVanoAudioChannelConverter(const std::vector<XQVKMovieReaderTrackPtr>& inputTracks,
                                                         const std::vector<XQVKMovieWriterTrackPtr>& outputTracks)
    : serializationQueue_(Platform::DispatchQueue::serial(XQVanoSerializationQueueLabel(description()),
                                                          Platform::QualityOfService::userInitiated)) {
    std::optional<double> first;
    for (const XQVKMovieReaderTrackPtr& track : inputTracks) {
        const std::optional<double> start = XQVanoAudioConverterTrackInput::soundStartSeconds(track);
        if (start && (!first || *start < *first)) first = start;
        inputStartSeconds_.push_back(start);
        inputSources_.push_back(std::make_unique<XQVanoAudioConverterTrackInput>(track));
    }
    // The outputs count in their own sample rate; the start is converted once the format is known (preroll).
    for (const XQVKMovieWriterTrackPtr& track : outputTracks) {
        outputDests_.push_back(std::make_unique<XQVanoAudioConverterTrackOutput>(track));
    }
    firstPtsSeconds_ = first.value_or(0);
}

XQVanoAudioChannelConverter::XQVanoAudioChannelConverter(const XQVKMovieReaderTrackPtr& inputTrack,
                                                         const XQVKMovieWriterTrackPtr& outputTrack)
    : XQVanoAudioChannelConverter(
          std::vector<XQVKMovieReaderTrackPtr>{inputTrack},
          outputTrack ? std::vector<XQVKMovieWriterTrackPtr>{outputTrack} : std::vector<XQVKMovieWriterTrackPtr>{}) {}

XQVanoAudioChannelConverter::~XQVanoAudioChannelConverter() = default;

QString XQVanoAudioChannelConverter::description() const {
    return XQVanoObjectDescription("XQVanoAudioChannelConverter", this);
}

void XQVanoAudioChannelConverter::setOutputFormat(const XQVKAudioDescriptionPtr& format) {
    outputFormat_ = format ? format->audioCopy() : nullptr;
}

void XQVanoAudioChannelConverter::prerollConversion() {
    if (!outputFormat_) {
        sendTearDown(clipFatal(QStringLiteral("Can not encode this format")));
        return;
    }
    uint32_t channels = 0;
    for (const auto& input : inputSources_) channels += input->channelCount();
    const bool mixdown = outputFormat_->mediaExtension(kXQVanoMixdownAudioKey).toBool();
    const uint32_t outputChannels = outputFormat_->channelCount();
    if (outputDests_.size() == 1 && !mixdown && outputChannels > channels) channels = outputChannels;
    const double inputRate =
        inputSources_.empty() ? outputFormat_->sampleRate() : inputSources_[0]->inputASBD().mSampleRate;
    canonical_ = CAStreamBasicDescription::canonicalFloatPlanar(inputRate, channels);

    // A rate or channel count of 0 would size every buffer to nothing and divide by zero below.
    if (const QString reason = canonical_.invalidReason(); !reason.isEmpty()) {
        PLXLogError("Can not decode this format: %s", qPrintable(reason));
        sendTearDown(clipFatal(QStringLiteral("Can not decode this format")));
        return;
    }
    for (const auto& input : inputSources_) {
        if (!input->setUpAUGraph(canonical_)) {
            sendTearDown(clipFatal(QStringLiteral("Can not decode this format")));
            return;
        }
    }
    // The rate the outputs' encoders take the sound at.
    double outputsRate = canonical_.mSampleRate;
    if (audioRetimingScaleFactor_ != 0) {
        // The inputs go on decoding at the old rate; told the new one, the encoders resample to the output
        // rate, which stretches the audio by the factor. The canonical format names the new rate rounded to a
        // whole number, the encoders take it as it is (38438.4 Hz for 29.97 fps retimed to 24): rounded, the sound
        // would drift from the pictures by a sample every second or so, a tenth of a second in an hour.
        outputsRate = canonical_.mSampleRate / audioRetimingScaleFactor_;
        canonical_.mSampleRate = std::round(outputsRate);
    }

    if (mixdown) {
        outputFormat_->setChannelLayoutTag(kAudioChannelLayoutTag_Stereo);
        const CAStreamBasicDescription stereo = canonical_.withChannels(2);
        const CAAudioChannelLayout sourceLayout =
            inputSources_.size() == 1 && inputSources_[0]->audioDescription() &&
                    inputSources_[0]->audioDescription()->hasChannelLayout()
                ? CAAudioChannelLayout(inputSources_[0]->audioDescription()->channelLayoutTag(), channels)
                : CAAudioChannelLayout::unknown(channels);
        const CAAudioChannelLayout targetLayout = CAAudioChannelLayout::fromTag(kAudioChannelLayoutTag_Stereo);
        channelMapper_ = std::make_unique<CAChannelMapper>(canonical_, stereo, sourceLayout, targetLayout);
        if (const int error = channelMapper_->openMixer(inputRate); error != 0) {
            PLXLogError("error opening downmixer (%i)", error);
        } else if (const int configured = channelMapper_->configureMixerForDownmix(); configured != 0) {
            PLXLogError("error configuring downmixer (%i)", configured);
            channelMapper_->resetMixerToGain(1.0f);
        }
        if (sourceLayout.numberChannels() == 0 || targetLayout.numberChannels() == 0)
            PLXLogError("can't downmix layouts");
        PLXLogInfo("downmix matrix:\n%s", qPrintable(channelMapper_->matrixDescription()));
    }

    for (size_t index = 0; index < outputDests_.size(); ++index) {
        const auto& output = outputDests_[index];
        CAStreamBasicDescription outputCanonical = canonical_;
        if (outputDests_.size() <= 1) {
            output->setOutputFormat(outputFormat_);
            if (mixdown) outputCanonical = canonical_.withChannels(2);
        } else {
            auto mono = std::make_shared<XQVKAudioDescription>();
            mono->setAsbd(outputFormat_->asbd());
            mono->setFramesPerPacket(outputFormat_->framesPerPacket());
            mono->setMediaExtensions(outputFormat_->getMediaExtensionsAsDictionary());
            mono->setChannelLayoutTag(kAudioChannelLayoutTag_Mono);
            output->setOutputFormat(mono);
            outputCanonical = canonical_.withChannels(1);
        }
        outputCanonical.mSampleRate = outputsRate;
        // The start time came in the source's units; the outputs count in their own sample rate.
        output->setCurrentPts(int64_t(std::llround(firstPtsSeconds_ * output->outputFormat()->sampleRate())));
        if (!output->setupWithCanonicalFormat(outputCanonical)) {
            // An encoder that cannot be made would write nothing: the file fails now, with the reason.
            const Platform::ErrorRef reason = output->lastError();
            PLXLogError("Can not encode this format: %s",
                        qPrintable(reason ? reason->localizedDescription() : QString()));
            sendTearDown(clipFatal(QStringLiteral("Can not encode this format")));
            return;
        }
    }

    // Each input keeps its place on the movie's time line: one that starts after the earliest is preceded by
    // silence. Blocks count frames at the inputs' decoding rate, before any retiming.
    inputStarts_.clear();
    for (const std::optional<double>& start : inputStartSeconds_)
        inputStarts_.push_back(start ? std::max<int64_t>(0, std::llround((*start - firstPtsSeconds_) * inputRate)) : 0);
    inputsDry_.assign(inputSources_.size(), false);

    maxOutputBufferSize_ = std::max<uint32_t>(uint32_t(4 * inputRate), 32768);
    canonicalBuffer_ =
        CABufferList::allocate(QStringLiteral("canonical"), canonical_.mChannelsPerFrame, 1, maxOutputBufferSize_);
    if (channelMapper_) mixDownBuffer_ = CABufferList::allocate(QStringLiteral("mixdown"), 2, 1, maxOutputBufferSize_);
}

void XQVanoAudioChannelConverter::startWithCompletionHandler(CompletionHandler completionHandler) {
    setCompletionHandler(std::move(completionHandler));
    serializationQueue_->async([self = shared_from_this()] {
        if (self->pendingCompletion_) {
            // Torn down at preroll, before the closure was handed over.
            self->callCompletionHandlerIfNecessaryWithError(*self->pendingCompletion_);
            return;
        }
        self->processSamples(++self->loop_);
    });
}

void XQVanoAudioChannelConverter::pause() { paused_ = true; }

void XQVanoAudioChannelConverter::resume() {
    if (!paused_ || finished_) return;
    serializationQueue_->async([self = shared_from_this()] {
        if (self->paused_.exchange(false) && !self->finished_) self->processSamples(++self->loop_);
    });
}

void XQVanoAudioChannelConverter::cancel() {
    // No further block is converted; the tear-down follows the block under way.
    finished_ = true;
    sendTearDown(nullptr);
}

void XQVanoAudioChannelConverter::callCompletionHandlerIfNecessaryWithError(const Platform::ErrorRef& error) {
    if (!completionHandler()) {
        pendingCompletion_ = error;
        return;
    }
    if (completionCalled_) return;
    completionCalled_ = true;
    callCompletionHandler(error);
}

void XQVanoAudioChannelConverter::sendTearDown(const Platform::ErrorRef& error) {
    serializationQueue_->async([self = shared_from_this(), error] {
        if (self->hasBeenTornDown_) return;
        self->hasBeenTornDown_ = true;
        self->finished_ = true;
        Platform::ErrorRef result = error;
        for (const auto& output : self->outputDests_) {
            if (!output->finishWriting() && !result && output->canonicalASBD().mChannelsPerFrame > 0) {
                // What was buffered at the end did not reach the file: the output is short.
                result = clipFatal(QStringLiteral("Error writing to output movie."));
            }
        }
        PLXLogInfo("transcode finished, call completion handler");
        self->callCompletionHandlerIfNecessaryWithError(result);
    });
}

void XQVanoAudioChannelConverter::scheduleNext(unsigned loop, std::optional<std::chrono::milliseconds> delay) {
    auto next = [weakSelf = weak_from_this(), loop] {
        if (const auto self = weakSelf.lock()) self->processSamples(loop);
    };
    if (delay) {
        serializationQueue_->after(*delay, std::move(next));
    } else {
        serializationQueue_->async(std::move(next));
    }
}

bool XQVanoAudioChannelConverter::outputsReady() const {
    return std::all_of(outputDests_.begin(), outputDests_.end(), [](const auto& output) {
        return !output->outputTrack() || output->outputTrack()->isReadyForMoreSamples();
    });
}

bool XQVanoAudioChannelConverter::writeToOutputs(const CABufferList& list) {
    for (size_t index = 0; index < outputDests_.size(); ++index) {
        bool written;
        if (outputDests_.size() == 1) {
            written = outputDests_[0]->writeBufferList(&list);
        } else {
            if (index >= list.numberBuffers()) continue;
            const CABufferList one = CABufferList::view({list.buffer(uint32_t(index))}, list.capacityBytes());
            written = outputDests_[index]->writeBufferList(&one);
        }
        if (!written) return false;
    }
    return true;
}

void XQVanoAudioChannelConverter::processSamples(unsigned loop) {
    if (loop != loop_ || finished_ || paused_ || hasBeenTornDown_ || !canonicalBuffer_) return;
    // The block is read before the wait below, so that the end of the sound ends its tracks at once and
    // never holds back the pictures that follow it in the file.
    if (!blockPending_) {
        if (!readBlock()) return;
        blockPending_ = true;
    }
    // Sound converts far faster than pictures encode: the block waits while an output is ahead of the
    // movie's other tracks, so that what waits for the file stays within the writer's interleaving window.
    if (!outputsReady()) {
        scheduleNext(loop, kXQVanoWriterRetry);
        return;
    }
    blockPending_ = false;
    const uint32_t frames = canonicalBuffer_->buffer(0).mDataByteSize / 4;

    const uint32_t planes = canonicalBuffer_->numberBuffers();
    auto hint = [&](uint32_t index) {
        return dropChannelHintMask_ && index < dropChannelHintMask_->size() ? (*dropChannelHintMask_)[index] : 0;
    };
    bool written = true;
    if (channelMapper_) {
        std::vector<const float*> kept;
        std::vector<uint32_t> rows;
        for (uint32_t index = 0; index < planes; ++index) {
            if (hint(index) != 0) continue;
            kept.push_back(canonicalBuffer_->plane(index));
            rows.push_back(index);
        }
        mixDownBuffer_->reset();
        if (const int error = channelMapper_->mix(kept, rows, *mixDownBuffer_, frames); error != 0)
            PLXLogError("error mixing down samples (%i)", error);
        written = writeToOutputs(*mixDownBuffer_);
    } else if (dropChannelHintMask_) {
        if (stripSilentTracks_) {
            for (uint32_t index = 0; index < planes; ++index) {
                if (hint(index) != 1) continue;
                const float* samples = canonicalBuffer_->plane(index);
                if (std::any_of(samples, samples + frames, [](float value) { return value != 0.0f; })) {
                    PLXLogWarning("found audio in a track we were planning to strip");
                    sendTearDown(XQVanoMakeUserSilentError());
                    return;
                }
            }
        }
        std::vector<AudioBuffer> kept;
        for (uint32_t index = 0; index < planes; ++index) {
            if (hint(index) == 0) kept.push_back(canonicalBuffer_->buffer(index));
        }
        if (kept.empty()) {
            scheduleNext(loop);
            return;
        }
        written = writeToOutputs(CABufferList::view(std::move(kept), canonicalBuffer_->capacityBytes()));
    } else {
        written = writeToOutputs(*canonicalBuffer_);
    }
    if (!written) {
        sendTearDown(clipFatal(QStringLiteral("Error writing to output movie.")));
        return;
    }
    if (const ProgressHandler progress = progressHandler())
        progress(float(double(seekPts_) / double(int64_t(canonical_.mSampleRate))));
    scheduleNext(loop);
}

bool XQVanoAudioChannelConverter::readBlock() {
    canonicalBuffer_->reset();
    const uint32_t blockFrames = channelMapper_ ? 1024 : maxOutputBufferSize_ / 4;

    // Every input fills its planes from the same position; the block is as long as the longest of them, and
    // an input that ended (or has not started yet) gives silence, so the sound lasts as long as its longest
    // input.
    uint32_t plane = 0;
    uint32_t frames = 0;
    std::vector<uint32_t> delivered(inputSources_.size(), 0);
    for (size_t index = 0; index < inputSources_.size(); ++index) {
        const auto& input = inputSources_[index];
        const uint32_t count = input->channelCount();
        const uint32_t lead = uint32_t(std::clamp<int64_t>(inputStarts_[index] - seekPts_, 0, blockFrames));
        uint32_t got = 0;
        if (lead < blockFrames && !inputsDry_[index]) {
            std::vector<AudioBuffer> planes(canonicalBuffer_->buffers().begin() + plane,
                                            canonicalBuffer_->buffers().begin() + plane + count);
            for (AudioBuffer& buffer : planes) {
                buffer.mData = static_cast<float*>(buffer.mData) + lead;
                buffer.mDataByteSize = (blockFrames - lead) * 4;
            }
            CABufferList view = CABufferList::view(std::move(planes), (blockFrames - lead) * 4);
            input->refillBufferQueue(view, seekPts_ + lead - inputStarts_[index], blockFrames - lead);
            got = view.numberBuffers() == 0 ? 0 : view.buffer(0).mDataByteSize / 4;
            if (got == 0) {
                inputsDry_[index] = true;
                // One that ended on a read or decoding error must not leave a short file that passes for
                // complete.
                if (const Platform::ErrorRef readError = input->lastError()) {
                    PLXLogError("audio input failed: %s", qPrintable(readError->localizedDescription()));
                    sendTearDown(Platform::makeError(kXQVanoClipFatal, -5,
                                                     QStringLiteral("The audio of the clip could not be read.")));
                    return false;
                }
            }
        }
        delivered[index] = got > 0 || !inputsDry_[index] ? lead + got : 0;
        frames = std::max(frames, delivered[index]);
        plane += count;
    }
    if (frames == 0) {
        // Every input has run dry.
        sendTearDown(nullptr);
        return false;
    }
    plane = 0;
    for (size_t index = 0; index < inputSources_.size(); ++index) {
        const uint32_t count = inputSources_[index]->channelCount();
        const uint32_t lead = uint32_t(std::clamp<int64_t>(inputStarts_[index] - seekPts_, 0, blockFrames));
        for (uint32_t channel = plane; channel < plane + count; ++channel) {
            float* samples = canonicalBuffer_->plane(channel);
            std::fill(samples, samples + std::min(lead, frames), 0.0f);
            if (delivered[index] < frames)
                std::fill(samples + std::max(lead, delivered[index]), samples + frames, 0.0f);
            canonicalBuffer_->buffer(channel).mDataByteSize = frames * 4;
        }
        plane += count;
    }
    for (uint32_t index = plane; index < canonicalBuffer_->numberBuffers(); ++index) {
        std::memset(canonicalBuffer_->plane(index), 0, frames * 4);
        canonicalBuffer_->buffer(index).mDataByteSize = frames * 4;
    }
    seekPts_ += frames;
    return true;
}
