#include "Frameworks/XQVKTranscode/XQVKScaler.h"

#include <utility>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace XQVKTranscode {

namespace {

int swsColorspace(int matrix, int height) {
    switch (matrix) {
        case 1:
            return SWS_CS_ITU709;
        case 4:
            return SWS_CS_FCC;
        case 5:
        case 6:
            return SWS_CS_ITU601;
        case 7:
            return SWS_CS_SMPTE240M;
        case 9:
        case 10:
            return SWS_CS_BT2020;
        default:
            return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

}  // namespace

bool sameChromaLayout(AVPixelFormat first, AVPixelFormat second) {
    const AVPixFmtDescriptor* a = av_pix_fmt_desc_get(first);
    const AVPixFmtDescriptor* b = av_pix_fmt_desc_get(second);
    return a && b && a->log2_chroma_w == b->log2_chroma_w && a->log2_chroma_h == b->log2_chroma_h;
}

SwsPtr makeScaler(const ScalerSetup& setup) {
    SwsPtr scaler(sws_alloc_context());
    SwsContext* context = scaler.get();
    // Same-size conversions only change colour. Where the picture ends in the chroma layout it came in,
    // replicating and re-picking chroma makes the round trip through RGB exact, where a filter would soften
    // it on every pass. Where the layout changes (4:2:0 to 4:2:2, 4:2:2 to 4:2:0), chroma is resampled as
    // FFmpeg resamples it: interpolated at its sited positions (4:2:0 between two lines, 4:2:2 on the line),
    // never duplicated or dropped line by line, which would shift it and cost the encoder bits that the
    // pictures' detail needs.
    const bool sameSize = setup.sourceWidth == setup.targetWidth && setup.sourceHeight == setup.targetHeight;
    const int64_t flags = !sameSize          ? SWS_BICUBIC | SWS_ACCURATE_RND
                          : setup.pickChroma ? SWS_POINT | SWS_ACCURATE_RND
                                             : SWS_BICUBIC;
    const std::pair<const char*, int64_t> options[] = {
        {"srcw", setup.sourceWidth}, {"srch", setup.sourceHeight}, {"src_format", setup.sourceFormat},
        {"dstw", setup.targetWidth}, {"dsth", setup.targetHeight}, {"dst_format", setup.targetFormat},
        {"sws_flags", flags},        {"threads", setup.threads},
    };
    bool made = context != nullptr;
    for (const auto& [name, value] : options) made = made && av_opt_set_int(context, name, value, 0) >= 0;
    if (!made || sws_init_context(context, nullptr, nullptr) < 0) return nullptr;
    const bool sourceRGB = (av_pix_fmt_desc_get(setup.sourceFormat)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    const bool destinationRGB = (av_pix_fmt_desc_get(setup.targetFormat)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (sws_setColorspaceDetails(context, sws_getCoefficients(swsColorspace(setup.fromMatrix, setup.sourceHeight)),
                                 sourceRGB ? 1 : (setup.fromRange == 2 ? 1 : 0),
                                 sws_getCoefficients(swsColorspace(setup.toMatrix, setup.destinationHeight)),
                                 destinationRGB ? 1 : (setup.toRange == 2 ? 1 : 0), 0, 1 << 16, 1 << 16) < 0) {
        return nullptr;
    }
    return scaler;
}

}  // namespace XQVKTranscode
