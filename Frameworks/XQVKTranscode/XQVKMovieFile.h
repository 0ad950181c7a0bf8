// Plain libavformat reading and writing of one video stream, for the transcode tests and the benchmark
// tool; the conversion pipeline reads and writes through the kit's movie reader and writer instead.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeTypes.h"
#include "Platform/Error.h"

namespace XQVKTranscode {

struct FormatContextClose;

class MovieFileReader {
public:
    // Opens the first video stream of a file.
    static std::unique_ptr<MovieFileReader> open(const QString& path, Platform::ErrorRef* error);
    ~MovieFileReader();

    const VideoFormat& format() const { return format_; }
    // The next sample of the video stream, or nothing at the end.
    XQVKSampleDataPtr nextSample();

private:
    MovieFileReader() = default;
    AVFormatContext* context_ = nullptr;
    int streamIndex_ = -1;
    VideoFormat format_;
};

class MovieFileWriter {
public:
    // Writes one video stream in the given format (codec configuration included) to a new file; the
    // container follows the extension (mov, mxf, mp4). An existing file is refused, never replaced.
    static std::unique_ptr<MovieFileWriter> create(const QString& path, const VideoFormat& format,
                                                   Platform::ErrorRef* error);
    ~MovieFileWriter();

    bool write(const XQVKSampleData& sample, Platform::ErrorRef* error);
    bool finish(Platform::ErrorRef* error);

private:
    MovieFileWriter() = default;
    AVFormatContext* context_ = nullptr;
    AVRational timeBase_{1, 1};
    bool headerWritten_ = false;
    bool finished_ = false;
};

}  // namespace XQVKTranscode
