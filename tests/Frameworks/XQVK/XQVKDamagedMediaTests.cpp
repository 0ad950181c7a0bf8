// Damaged media: files whose headers declare absurd lengths, files cut short in their essence or in their
// header, and inputs the reader's fuzzer found. None of them may be read as a good file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <map>

#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"

using namespace KitTest;
using TestSupport::ClipSpec;
using TestSupport::makeClip;

namespace {

// 200 frames of MPEG-2 with mono sound in MXF OP1a: 8 seconds declared in the header.
QString mxfClip() {
    ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 200;
    spec.videoCodec = "mpeg2video";
    spec.audioChannels = 1;
    spec.container = "mxf";
    return makeClip(spec);
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return file.fileName();
}

// Overwrites the Duration (0202) and ContainerDuration (3002) items of every local set in an MXF file's
// header metadata with the value; returns how many were changed.
int setMXFDurations(QByteArray& bytes, int64_t value, int mask = 3) {
    int changed = 0;
    qsizetype at = 0;
    while (at + 17 <= bytes.size()) {
        const bool localSet = uchar(bytes[at]) == 0x06 && uchar(bytes[at + 4]) == 0x02 && uchar(bytes[at + 5]) == 0x53;
        qsizetype offset = at + 16;
        qsizetype length = uchar(bytes[offset++]);
        if (length & 0x80) {
            const int count = int(length & 0x7F);
            length = 0;
            for (int i = 0; i < count && offset < bytes.size(); ++i) length = (length << 8) | uchar(bytes[offset++]);
        }
        const qsizetype end = offset + length;
        if (length < 0 || end > bytes.size()) break;
        for (qsizetype item = offset; localSet && item + 4 <= end;) {
            const int tag = (uchar(bytes[item]) << 8) | uchar(bytes[item + 1]);
            const int size = (uchar(bytes[item + 2]) << 8) | uchar(bytes[item + 3]);
            if (((tag == 0x0202 && (mask & 1)) || (tag == 0x3002 && (mask & 2))) && size == 8 && item + 12 <= end) {
                for (int i = 0; i < 8; ++i) bytes[item + 4 + i] = char(uint64_t(value) >> (56 - 8 * i));
                ++changed;
            }
            item += 4 + size;
        }
        at = end;
    }
    return changed;
}

// Reads every track to its end; the first track error, or null when all of them ended cleanly.
Platform::ErrorRef readToTheEnd(const XQVKMovieReaderPtr& reader, int64_t* videoFrames) {
    Platform::ErrorRef first;
    for (const auto& track : reader->tracks()) {
        const PulledTrack pulled = pullAll(track);
        if (track->trackType() == kXQVKMediaTypeVideo && videoFrames) *videoFrames = int64_t(pulled.pts.size());
        if (!first) first = track->lastError();
    }
    return first;
}

}  // namespace

struct DeclaredDuration {
    const char* name;
    int64_t value;
    bool opens;  // else refused at open with a reason
};

class AbsurdDuration : public ::testing::TestWithParam<DeclaredDuration> {};

// Durations no real file has, in a file read alone and twice in a row on a timeline (where lengths add up):
// the reader refuses the file as damaged, or opens it with lengths that are not negative, reads its frames
// and then says it is incomplete, without an arithmetic overflow anywhere.
TEST_P(AbsurdDuration, OpensWithAnErrorOrASaneLengthNeverOverflows) {
    const DeclaredDuration& c = GetParam();
    QByteArray bytes = bytesOf(mxfClip());
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_GE(setMXFDurations(bytes, c.value), 4);
    QTemporaryDir folder;
    const QString path = writeFile(folder, "absurd.mxf", bytes);
    auto timeline = std::make_shared<XQVKTimelineClipItem>();
    timeline->addSourceClipToTimeline(clipOf(path));
    timeline->addSourceClipToTimeline(clipOf(path));
    for (const XQVKClipItemPtr& clip : {clipOf(path), XQVKClipItemPtr(timeline)}) {
        Platform::ErrorRef error;
        auto reader = XQVKMovieReader::movieReaderForSourceClip(clip, &error);
        if (!c.opens) {
            EXPECT_FALSE(reader);
            EXPECT_TRUE(error && error->localizedDescription().contains("“absurd.mxf” is damaged"))
                << (error ? qPrintable(error->localizedDescription()) : "no error");
            continue;
        }
        ASSERT_TRUE(reader) << qPrintable(error->localizedDescription());
        EXPECT_TRUE(CMTIME_IS_NUMERIC(reader->movieDuration()));
        EXPECT_GE(reader->movieDuration().value, 0);
        for (const auto& track : reader->tracks()) EXPECT_GE(track->trackDuration(), 0);
        // The file holds far less than it declares: its tracks end with an error saying so.
        int64_t frames = 0;
        const Platform::ErrorRef ended = readToTheEnd(reader, &frames);
        EXPECT_EQ(frames, 200);  // on the timeline too: the track ends where the first copy falls short
        EXPECT_TRUE(ended && ended->localizedDescription().contains("“absurd.mxf” is incomplete"))
            << (ended ? qPrintable(ended->localizedDescription()) : "no error");
    }
}

INSTANTIATE_TEST_SUITE_P(MXF, AbsurdDuration,
                         ::testing::Values(DeclaredDuration{"Huge", 0x7000000000000000, false},
                                           DeclaredDuration{"Largest", std::numeric_limits<int64_t>::max(), false},
                                           DeclaredDuration{"Negative", -2, false},
                                           DeclaredDuration{"Centuries", int64_t(1) << 40, true}),
                         [](const ::testing::TestParamInfo<DeclaredDuration>& info) {
                             return std::string(info.param.name);
                         });

// An MXF cut at half its length still declares 200 frames: its tracks end with an error, and a copy of it
// is not reported as complete.
TEST(DamagedMedia, MXFCutInItsEssenceEndsItsTracksWithAnError) {
    const QByteArray bytes = bytesOf(mxfClip());
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir folder;
    const QString path = writeFile(folder, "cut.mxf", bytes.left(bytes.size() / 2));
    Platform::ErrorRef error;
    auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(path), &error);
    ASSERT_TRUE(reader) << qPrintable(error->localizedDescription());
    int64_t frames = 0;
    const Platform::ErrorRef ended = readToTheEnd(reader, &frames);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 200);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->localizedDescription().contains("“cut.mxf” is incomplete"))
        << qPrintable(ended->localizedDescription());

    // The same after a seek into what is left.
    auto video = reader->findTrackOfType(kXQVKMediaTypeVideo);
    ASSERT_TRUE(video->seekToTime(CMTimeMake(1, 1)));
    pullAll(video);
    ASSERT_TRUE(video->lastError());

    Platform::ErrorRef copied;
    EXPECT_FALSE(
        remux(XQVKMovieReader::movieReaderForSourceClip(clipOf(path)), 0, folder.filePath("copy.mov"), &copied));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->localizedDescription().contains("incomplete")) << qPrintable(copied->localizedDescription());
}

// Inputs the reader's fuzzer found, kept in tests/fuzz/MovieReader/regressions, each with what reading it
// must come to: "" for reading every track to its end, else words of the error it ends with.
TEST(DamagedMedia, InputsTheFuzzerFoundReadAsTheyShould) {
    const std::map<QString, QString> expected{
        // MPEG-TS whose demuxer asks to be called again after packets of the streams a track does not
        // read; the track ended on that as if on a read error.
        {"mpegts-try-again-1.ts", ""},
        {"mpegts-try-again-2.ts", ""},
    };
    const QDir folder(QStringLiteral(VELLORIN_FUZZ_REGRESSIONS_DIR));
    const QStringList names = folder.entryList(QDir::Files);
    ASSERT_EQ(size_t(names.size()), expected.size()) << "every kept input needs its expectation here";
    for (const QString& name : names) {
        ASSERT_TRUE(expected.count(name)) << qPrintable(name);
        Platform::ErrorRef error;
        auto reader = XQVKMovieReader::movieReaderForSourceClip(clipOf(folder.filePath(name)), &error);
        ASSERT_TRUE(reader) << qPrintable(name) << ": " << qPrintable(error->localizedDescription());
        int64_t frames = 0;
        const Platform::ErrorRef ended = readToTheEnd(reader, &frames);
        const QString words = expected.at(name);
        if (words.isEmpty()) {
            EXPECT_FALSE(ended) << qPrintable(name) << ": " << qPrintable(ended->localizedDescription());
            EXPECT_GT(frames, 0) << qPrintable(name);
        } else {
            EXPECT_TRUE(ended && ended->localizedDescription().contains(words)) << qPrintable(name);
        }
    }
}
