/*
 * Answers both questions through the encoder choice, discarding the chosen settings and keeping
 * just the code list or the verdict.
 */
#include "Frameworks/XQVKTranscode/XQVKEncoderQuery.h"

#include "Frameworks/XQVKTranscode/XQVKEncoderChoice.h"

QList<FourCharCode> XQVKEncodableVideoCodecs() {
    QList<FourCharCode> codes;
    for (const uint32_t code : XQVKTranscode::encodableCodecs()) codes.append(code);
    return codes;
}

bool XQVKCanEncodeVideo(FourCharCode codec, int width, int height, int timeScale, int frameDuration,
                        Platform::ErrorRef* error) {
    XQVKTranscode::VideoFormat format;
    format.codec = codec;
    format.encodedWidth = format.displayWidth = width;
    format.encodedHeight = format.displayHeight = height;
    format.timeScale = timeScale;
    format.frameDuration = frameDuration;
    // Alpha, bit depth and settings steer how a code is encoded, never whether it is accepted, so
    // fixed values serve here.
    return XQVKTranscode::chooseEncoder(format, {}, false, 8, error).has_value();
}
