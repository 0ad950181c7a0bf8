// Precompiled for the targets that link FFmpeg themselves: the video kit, the OP-Atom library and their tests
// (cmake/BuildSpeed.cmake). Outside headers only; a source still includes what it uses.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}
