// Run by the thread-sanitizer test as a child process: a function of ours that FFmpeg's own worker threads
// run, with a deliberate race in it. Under ThreadSanitizer with the project's suppressions it must be
// reported; built without the sanitizer it just runs.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>

namespace {

long unguardedCount = 0;

int racyJob(AVCodecContext*, void*) {
    for (int i = 0; i < 1000; ++i) ++unguardedCount;  // no lock: the race the sanitizer must see
    return 0;
}

}  // namespace

int main() {
    // The MPEG-2 decoder opened with slice threads runs execute() jobs on FFmpeg's slice workers.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) return 2;
    context->thread_count = 4;
    context->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(context, codec, nullptr) < 0) return 2;
    int results[16] = {};
    context->execute(context, racyJob, nullptr, results, 16, 0);
    std::printf("%ld\n", unguardedCount);
    avcodec_free_context(&context);
    return 0;
}
