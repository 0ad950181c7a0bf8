/*
 * Implements the parts of the descriptions kept out of the header: copying, the extension map, the
 * tie between stream format and codec, clean-aperture packing and default channel layouts. Copies
 * are made by the concrete type, so copy() through a base pointer keeps the video or audio fields.
 */
#include "Frameworks/XQVK/XQVKMediaDescription.h"

#include <QtEndian>

XQVKMediaDescription::~XQVKMediaDescription() = default;

// A 1920x1080 picture coded as 1920x1088 gets a vertical offset of -8/2, which puts its centre 4
// lines above the frame's.
QByteArray XQVKCleanApertureAtomBody(const QSize& clean, const QSize& coded) {
    // Width, height and the offsets of its centre from the frame's centre, each as a numerator and a denominator.
    const int32_t fields[8] = {
        clean.width(), 1, clean.height(), 1, clean.width() - coded.width(), 2, clean.height() - coded.height(), 2};
    QByteArray body(sizeof fields, '\0');
    for (int i = 0; i < 8; ++i) qToBigEndian(fields[i], body.data() + 4 * i);
    return body;
}

// Only the first four fields are read, so 16 bytes suffice and the offsets play no part; a
// denominator other than 1 gives the empty size.
QSize XQVKCleanApertureSize(const QByteArray& body) {
    if (body.size() < 16) return {};
    const auto field = [&](int i) { return qFromBigEndian<int32_t>(body.constData() + 4 * i); };
    if (field(1) != 1 || field(3) != 1 || field(0) <= 0 || field(2) <= 0) return {};
    return QSize(field(0), field(2));
}

void XQVKMediaDescription::setMediaExtension(const QString& key, const QVariant& value) {
    if (value.isValid()) {
        extensions_.insert(key, value);
    } else {
        extensions_.remove(key);
    }
}

std::shared_ptr<XQVKMediaDescription> XQVKVideoDescription::copy() const { return videoCopy(); }

// The copy takes the times and extensions along but shares the codec parameters by pointer.
std::shared_ptr<XQVKVideoDescription> XQVKVideoDescription::videoCopy() const {
    return std::make_shared<XQVKVideoDescription>(*this);
}

void XQVKAudioDescription::setAsbd(const AudioStreamBasicDescription& asbd) {
    asbd_ = asbd;
    setCodec(asbd.mFormatID);
}

std::shared_ptr<XQVKMediaDescription> XQVKAudioDescription::copy() const { return audioCopy(); }

std::shared_ptr<XQVKAudioDescription> XQVKAudioDescription::audioCopy() const {
    return std::make_shared<XQVKAudioDescription>(*this);
}

AudioChannelLayoutTag XQVKDefaultChannelLayoutTagForChannelCount(uint32_t channels) {
    switch (channels) {
        case 1:
            return kAudioChannelLayoutTag_Mono;
        case 2:
            return kAudioChannelLayoutTag_Stereo;
        case 3:
            return kAudioChannelLayoutTag_AAC_3_0;
        case 4:
            return kAudioChannelLayoutTag_Quadraphonic;
        case 5:
            return kAudioChannelLayoutTag_MPEG_5_0_A;
        case 6:
            return kAudioChannelLayoutTag_MPEG_5_1_A;
        case 7:
            return kAudioChannelLayoutTag_MPEG_6_1_A;
        case 8:
            return kAudioChannelLayoutTag_MPEG_7_1_A;
        default:
            // The low 16 bits of a layout tag hold its channel count, so 10 channels give the
            // unknown tag with 10 there; the mask keeps larger counts out of the upper bits.
            return kAudioChannelLayoutTag_Unknown | (channels & 0xFFFFu);
    }
}
