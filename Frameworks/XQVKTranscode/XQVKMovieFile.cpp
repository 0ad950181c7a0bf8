/*
 * Wraps libavformat for files with one video stream. Opening a reader fills a VideoFormat from the
 * best video stream, and nextSample then hands out that stream's packets as samples in file order.
 * The writer goes the other way: create turns a VideoFormat into stream parameters and writes the
 * header, write rescales each sample's times and queues it, and finish writes the trailer. Sample
 * times on both sides count in ticks of 1/timeScale. Writes belong between create and finish, and
 * a writer that is dropped unfinished writes its trailer in the destructor.
 */
#include "Frameworks/XQVKTranscode/XQVKMovieFile.h"

#include <QFileInfo>
#include <QList>

namespace XQVKTranscode {

namespace {

Platform::ErrorRef fileError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -20, text); }

// Code 0 becomes 2, the H.273 number for unspecified, so a stream that states nothing gives one
// value; other codes pass unchanged, so 1 stays 1.
int colorCode(int value) { return value == 0 ? 2 : value; }

}  // namespace

std::unique_ptr<MovieFileReader> MovieFileReader::open(const QString& path, Platform::ErrorRef* error) {
    std::unique_ptr<MovieFileReader> reader(new MovieFileReader);
    // On failure libavformat frees the context itself and leaves the pointer null, so the
    // destructor then has nothing to close.
    int result = avformat_open_input(&reader->context_, path.toUtf8().constData(), nullptr, nullptr);
    if (result < 0) {
        if (error)
            *error =
                fileError(QStringLiteral("The file \"%1\" could not be opened (%2).").arg(path, avErrorText(result)));
        return nullptr;
    }
    result = avformat_find_stream_info(reader->context_, nullptr);
    reader->streamIndex_ = av_find_best_stream(reader->context_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Both calls are judged together: the probe's result is still in `result` while the stream
    // index is already stored. Returning here destroys the reader, which closes the open context.
    if (result < 0 || reader->streamIndex_ < 0) {
        if (error) *error = fileError(QStringLiteral("The file \"%1\" has no readable video track.").arg(path));
        return nullptr;
    }
    const AVStream* stream = reader->context_->streams[reader->streamIndex_];
    const AVCodecParameters* parameters = stream->codecpar;
    VideoFormat& format = reader->format_;
    format.codecID = parameters->codec_id;
    format.codec = fourCCForCodecID(parameters->codec_id);
    // In a .mov file the tag tells variants apart that share one codec ID, so it replaces the code
    // derived from the ID. The tag holds its first character in the lowest byte, and the shifts
    // turn it round: "apch" arrives as 0x68637061 and becomes 0x61706368.
    if (parameters->codec_tag != 0 &&
        QFileInfo(path).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0) {
        const uint32_t tag = parameters->codec_tag;
        format.codec = (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | (tag >> 24);
    }
    format.encodedWidth = parameters->width;
    format.encodedHeight = parameters->height;
    format.displayWidth = parameters->width;
    format.displayHeight = parameters->height;
    // Non-square pixels stretch the width only, and the height stays as encoded: 1440 pixels at
    // 4:3 give a display width of 1920. A ratio with a zero part counts as unknown and leaves the
    // encoded size.
    if (parameters->sample_aspect_ratio.num > 0 && parameters->sample_aspect_ratio.den > 0) {
        format.displayWidth = int(
            av_rescale(parameters->width, parameters->sample_aspect_ratio.num, parameters->sample_aspect_ratio.den));
    }
    // A time base of 1/24000 gives a time scale of 24000; the lower bound of 1 keeps a zero
    // numerator from dividing by zero.
    format.timeScale = stream->time_base.den / std::max(1, stream->time_base.num);
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // Length of one frame in time scale ticks: at 24000 ticks and 24000/1001 frames a second it is
    // 1001. It is 0 when neither the average nor the base rate is known.
    format.frameDuration = rate.num > 0 ? av_rescale(format.timeScale, rate.den, rate.num) : 0;
    switch (parameters->field_order) {
        case AV_FIELD_TT:
        case AV_FIELD_TB:
            format.fieldOrder = FieldOrder::topFieldFirst;
            break;
        case AV_FIELD_BB:
        case AV_FIELD_BT:
            format.fieldOrder = FieldOrder::bottomFieldFirst;
            break;
        // An unknown field order ends here together with true progressive, so the two can't be
        // told apart later.
        default:
            format.fieldOrder = FieldOrder::progressive;
            break;
    }
    format.colorPrimaries = colorCode(parameters->color_primaries);
    format.colorTransfer = colorCode(parameters->color_trc);
    format.colorMatrix = colorCode(parameters->color_space);
    // 2 stands for full range, 1 for video range and 0 for not stated. The writer treats only 2 as
    // full range, so 0 is written as video range.
    format.codingRange = parameters->color_range == AVCOL_RANGE_JPEG   ? 2
                         : parameters->color_range == AVCOL_RANGE_MPEG ? 1
                                                                       : 0;
    format.isInterframeCompression =
        parameters->codec_id == AV_CODEC_ID_H264 || parameters->codec_id == AV_CODEC_ID_HEVC;
    if (parameters->extradata_size > 0) {
        // This QByteArray constructor copies the bytes, so the format stays valid after the reader
        // has closed its context.
        format.codecConfig =
            QByteArray(reinterpret_cast<const char*>(parameters->extradata), parameters->extradata_size);
    }
    return reader;
}

MovieFileReader::~MovieFileReader() {
    if (context_) avformat_close_input(&context_);
}

// Reads packets until one belongs to the chosen stream and returns null on any negative result,
// the end of the file included.
XQVKSampleDataPtr MovieFileReader::nextSample() {
    PacketPtr packet = makePacket();
    while (av_read_frame(context_, packet.get()) >= 0) {
        if (packet->stream_index != streamIndex_) {
            // The same packet is filled again by the next read, so its reference has to be dropped
            // first.
            av_packet_unref(packet.get());
            continue;
        }
        // The payload is copied into the sample, which therefore doesn't depend on the packet's
        // buffer.
        auto sample =
            std::make_shared<XQVKSampleData>(QByteArray(reinterpret_cast<const char*>(packet->data), packet->size));
        sample->setPts(packet->pts);
        // A packet without a decode time takes its presentation time, and one without a duration
        // takes the nominal frame length.
        sample->setDts(packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts);
        sample->setDuration(packet->duration > 0 ? packet->duration : format_.frameDuration);
        sample->setTimeScale(format_.timeScale);
        sample->setKeyFrame((packet->flags & AV_PKT_FLAG_KEY) != 0);
        return sample;
    }
    return nullptr;
}

std::unique_ptr<MovieFileWriter> MovieFileWriter::create(const QString& path, const VideoFormat& format,
                                                         Platform::ErrorRef* error) {
    // This check has to come before avio_open, which would empty an existing file.
    if (QFileInfo::exists(path)) {
        if (error) *error = fileError(QStringLiteral("The file \"%1\" already exists.").arg(path));
        return nullptr;
    }
    std::unique_ptr<MovieFileWriter> writer(new MovieFileWriter);
    const QByteArray pathBytes = path.toUtf8();
    // With no format named, libavformat picks the container from the extension in the path.
    int result = avformat_alloc_output_context2(&writer->context_, nullptr, nullptr, pathBytes.constData());
    if (result < 0 || !writer->context_) {
        if (error) *error = fileError(QStringLiteral("No container is known for \"%1\".").arg(path));
        return nullptr;
    }
    AVStream* stream = avformat_new_stream(writer->context_, nullptr);
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    // A codec ID in the format wins; the four-character code is looked up only when there is none.
    parameters->codec_id = format.codecID != AV_CODEC_ID_NONE ? format.codecID : codecIDForFourCC(format.codec);
    parameters->width = format.encodedWidth;
    parameters->height = format.encodedHeight;
    if (format.displayWidth > 0 && format.displayHeight > 0) {
        // Works the pixel shape back from the two sizes, the reverse of the reader's step:
        // 1920x1080 shown from 1440x1080 encoded gives 2073600:1555200, reduced to 4:3. The
        // products are formed in 64 bits because large pictures would overflow an int, and neither
        // reduced part exceeds 1 << 20.
        av_reduce(&parameters->sample_aspect_ratio.num, &parameters->sample_aspect_ratio.den,
                  int64_t(format.displayWidth) * format.encodedHeight,
                  int64_t(format.displayHeight) * format.encodedWidth, 1 << 20);
        stream->sample_aspect_ratio = parameters->sample_aspect_ratio;
    }
    parameters->color_primaries = AVColorPrimaries(format.colorPrimaries);
    parameters->color_trc = AVColorTransferCharacteristic(format.colorTransfer);
    parameters->color_space = AVColorSpace(format.colorMatrix);
    parameters->color_range = format.codingRange == 2 ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    parameters->field_order = format.fieldOrder == FieldOrder::topFieldFirst      ? AV_FIELD_TT
                              : format.fieldOrder == FieldOrder::bottomFieldFirst ? AV_FIELD_BB
                                                                                  : AV_FIELD_PROGRESSIVE;
    const QString container = QString::fromUtf8(writer->context_->oformat->name);
    const uint32_t code = format.codec;
    const bool quickTime = container == QLatin1String("mov");
    if (quickTime && parameters->codec_id == AV_CODEC_ID_PRORES) {
        // MKTAG puts its first argument in the lowest byte, so the code is taken apart from the
        // top; this mirrors the byte swap in the reader.
        parameters->codec_tag = MKTAG(char(code >> 24), char(code >> 16), char(code >> 8), char(code));
    } else if (quickTime && parameters->codec_id == AV_CODEC_ID_HEVC) {
        // Without this tag the muxer would choose "hev1", which Apple's players don't accept.
        parameters->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    if (parameters->codec_id == AV_CODEC_ID_PRORES) {
        // The order of this list is the numbering of libavcodec's ProRes profiles, so the index is
        // the profile: "apco" is 0 and "apch" is 3. Don't reorder it.
        static const QList<uint32_t> kProfiles = {fourCC("apco"), fourCC("apcs"), fourCC("apcn"),
                                                  fourCC("apch"), fourCC("ap4h"), fourCC("ap4x")};
        parameters->profile = int(kProfiles.indexOf(code));
    }
    if (!format.codecConfig.isEmpty()) {
        // The codec parameters own this memory and free it with av_free, so it must come from
        // libavutil's allocator. The zeroed padding is there because bitstream readers may read
        // past the end.
        parameters->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(format.codecConfig.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(parameters->extradata, format.codecConfig.constData(), size_t(format.codecConfig.size()));
        parameters->extradata_size = int(format.codecConfig.size());
    }
    // MXF counts in edit units, so its streams tick once a frame.
    stream->time_base = container == QLatin1String("mxf") ? av_make_q(int(format.frameDuration), format.timeScale)
                                                          : AVRational{1, format.timeScale};
    stream->avg_frame_rate = av_make_q(format.timeScale, int(format.frameDuration));
    writer->timeBase_ = AVRational{1, format.timeScale};
    // Formats flagged AVFMT_NOFILE do their own input and output and must not be given an open
    // file.
    if (!(writer->context_->oformat->flags & AVFMT_NOFILE)) {
        result = avio_open(&writer->context_->pb, pathBytes.constData(), AVIO_FLAG_WRITE);
        if (result < 0) {
            if (error)
                *error = fileError(
                    QStringLiteral("The file \"%1\" could not be created (%2).").arg(path, avErrorText(result)));
            return nullptr;
        }
    }
    AVDictionary* options = nullptr;
    if (quickTime) av_dict_set(&options, "movflags", "+write_colr", 0);
    result = avformat_write_header(writer->context_, &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (result < 0) {
        if (error)
            *error =
                fileError(QStringLiteral("The file \"%1\" could not be started (%2).").arg(path, avErrorText(result)));
        return nullptr;
    }
    // Set only once the header is out, because the destructor relies on it: a trailer may not be
    // written without a header.
    writer->headerWritten_ = true;
    return writer;
}

// The order matters: the trailer still needs the open file, and the file handle is reached through
// the context, so the context goes last.
MovieFileWriter::~MovieFileWriter() {
    if (!context_) return;
    if (headerWritten_ && !finished_) av_write_trailer(context_);
    if (context_->pb && !(context_->oformat->flags & AVFMT_NOFILE)) avio_closep(&context_->pb);
    avformat_free_context(context_);
}

bool MovieFileWriter::write(const XQVKSampleData& sample, Platform::ErrorRef* error) {
    PacketPtr packet = makePacket();
    if (av_new_packet(packet.get(), int(sample.bytes().size())) < 0) return false;
    memcpy(packet->data, sample.bytes().constData(), size_t(sample.bytes().size()));
    const AVRational ours = timeBase_;
    AVStream* stream = context_->streams[0];
    // The muxer may have changed the stream's time base when the header was written, so it is read
    // here for each packet. For MXF at 25 frames a second, with a time scale of 25000 and a frame
    // duration of 1000, a pts of 2000 becomes edit unit 2.
    packet->pts = av_rescale_q(sample.pts(), ours, stream->time_base);
    packet->dts = av_rescale_q(sample.dts(), ours, stream->time_base);
    packet->duration = av_rescale_q(sample.duration(), ours, stream->time_base);
    packet->stream_index = 0;
    if (sample.isKeyFrame()) packet->flags |= AV_PKT_FLAG_KEY;
    // The muxer takes over the packet's data and may hold it back to order packets by decode time,
    // so an error can concern an earlier sample.
    const int result = av_interleaved_write_frame(context_, packet.get());
    if (result < 0) {
        if (error) *error = fileError(QStringLiteral("A sample could not be written (%1).").arg(avErrorText(result)));
        return false;
    }
    return true;
}

bool MovieFileWriter::finish(Platform::ErrorRef* error) {
    if (finished_) return true;
    // Marked before the trailer is tried, so that a failed attempt isn't repeated by the
    // destructor. Later calls return true without touching the file.
    finished_ = true;
    const int result = av_write_trailer(context_);
    if (result < 0) {
        if (error) *error = fileError(QStringLiteral("The movie could not be finished (%1).").arg(avErrorText(result)));
        return false;
    }
    return true;
}

}  // namespace XQVKTranscode
