// Run by the thread-sanitizer test as a child process: our get_buffer2 callback, which FFmpeg's frame-decoding
// threads call, races with a thread of ours on purpose. Under ThreadSanitizer with the project's
// suppressions the race must be reported; built without the sanitizer the program just runs.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Written by the callback and by a thread of ours with no lock: the race to be seen (volatile, so the
// compiler keeps every write of the loop below).
volatile int lastWidth = 0;

int racyGetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
    lastWidth = frame->width;
    return avcodec_default_get_buffer2(context, frame, flags);
}

// A few small MPEG-4 pictures, encoded here so the child needs no file.
std::vector<AVPacket*> encodedPictures() {
    std::vector<AVPacket*> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder) return packets;
    encoder->width = 64;
    encoder->height = 64;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->gop_size = 1;
    AVFrame* picture = av_frame_alloc();
    if (avcodec_open2(encoder, codec, nullptr) == 0 && picture) {
        picture->format = encoder->pix_fmt;
        picture->width = encoder->width;
        picture->height = encoder->height;
        av_frame_get_buffer(picture, 0);
        for (int i = 0; i <= 16; ++i) {
            av_frame_make_writable(picture);
            for (int plane = 0; plane < 3; ++plane) {
                const int rows = plane == 0 ? 64 : 32;
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < picture->linesize[plane]; ++x)
                        picture->data[plane][y * picture->linesize[plane] + x] = uint8_t(x + y + i * 7);
            }
            picture->pts = i;
            avcodec_send_frame(encoder, i < 16 ? picture : nullptr);
            for (AVPacket* packet = av_packet_alloc(); avcodec_receive_packet(encoder, packet) == 0;
                 packet = av_packet_alloc()) {
                packets.push_back(packet);
            }
        }
    }
    av_frame_free(&picture);
    avcodec_free_context(&encoder);
    return packets;
}

}  // namespace

int main() {
    std::vector<AVPacket*> packets = encodedPictures();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (packets.empty() || !decoder) return 2;
    decoder->thread_count = 4;
    decoder->thread_type = FF_THREAD_FRAME;
    decoder->get_buffer2 = racyGetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    decoder->thread_safe_callbacks = 1;  // so the decoding threads call it themselves, as the kit's decoder asks
#pragma GCC diagnostic pop
#endif
    if (avcodec_open2(decoder, codec, nullptr) < 0) return 2;

    std::atomic<bool> decoding{true};
    std::thread other([&] {
        while (decoding) lastWidth = 0;
    });
    AVFrame* frame = av_frame_alloc();
    int decoded = 0;
    for (AVPacket* packet : packets) {
        avcodec_send_packet(decoder, packet);
        while (avcodec_receive_frame(decoder, frame) == 0) ++decoded;
    }
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, frame) == 0) ++decoded;
    decoding = false;
    other.join();
    std::printf("%d pictures\n", decoded);

    av_frame_free(&frame);
    avcodec_free_context(&decoder);
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    return 0;
}
