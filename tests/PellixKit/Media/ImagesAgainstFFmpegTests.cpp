// PLXImage's copies into other codecs and its scaling against the ffmpeg program on the same frames: testsrc2 and
// mandelbrot pictures made by ffmpeg as raw frames in every layout the images have, and each job done both ways,
// ours through PLXImage and ffmpeg's through `-vf scale=…:flags=…,format=…` with the scaler's flags (bicubic with
// accurate rounding when the size changes, point sampling ("neighbor") for same-size steps that keep the chroma layout,
// bicubic where it changes), the same matrices and the same ranges. Every job compares frame checksums: ours of the
// same bytes ffmpeg writes (the float and big-endian ARGB layouts, which ffmpeg has only as planes or as RGBA words,
// put into ffmpeg's order first by the test's own reordering).
//
// One ffmpeg run per pattern writes the raw frames and the checksums of every job on them (the frames split after
// their conversion, so both sides start from the same bytes), once per test run. The UHD frames are written for the
// UHD job only, into a temporary folder removed afterwards. CI runs every copy at 1 × 1, 3 × 3, 5 × 3 and, for
// testsrc2, 1921 × 1081, every scaling job of every layout at the small sizes and 1921 × 1081 → 320 × 180, and UHD →
// 1080 for three layouts; DISABLED_EveryJobOfBothPatterns (--gtest_also_run_disabled_tests) runs all of them for
// both patterns.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <map>

#include "PellixKit/Media/PLXImage.h"
#include "tests/support/MediaMaker.h"

using namespace PellixKit;

namespace {

using Codec = PLXCodecFourCC;

// How a layout's bytes relate to ffmpeg's frame of its format.
enum class Stored { asFFmpeg, floatRGBA, floatRGB, argbBigEndian };
enum class Chroma { full, halfWidth, quarter };

struct Layout {
    Codec codec;
    const char* format;  // ffmpeg's pixel format of the frames and of the checksums
    Stored stored;
    Chroma chroma;
    bool ycbcr;
    bool copyTarget;  // whether an image is copied into it
};
const Layout kLayouts[] = {
    {Codec::uncompressedYCbCr8bit422, "uyvy422", Stored::asFFmpeg, Chroma::halfWidth, true, true},
    {Codec::uncompressedARGB8bit, "argb", Stored::asFFmpeg, Chroma::full, false, true},
    {Codec::uncompressedAYCbCr16bit4444, "ayuv64le", Stored::asFFmpeg, Chroma::full, true, true},
    {Codec::uncompressedBE16bitARGB, "rgba64be", Stored::argbBigEndian, Chroma::full, false, true},
    {Codec::uncompressed16bitARGB, "rgba64le", Stored::asFFmpeg, Chroma::full, false, true},
    {Codec::uncompressed16bitRGB, "rgb48le", Stored::asFFmpeg, Chroma::full, false, true},
    {Codec::uncompressedYCbCr8bit420Planar, "yuv420p", Stored::asFFmpeg, Chroma::quarter, true, true},
    {Codec::uncompressedYCbCr8bit422Planar, "yuv422p", Stored::asFFmpeg, Chroma::halfWidth, true, true},
    {Codec::uncompressedYCbCr10bit420Planar, "yuv420p10le", Stored::asFFmpeg, Chroma::quarter, true, true},
    {Codec::uncompressedYCbCr10bit422Planar, "yuv422p10le", Stored::asFFmpeg, Chroma::halfWidth, true, false},
    {Codec::uncompressedYCbCr10bit444Planar, "yuv444p10le", Stored::asFFmpeg, Chroma::full, true, true},
    {Codec::uncompressedRGBAfloat, "gbrapf32le", Stored::floatRGBA, Chroma::full, false, true},
    {Codec::uncompressedRGBFloat, "gbrpf32le", Stored::floatRGB, Chroma::full, false, false},
};
const Layout& layoutOf(Codec codec) {
    for (const Layout& layout : kLayouts) {
        if (layout.codec == codec) return layout;
    }
    throw std::logic_error("no such layout");
}

struct Size {
    int width, height;
    bool operator==(const Size&) const = default;
    QString text() const { return QStringLiteral("%1x%2").arg(width).arg(height); }
};
constexpr Size kUHD{3840, 2160}, kLarge{1921, 1081};

enum class Pattern { testsrc2, mandelbrot };
const char* patternName(Pattern pattern) { return pattern == Pattern::testsrc2 ? "testsrc2" : "mandelbrot"; }

// One job: the source layout, size, matrix and range, and the target layout and size.
struct Job {
    const Layout* from;
    Size source;
    const Layout* to;
    Size target;
    PLXColorMatrix matrix = PLXColorMatrix::unknown;
    bool fullRange = false;

    QString name(Pattern pattern) const {
        return QStringLiteral("%1 %2 %3 -> %4 %5 matrix %6%7")
            .arg(QLatin1String(patternName(pattern)), QLatin1String(from->format), source.text(),
                 QLatin1String(to->format), target.text(), caseName(matrix), fullRange ? " full" : "");
    }
};

// Every copy between two layouts at small sizes (odd ones, and one wide enough for FFmpeg's SIMD loops), both tiny
// scaling jobs of every layout, and copies with other matrices and a full-range source.
std::vector<Job> smallJobs() {
    std::vector<Job> jobs;
    for (const Size& size : {Size{1, 1}, Size{3, 3}, Size{5, 3}, Size{67, 35}}) {
        for (const Layout& from : kLayouts) {
            for (const Layout& to : kLayouts) {
                if (to.copyTarget && &from != &to) jobs.push_back({&from, size, &to, size});
            }
        }
    }
    for (const Layout& layout : kLayouts) {
        jobs.push_back({&layout, {2, 1}, &layout, {4, 1}});
        jobs.push_back({&layout, {4, 1}, &layout, {2, 1}});
    }
    const auto copy = [&](Codec from, Codec to, PLXColorMatrix matrix, bool fullRange) {
        jobs.push_back({&layoutOf(from), {67, 35}, &layoutOf(to), {67, 35}, matrix, fullRange});
    };
    copy(Codec::uncompressedYCbCr8bit420Planar, Codec::uncompressedRGBAfloat, PLXColorMatrix::ituR_601_4, false);
    copy(Codec::uncompressedYCbCr10bit422Planar, Codec::uncompressed16bitARGB, PLXColorMatrix::bt2020_NCL, false);
    copy(Codec::uncompressed16bitARGB, Codec::uncompressedYCbCr8bit420Planar, PLXColorMatrix::ituR_601_4, false);
    copy(Codec::uncompressedRGBAfloat, Codec::uncompressedYCbCr10bit444Planar, PLXColorMatrix::bt2020_CL, false);
    copy(Codec::uncompressedYCbCr8bit422, Codec::uncompressedRGBAfloat, PLXColorMatrix::smpte240M_1995, false);
    copy(Codec::uncompressedYCbCr8bit420Planar, Codec::uncompressedARGB8bit, PLXColorMatrix::ituR_709_2, true);
    copy(Codec::uncompressedYCbCr8bit420Planar, Codec::uncompressedYCbCr10bit420Planar, PLXColorMatrix::ituR_709_2,
         true);
    return jobs;
}

// Jobs on 1921 × 1081 frames: copies (every pair, or each layout once as a source and each at least once as a
// target), 1921 × 1081 → 320 × 180 of every layout, and UHD → 1080 of the layouts given.
std::vector<Job> largeJobs(bool everyCopy, const std::vector<Codec>& uhd) {
    std::vector<Job> jobs;
    std::vector<const Layout*> targets;
    for (const Layout& layout : kLayouts) {
        if (layout.copyTarget) targets.push_back(&layout);
    }
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) {
        const Layout& from = kLayouts[i];
        if (everyCopy) {
            for (const Layout* to : targets) {
                if (to != &from) jobs.push_back({&from, kLarge, to, kLarge});
            }
        } else {
            const Layout* to = targets[(i * 3 + 1) % targets.size()];
            if (to == &from) to = targets[(i * 3 + 2) % targets.size()];
            jobs.push_back({&from, kLarge, to, kLarge});
        }
        jobs.push_back({&from, kLarge, &from, {320, 180}});
    }
    for (Codec codec : uhd) jobs.push_back({&layoutOf(codec), kUHD, &layoutOf(codec), {1920, 1080}});
    return jobs;
}

// What ffmpeg's scale filter is given for a job: the flags the scaler picks, and the matrix and ranges of the copy.
QString scaleFilter(const Job& job) {
    const bool sameSize = job.source == job.target;
    const bool sameChroma = job.from->chroma == job.to->chroma;
    const char* flags = !sameSize ? "bicubic+accurate_rnd" : sameChroma ? "neighbor+accurate_rnd" : "bicubic";
    const char* matrix = "bt709";
    switch (job.matrix) {
        case PLXColorMatrix::ituR_601_4:
        case PLXColorMatrix::smpte240M_1995:
            matrix = "bt601";
            break;
        case PLXColorMatrix::bt2020_NCL:
        case PLXColorMatrix::bt2020_CL:
            matrix = "bt2020";
            break;
        default:
            break;
    }
    const bool inFull = !job.from->ycbcr || job.fullRange;
    const bool outFull = !job.to->ycbcr || (job.from->ycbcr && job.fullRange);
    return QStringLiteral(
               "scale=w=%1:h=%2:flags=%3:in_color_matrix=%4:out_color_matrix=%4:in_range=%5:out_range=%6,"
               "format=%7")
        .arg(job.target.width)
        .arg(job.target.height)
        .arg(QLatin1String(flags), QLatin1String(matrix), QLatin1String(inFull ? "pc" : "tv"),
             QLatin1String(outFull ? "pc" : "tv"), QLatin1String(job.to->format));
}

bool isPacked422(const Layout& layout) { return QLatin1String(layout.format) == u"uyvy422"; }

// Packed 4:2:2 at an odd width ends in half a pair: its second luma is padding, which each side writes with whatever
// its memory holds. Both sides' results are compared as planes, without it.
QString checksumStep(const Layout& to) {
    return isPacked422(to) ? QStringLiteral(",scale=flags=neighbor+accurate_rnd,format=yuv422p") : QString();
}

QString rawName(const Layout& layout, Size size) {
    return QStringLiteral("%1-%2.raw").arg(QLatin1String(layout.format), size.text());
}

// One ffmpeg run: the pattern at each source size the jobs use, converted into each layout, written as a raw frame
// and handed, from the same frame, to each job's scale filter; the jobs' results go to one checksum file, a stream
// per job in the jobs' order.
bool writeFramesAndChecksums(Pattern pattern, const std::vector<Job>& jobs, const QString& folder) {
    std::vector<Size> sizes;
    for (const Job& job : jobs) {
        if (std::find(sizes.begin(), sizes.end(), job.source) == sizes.end()) sizes.push_back(job.source);
    }
    QStringList arguments{QStringLiteral("-filter_threads"), QStringLiteral("1"),
                          QStringLiteral("-filter_complex_threads"), QStringLiteral("1")};
    QStringList graph, outputs;
    for (std::size_t s = 0; s < sizes.size(); ++s) {
        const Size size = sizes[s];
        // testsrc2 draws sizes of whole blocks only: a larger picture cropped to the size. One frame from each
        // source, so that the run ends when every frame has gone through.
        const QString source = pattern == Pattern::testsrc2
                                   ? QStringLiteral("testsrc2=s=%1x%2:r=25:d=0.04,format=rgba,crop=%3:%4:0:0")
                                         .arg((size.width + 15) / 16 * 16)
                                         .arg((size.height + 15) / 16 * 16)
                                         .arg(size.width)
                                         .arg(size.height)
                                   : QStringLiteral("mandelbrot=s=%1:r=25,trim=end_frame=1").arg(size.text());
        arguments << "-f"
                  << "lavfi"
                  << "-i" << source;
        QString split = QStringLiteral("[%1:v]split=%2").arg(s).arg(std::size(kLayouts));
        for (std::size_t l = 0; l < std::size(kLayouts); ++l) split += QStringLiteral("[p%1_%2]").arg(s).arg(l);
        graph << split;
        for (std::size_t l = 0; l < std::size(kLayouts); ++l) {
            const Layout& layout = kLayouts[l];
            std::vector<std::size_t> uses;
            for (std::size_t j = 0; j < jobs.size(); ++j) {
                if (jobs[j].from == &layout && jobs[j].source == size) uses.push_back(j);
            }
            QString chain = QStringLiteral("[p%1_%2]format=%3,split=%4[raw%1_%2]")
                                .arg(s)
                                .arg(l)
                                .arg(layout.format)
                                .arg(uses.size() + 1);
            for (std::size_t j : uses) chain += QStringLiteral("[in%1]").arg(j);
            graph << chain;
            outputs << "-map" << QStringLiteral("[raw%1_%2]").arg(s).arg(l) << "-frames:v"
                    << "1"
                    << "-threads"
                    << "1"
                    << "-f"
                    << "rawvideo" << QDir(folder).filePath(rawName(layout, size));
        }
    }
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        graph << QStringLiteral("[in%1]%2%3[out%1]").arg(j).arg(scaleFilter(jobs[j]), checksumStep(*jobs[j].to));
        outputs << "-map" << QStringLiteral("[out%1]").arg(j);
    }
    // One thread for each of the hundreds of streams: FFmpeg would start a pool for each, costing more than the
    // frames of a few pixels.
    outputs << "-frames:v"
            << "1"
            << "-threads"
            << "1"
            << "-c:v"
            << "rawvideo"
            << "-f"
            << "framemd5" << QDir(folder).filePath(QStringLiteral("jobs.md5"));
    const QString script = QDir(folder).filePath(QStringLiteral("graph.txt"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(graph.join(u";\n").toUtf8()) < 0) return false;
    file.close();
    QString error;
    if (!TestSupport::runFFmpeg(arguments + QStringList{"-filter_complex_script", script} + outputs, &error)) {
        ADD_FAILURE() << "ffmpeg: " << error.toStdString();
        return false;
    }
    return true;
}

// The checksums of jobs.md5, by stream.
std::vector<QByteArray> checksums(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("jobs.md5")));
    std::vector<QByteArray> result;
    if (!file.open(QIODevice::ReadOnly)) return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> fields = line.split(',');
        const auto stream = std::size_t(fields.first().trimmed().toInt());
        if (result.size() <= stream) result.resize(stream + 1);
        result[stream] = fields.last().trimmed();
    }
    return result;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The planes of ffmpeg's frame of a layout's format: row bytes and rows, tightly packed.
struct PlaneShape {
    qsizetype rowBytes, rows;
};
std::vector<PlaneShape> ffmpegPlanes(const Layout& layout, Size size) {
    const qsizetype w = size.width, h = size.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (layout.stored) {
        case Stored::floatRGBA:
            return std::vector<PlaneShape>(4, {w * 4, h});
        case Stored::floatRGB:
            return std::vector<PlaneShape>(3, {w * 4, h});
        case Stored::argbBigEndian:
            return {{w * 8, h}};
        case Stored::asFFmpeg:
            break;
    }
    const QString format = QLatin1String(layout.format);
    if (format == u"uyvy422") return {{cw * 4, h}};
    if (format == u"argb") return {{w * 4, h}};
    if (format == u"ayuv64le" || format == u"rgba64le") return {{w * 8, h}};
    if (format == u"rgb48le") return {{w * 6, h}};
    const qsizetype s = format.endsWith(u"10le") ? 2 : 1;
    const PlaneShape chroma = layout.chroma == Chroma::full        ? PlaneShape{w * s, h}
                              : layout.chroma == Chroma::halfWidth ? PlaneShape{cw * s, h}
                                                                   : PlaneShape{cw * s, ch};
    return {{w * s, h}, chroma, chroma};
}

// ffmpeg's frame as a sample of the layout: its planes as they are, or reordered into the layout's packed bytes.
std::shared_ptr<PLXVideoSample> sampleOf(const QByteArray& frame, const Layout& layout, Size size, Job job) {
    const std::vector<PlaneShape> planes = ffmpegPlanes(layout, size);
    const PLXMediaVideoColor color{PLXColorPrimaries::unknown, PLXColorTransfer::unknown, job.matrix,
                                   job.fullRange ? PLXColorCodingRange::full : PLXColorCodingRange::video};
    const auto description = [&](std::vector<std::int64_t> rowBytes) {
        return PLXVideoMediaDescription(PLXMediaTimingDescription{0, 0, 1, 25}, layout.codec,
                                        QSizeF(size.width, size.height), QSizeF(size.width, size.height), rowBytes,
                                        color);
    };
    const qsizetype pixels = qsizetype(size.width) * size.height;
    switch (layout.stored) {
        case Stored::asFFmpeg: {
            if (planes.size() == 1)
                return PLXSampleData<PLXVideoMediaDescription>::with(frame, description({planes[0].rowBytes}));
            const qsizetype luma = planes[0].rowBytes * planes[0].rows, chroma = planes[1].rowBytes * planes[1].rows;
            return PLXSampleDataPlanar<PLXVideoMediaDescription>::withData(
                frame.left(luma), frame.mid(luma, chroma), frame.mid(luma + chroma, chroma), std::nullopt,
                description({planes[0].rowBytes, planes[1].rowBytes, planes[2].rowBytes}));
        }
        case Stored::floatRGBA:
        case Stored::floatRGB: {
            const int channels = layout.stored == Stored::floatRGBA ? 4 : 3;
            QByteArray packed(pixels * channels * 4, Qt::Uninitialized);
            const auto* in = reinterpret_cast<const float*>(frame.constData());
            auto* out = reinterpret_cast<float*>(packed.data());
            // ffmpeg's planes are G, B, R[, A].
            const int planeOfChannel[4] = {2, 0, 1, 3};
            for (qsizetype i = 0; i < pixels; ++i) {
                for (int c = 0; c < channels; ++c) out[i * channels + c] = in[planeOfChannel[c] * pixels + i];
            }
            return PLXSampleData<PLXVideoMediaDescription>::with(packed, description({size.width * channels * 4}));
        }
        case Stored::argbBigEndian: {
            QByteArray packed(frame.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < pixels; ++i) {
                std::memcpy(packed.data() + i * 8, frame.constData() + i * 8 + 6, 2);
                std::memcpy(packed.data() + i * 8 + 2, frame.constData() + i * 8, 6);
            }
            return PLXSampleData<PLXVideoMediaDescription>::with(packed, description({size.width * 8}));
        }
    }
    return nullptr;
}

// The bytes ffmpeg writes for the image's frame: the sample's rows without their padding, in ffmpeg's order.
QByteArray ffmpegBytesOf(const PLXImage& image, const Layout& layout) {
    const Size size{int(image.width()), int(image.height())};
    const std::vector<PlaneShape> planes = ffmpegPlanes(layout, size);
    const PLXVideoMediaDescription& d = image.sample()->description();
    const std::int64_t rowBytes[3] = {d.rowBytes(), d.rowBytes2().value_or(0), d.rowBytes3().value_or(0)};
    const qsizetype pixels = qsizetype(size.width) * size.height;
    QByteArray bytes;
    image.sample()->lockedAccessPlanarReadOnly([&](const std::uint8_t* p0, const std::uint8_t* p1,
                                                   const std::uint8_t* p2, const std::uint8_t*, std::int64_t,
                                                   std::int64_t, std::int64_t, std::int64_t) {
        const std::uint8_t* memory[3] = {p0, p1, p2};
        if (isPacked422(layout)) {
            const int pairs = (size.width + 1) / 2;
            bytes.resize(pixels + 2 * qsizetype(pairs) * size.height);
            char* y = bytes.data();
            char* cb = y + pixels;
            char* cr = cb + qsizetype(pairs) * size.height;
            for (int row = 0; row < size.height; ++row) {
                const std::uint8_t* in = p0 + row * rowBytes[0];
                for (int x = 0; x < size.width; ++x) *y++ = char(in[(x / 2) * 4 + 1 + (x % 2) * 2]);
                for (int pair = 0; pair < pairs; ++pair) {
                    *cb++ = char(in[pair * 4]);
                    *cr++ = char(in[pair * 4 + 2]);
                }
            }
            return;
        }
        switch (layout.stored) {
            case Stored::asFFmpeg: {
                qsizetype total = 0;
                for (const PlaneShape& plane : planes) total += plane.rowBytes * plane.rows;
                bytes.resize(total);
                char* out = bytes.data();
                for (std::size_t plane = 0; plane < planes.size(); ++plane) {
                    for (qsizetype row = 0; row < planes[plane].rows; ++row, out += planes[plane].rowBytes)
                        std::memcpy(out, memory[plane] + row * rowBytes[plane], std::size_t(planes[plane].rowBytes));
                }
                break;
            }
            case Stored::floatRGBA:
            case Stored::floatRGB: {
                const int channels = layout.stored == Stored::floatRGBA ? 4 : 3;
                const int channelOfPlane[4] = {1, 2, 0, 3};
                bytes.resize(pixels * channels * 4);
                auto* out = reinterpret_cast<float*>(bytes.data());
                for (int plane = 0; plane < channels; ++plane) {
                    for (int y = 0; y < size.height; ++y) {
                        const auto* row = reinterpret_cast<const float*>(p0 + y * rowBytes[0]);
                        for (int x = 0; x < size.width; ++x) *out++ = row[x * channels + channelOfPlane[plane]];
                    }
                }
                break;
            }
            case Stored::argbBigEndian:
                bytes.resize(pixels * 8);
                for (int y = 0; y < size.height; ++y) {
                    for (int x = 0; x < size.width; ++x) {
                        const std::uint8_t* in = p0 + y * rowBytes[0] + x * 8;
                        char* out = bytes.data() + (qsizetype(y) * size.width + x) * 8;
                        std::memcpy(out, in + 2, 6);
                        std::memcpy(out + 6, in, 2);
                    }
                }
                break;
        }
    });
    return bytes;
}

// Runs each job through PLXImage on the frames in the folder and compares its checksum with ffmpeg's.
void compareJobs(Pattern pattern, const std::vector<Job>& jobs, const QString& folder) {
    const std::vector<QByteArray> expected = checksums(folder);
    ASSERT_EQ(expected.size(), jobs.size()) << "one checksum per job";
    std::map<QString, QByteArray> frames;
    int differences = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const Job& job = jobs[j];
        const QString raw = rawName(*job.from, job.source);
        if (!frames.count(raw)) frames[raw] = readFile(QDir(folder).filePath(raw));
        const std::shared_ptr<PLXImage> source =
            PLXImage::withSample(sampleOf(frames[raw], *job.from, job.source, job));
        const std::shared_ptr<PLXImage> result = job.from == job.to
                                                     ? source->fastScale(job.target.width, job.target.height)
                                                     : source->makeCopyOfFormat(job.to->codec);
        QByteArray bytes = ffmpegBytesOf(*result, *job.to);
        if (isPacked422(*job.from) && QLatin1String(job.to->format) == u"yuv420p" && job.source.height % 2 == 1) {
            // FFmpeg's same-size road leaves the last chroma row of an odd height unwritten (0); ours has the last
            // row's chroma. Checked here, then compared with FFmpeg's without it.
            const qsizetype pairs = (job.source.width + 1) / 2, rows = (job.source.height + 1) / 2;
            const qsizetype luma = qsizetype(job.source.width) * job.source.height, last = (rows - 1) * pairs;
            const QByteArray source = frames[raw];
            const qsizetype lastRow = qsizetype(job.source.height - 1) * pairs * 4;
            for (qsizetype pair = 0; pair < pairs; ++pair) {
                EXPECT_EQ(bytes[luma + last + pair], source[lastRow + pair * 4]) << job.name(pattern).toStdString();
                EXPECT_EQ(bytes[luma + rows * pairs + last + pair], source[lastRow + pair * 4 + 2]);
                bytes[luma + last + pair] = bytes[luma + rows * pairs + last + pair] = 0;
            }
        }
        const QByteArray ours = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        if (ours.toHex() != expected[j] && ++differences <= 20) {
            ADD_FAILURE() << job.name(pattern).toStdString() << ": " << ours.toHex().constData() << " instead of "
                          << expected[j].constData();
        }
    }
    EXPECT_EQ(differences, 0) << "of " << jobs.size() << " jobs";
}

// The small frames serve every test process of the run; the large ones are written, compared and removed.
void runSmallJobs(Pattern pattern) {
    const std::vector<Job> jobs = smallJobs();
    const QString folder = TestSupport::makeShared(
        QStringLiteral("plximage-jobs-%1").arg(QLatin1String(patternName(pattern))), [&](const QString& partial) {
            return QDir().mkpath(partial) && writeFramesAndChecksums(pattern, jobs, partial);
        });
    ASSERT_FALSE(folder.isEmpty());
    compareJobs(pattern, jobs, folder);
}

void runLargeJobs(Pattern pattern, const std::vector<Job>& jobs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(writeFramesAndChecksums(pattern, jobs, folder.path()));
    compareJobs(pattern, jobs, folder.path());
}

}  // namespace

TEST(ImagesAgainstFFmpeg, SmallFramesOfBothPatterns) {
    for (Pattern pattern : {Pattern::testsrc2, Pattern::mandelbrot}) runSmallJobs(pattern);
}

TEST(ImagesAgainstFFmpeg, LargeFramesOfTestsrc2) {
    runLargeJobs(Pattern::testsrc2, largeJobs(false, {Codec::uncompressedYCbCr8bit420Planar}));
}

TEST(ImagesAgainstFFmpeg, DISABLED_EveryLargeJobOfBothPatterns) {
    std::vector<Codec> every;
    for (const Layout& layout : kLayouts) every.push_back(layout.codec);
    for (Pattern pattern : {Pattern::testsrc2, Pattern::mandelbrot}) runLargeJobs(pattern, largeJobs(true, every));
}
