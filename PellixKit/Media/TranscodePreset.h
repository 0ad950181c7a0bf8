// What the media kit's frame pipeline produces: output codec and container, an optional box the picture is fitted
// into, an optional bit rate and the fast-start flag. Read from small YAML files, and coded as JSON objects keyed by
// the field names. Unrelated to the application's JSON presets.
#pragma once

#include <QJsonValue>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <optional>

#include "PellixKit/Media/PLXMediaTypes.h"
#include "PellixKit/Metadata/DecodingError.h"
#include "Platform/JSONEncoder.h"

namespace PellixKit {

struct TranscodePreset {
    enum class OutputCodec { h264, h265 };
    enum class OutputFormat { mov, mp4 };

    struct PresetSize {
        std::int64_t width = 0;
        std::int64_t height = 0;

        QSizeF asNSSize() const { return QSizeF(double(width), double(height)); }
        bool operator==(const PresetSize&) const = default;
    };

    QString name;
    std::optional<QString> shortName;
    QUuid uuid;
    OutputCodec codec = OutputCodec::h264;
    OutputFormat format = OutputFormat::mov;
    // The box the picture is fitted into; none keeps the source size.
    std::optional<PresetSize> scaledSize;
    // Bits per second, passed to the writer unchanged.
    std::optional<std::int64_t> targetBitrate;
    std::optional<bool> fastStart;

    // init(withContentsOf:): the preset of a YAML file, or none. Only a file that cannot be read or parsed (also one
    // over 1 MiB, nested too deeply, with repeated keys or aliases that expand beyond reason) logs, at error level,
    // "Can't parse <URL>: <reason>"; a file that parses but does not describe a preset is none without a word.
    static std::optional<TranscodePreset> withContentsOf(const QUrl& url);

    // Keyed coding: "name", "shortName", "uuid", "codec", "format", "scaledSize" ({"width", "height"}),
    // "targetBitrate", "fastStart"; absent optionals are left out. Decoding throws DecodingError.
    Platform::JSONValue toJSON() const;
    static TranscodePreset fromJSON(const QJsonValue& json);

    bool operator==(const TranscodePreset&) const = default;
};

// The codec case output descriptions carry: avc1 for H.264, h265 ("hvc1") for HEVC.
PLXCodecFourCC codecFourCC(TranscodePreset::OutputCodec codec);
QString rawValue(TranscodePreset::OutputCodec codec);
QString rawValue(TranscodePreset::OutputFormat format);
// init(rawValue:): the case whose raw string equals the text exactly.
std::optional<TranscodePreset::OutputCodec> outputCodecFromRawValue(const QString& text);
std::optional<TranscodePreset::OutputFormat> outputFormatFromRawValue(const QString& text);
// The raw value.
inline QString fileExtension(TranscodePreset::OutputFormat format) { return rawValue(format); }

}  // namespace PellixKit
