// One job of the media kit's frame pump or thumbnail generator over the kit's reader and writer, as a whole process,
// for bench/media_pump/run.sh to time against the ffmpeg program.
//   media_pump_bench convert SOURCE DESTINATION.mov WIDTH HEIGHT BITRATE
//   media_pump_bench thumbnail SOURCE DESTINATION.png BOX SECONDS
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>

#include "PellixKit/Media/FileConverter.h"
#include "PellixKit/Media/PLXVideoKitMovieReader.h"
#include "PellixKit/Media/PLXVideoKitMovieWriter.h"
#include "PellixKit/Media/ThumbnailGenerator.h"

using namespace PellixKit;

int main(int argc, char** argv) {
    if (argc != 7 && argc != 6) {
        std::fprintf(stderr, "usage: media_pump_bench convert|thumbnail SOURCE DESTINATION ...\n");
        return 2;
    }
    try {
        const QUrl source = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
        const QUrl destination = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3]));
        if (std::strcmp(argv[1], "convert") == 0 && argc == 7) {
            TranscodePreset preset;
            preset.name = "bench";
            preset.scaledSize = TranscodePreset::PresetSize{std::atoll(argv[4]), std::atoll(argv[5])};
            preset.targetBitrate = std::atoll(argv[6]);
            FileConverter converter(PLXVideoKitMovieReader::withURL(source),
                                    PLXVideoKitMovieWriter::withURL(destination, preset.format), preset);
            converter.process();
        } else if (std::strcmp(argv[1], "thumbnail") == 0 && argc == 6) {
            ThumbnailGenerator generator(PLXVideoKitMovieReader::withURL(source), destination);
            generator.setTargetThumbSize(std::atoll(argv[4]));
            generator.thumbnail(PLXTime::withSeconds(std::atof(argv[5]), 600));
        } else {
            std::fprintf(stderr, "unknown job %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "failed\n");
        return 1;
    }
    return 0;
}
