// Measuring the sound of a media file from outside the program: channels decoded by the ffmpeg program to
// 32-bit float, and the frequency of a sine in them.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/MediaMaker.h"

namespace TestSupport {

// A channel of one of a file's audio streams.
struct StreamChannel {
    int stream = 0;
    int channel = 0;
};

// A channel of one of the audio streams of the file at `path`.
struct FileChannel {
    QString path;
    int stream = 0;
    int channel = 0;
};

// The channels, of one file or of many, decoded by one run of ffmpeg and resampled to `rate`, in the order asked;
// all empty when ffmpeg could not read a file.
inline std::vector<std::vector<float>> decodedFileChannels(const std::vector<FileChannel>& channels, int rate = 48000) {
    QTemporaryDir folder;
    QStringList inputs, arguments;
    for (size_t index = 0; index < channels.size(); ++index) {
        qsizetype input = inputs.indexOf(channels[index].path);
        if (input < 0) {
            input = inputs.size();
            inputs << channels[index].path;
        }
        arguments << "-map" << QStringLiteral("%1:a:%2").arg(input).arg(channels[index].stream) << "-af"
                  << QStringLiteral("pan=mono|c0=c%1").arg(channels[index].channel) << "-ar" << QString::number(rate)
                  << "-f"
                  << "f32le"
                  << "-c:a"
                  << "pcm_f32le" << folder.filePath(QStringLiteral("channel%1.f32").arg(index));
    }
    QStringList opened;
    for (const QString& input : inputs) opened << "-i" << input;
    arguments = opened + arguments;
    std::vector<std::vector<float>> decoded(channels.size());
    if (!runFFmpeg(arguments)) return decoded;
    for (size_t index = 0; index < channels.size(); ++index) {
        QFile file(folder.filePath(QStringLiteral("channel%1.f32").arg(index)));
        if (!file.open(QIODevice::ReadOnly)) return std::vector<std::vector<float>>(channels.size());
        const QByteArray bytes = file.readAll();
        decoded[index].resize(size_t(bytes.size()) / sizeof(float));
        std::memcpy(decoded[index].data(), bytes.constData(), decoded[index].size() * sizeof(float));
    }
    return decoded;
}

// The channels of the file's audio streams, as decodedFileChannels reads them.
inline std::vector<std::vector<float>> decodedStreamChannels(const QString& path,
                                                             const std::vector<StreamChannel>& channels,
                                                             int rate = 48000) {
    std::vector<FileChannel> asked;
    for (const StreamChannel& channel : channels) asked.push_back({path, channel.stream, channel.channel});
    return decodedFileChannels(asked, rate);
}

// Channels `channels` of audio stream `stream` of the file, as decodedStreamChannels reads them.
inline std::vector<std::vector<float>> decodedChannels(const QString& path, int stream,
                                                       const std::vector<int>& channels, int rate = 48000) {
    std::vector<StreamChannel> asked;
    for (const int channel : channels) asked.push_back({stream, channel});
    return decodedStreamChannels(path, asked, rate);
}

// Channel `channel` of audio stream `stream` of the file, decoded by ffmpeg and resampled to `rate`;
// empty when ffmpeg could not read it.
inline std::vector<float> decodedChannel(const QString& path, int stream = 0, int channel = 0, int rate = 48000) {
    return decodedChannels(path, stream, {channel}, rate).front();
}

// The channels 0 to count - 1 of audio stream `stream`, as decodedChannels reads them.
inline std::vector<std::vector<float>> decodedFirstChannels(const QString& path, int stream, int count) {
    std::vector<int> channels(size_t(std::max(count, 0)));
    for (int channel = 0; channel < count; ++channel) channels[size_t(channel)] = channel;
    return decodedChannels(path, stream, channels);
}

// The frequency of a sine from its rising edges, over the samples after `skip` (which leaves out an
// encoder's start-up); 0 when there are too few. An edge counts only after the signal went below -30 % of
// its peak, so coding noise around zero adds no crossings.
inline double sineFrequency(const std::vector<float>& samples, int rate, size_t skip = 4800) {
    float peak = 0;
    for (size_t index = skip; index < samples.size(); ++index) peak = std::max(peak, std::fabs(samples[index]));
    const float threshold = 0.3f * peak;
    if (!(threshold > 0)) return 0;
    std::vector<double> edges;
    bool low = false;
    for (size_t index = std::max<size_t>(skip, 1); index < samples.size(); ++index) {
        const float before = samples[index - 1], after = samples[index];
        if (after < -threshold) low = true;
        if (low && before < threshold && after >= threshold) {
            edges.push_back(double(index - 1) + (threshold - before) / double(after - before));
            low = false;
        }
    }
    if (edges.size() < 3) return 0;
    return double(edges.size() - 1) * rate / (edges.back() - edges.front());
}

// Where a sound starts after silence, in seconds: the first sample louder than a tenth of the loudest, less
// the part of a sine period a rising sine of `frequency` needs to get there; -1 when there is no sound.
inline double soundOnset(const std::vector<float>& samples, int rate, double frequency) {
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    if (!(peak > 0)) return -1;
    const auto first =
        std::find_if(samples.begin(), samples.end(), [&](float sample) { return std::fabs(sample) > 0.1f * peak; });
    return double(first - samples.begin()) / rate - std::asin(0.1) / (2 * M_PI * frequency);
}

// The amplitude of the sine of `frequency` in `count` samples from `from` (one second after the first tenth, by
// default, which leaves out an encoder's start-up): a whole number of its periods measures it exactly, whatever
// else sounds beside it.
inline double toneLevel(const std::vector<float>& samples, double frequency, int rate = 48000, size_t from = 4800,
                        size_t count = 48000) {
    double re = 0, im = 0;
    size_t taken = 0;
    for (size_t index = from; index < from + count && index < samples.size(); ++index, ++taken) {
        const double phase = 2 * M_PI * frequency * double(index) / rate;
        re += samples[index] * std::cos(phase);
        im += samples[index] * std::sin(phase);
    }
    return taken ? 2 * std::hypot(re, im) / double(taken) : 0;
}

// The loudest sample.
inline float peakLevel(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    return peak;
}

}  // namespace TestSupport
