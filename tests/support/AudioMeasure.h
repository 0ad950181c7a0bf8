// Measuring the sound of a media file from outside the program: one channel decoded by the ffmpeg program
// to 32-bit float, and the frequency of a sine in it.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/support/MediaMaker.h"

namespace TestSupport {

// Channel `channel` of audio stream `stream` of the file, decoded by ffmpeg and resampled to `rate`;
// empty when ffmpeg could not read it.
inline std::vector<float> decodedChannel(const QString& path, int stream = 0, int channel = 0, int rate = 48000) {
    QTemporaryDir folder;
    const QString raw = folder.filePath(QStringLiteral("channel.f32"));
    if (!runFFmpeg({"-i", path, "-map", QStringLiteral("0:a:%1").arg(stream), "-af",
                    QStringLiteral("pan=mono|c0=c%1").arg(channel), "-ar", QString::number(rate), "-f", "f32le", "-c:a",
                    "pcm_f32le", raw})) {
        return {};
    }
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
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

// The loudest sample.
inline float peakLevel(const std::vector<float>& samples) {
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::fabs(sample));
    return peak;
}

}  // namespace TestSupport
