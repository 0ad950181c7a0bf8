/*
 * Runs whole conversion batches through ALEFileWriter and reads the log back from disk, so that
 * filling the rows and writing them out are checked together. A test fills BridgedConverter
 * records, mostly with a clip from sourceClip(), and hands them to loggedLines(), which writes
 * into a folder that lasts only for that call. It then compares whole lines, or single fields
 * picked by row number and column name. The tests share no state, so their order does not matter.
 * The empty batch calls the writer directly, because it has to look at the error and at the folder
 * afterwards.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "Vellorin_Server/ALEFileWriter.h"
#include "tests/Vellorin_Server/BridgeTestRecords.h"

using namespace Vellorin_Server;
using BridgeTest::aleField;
using BridgeTest::fileURL;
using BridgeTest::linesOf;
using BridgeTest::metadataWith;
using BridgeTest::timecode;

namespace {

// The clip of a batch row: its file, start, length and picture size.
BridgedSourceClip sourceClip(const QString& path, XQVKTimeCodeDescriptionPtr start, CMTime length, QSizeF size) {
    BridgedSourceClip clip;
    // completeBaseName() cuts only the last suffix, so clip.take.mov gives the name clip.take.
    clip.clipName = QFileInfo(path).completeBaseName();
    clip.clipURL = fileURL(path);
    clip.startTimecode = std::move(start);
    clip.movieDuration = length;
    clip.displaySize = size;
    return clip;
}

// The log written for the converters, as lines; the error of a failed write is reported.
QStringList loggedLines(const std::vector<BridgedConverter>& converters) {
    // The folder and the log in it are deleted when dir goes out of scope, so the lines must be
    // read before the return.
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.ale");
    Platform::ErrorRef error;
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failed write linesOf() still runs, and the caller's own checks fail as well.
    EXPECT_TRUE(ALEFileWriter::writeALEFileForToError(converters, fileURL(path), &error))
        << (error ? error->localizedDescription().toStdString() : "");
    return linesOf(path);
}

}  // namespace

TEST(ALEFileWriter, TwoClipBatchMatchesTheHandWrittenLog) {
    BridgedConverter first;
    // The destination's base name differs from the clip's, A001C003, so a mix-up of the two names
    // would show in the log.
    first.destinationURL = fileURL("/media/out/A001C003 (partial).mov");
    first.audioTrackCount = 4;
    // The values hold a tab, a lone CR, a lone LF and a CRLF pair. Any of them written unchanged
    // would split a field or a row of the tab-separated log.
    first.metadata = metadataWith({{"camera", "ALEXA\tMini"},
                                   {"iso", "800"},
                                   {"focusLength", "35mm"},
                                   {"lensModel", "Signature\r35"},
                                   {"reel", "A001\r\nR2"},
                                   {"scene", "12\nB"},
                                   {"take", "3"},
                                   {"whiteBalanceValue", "5600"}});
    // 10.5 seconds at 25 frames a second: the end is 10 seconds and 12 frames (12.5 cut) after the start.
    first.sourceClip = sourceClip("/media/card/A001C003.mov", timecode("10:00:00:00", kXQVKFrameRate25),
                                  CMTimeMake(525, 50), {1920, 1080});

    // The second row sets neither metadata nor an audio track count, and its name has an inner
    // dot. Its length of 1800/600 is 3 seconds, or 72 frames at 24 a second.
    BridgedConverter second;
    second.destinationURL = fileURL("/media/out/clip.take.mov");
    second.sourceClip = sourceClip("/media/card/clip.take.mov", timecode("01:00:00:00", kXQVKFrameRate24),
                                   CMTimeMake(1800, 600), {2560, 1080});

    const QStringList expected = linesOf(QStringLiteral(VELLORIN_SERVER_FIXTURES_DIR "/two-clip-batch.ale"));
    const QStringList logged = loggedLines({first, second});
    // Stops on a different line count, since the loop below uses the positions of expected to
    // index logged.
    ASSERT_EQ(logged.size(), expected.size());
    for (qsizetype line = 0; line < expected.size(); ++line)
        EXPECT_EQ(logged[line], expected[line]) << "line " << line + 1;
}

TEST(ALEFileWriter, TracksListTheAudioChannels) {
    // V stands alone without audio, and each channel adds A with its number: 1 gives VA1. A
    // negative count is treated like 0. No source clip is set, so the field must not depend on
    // one.
    const std::pair<int, QString> cases[] = {
        {-1, "V"}, {0, "V"}, {1, "VA1"}, {4, "VA1A2A3A4"}, {12, "VA1A2A3A4A5A6A7A8A9A10A11A12"}};
    for (const auto& [channels, tracks] : cases) {
        BridgedConverter converter;
        converter.destinationURL = fileURL("/out/a.mov");
        converter.audioTrackCount = channels;
        EXPECT_EQ(aleField(loggedLines({converter}), 0, "Tracks"), tracks) << channels;
    }
}

// The end is the start moved on by the clip's length in whole frames, counted exactly: 263 frames at 25 a
// second last 10.52 seconds, whose rest of 0.52 seconds a floating-point sum made 12.9999 frames.
TEST(ALEFileWriter, TheEndIsTheStartPlusTheClipsFrames) {
    // The same 263 frames end differently because the rates number frames differently: 25 to the
    // second at 50i gives 10 seconds and 13 frames, 30 at 29.97 gives 8 and 23, 60 at 59.94 gives
    // 4 and 23. Lengths in multiples of 1001 units are exact frame counts at the fractional rates:
    // 263 * 1001 / 30000 seconds is 263 frames of 1001/30000.
    struct Case {
        const char* start;
        FourCharCode rate;
        CMTime length;
        const char* end;
    } cases[] = {
        {"10:00:00:00", kXQVKFrameRate25, CMTimeMake(263, 25), "10:00:10:13"},
        {"10:00:00:00", kXQVKFrameRate25, CMTimeMake(10520, 1000), "10:00:10:13"},
        {"10:00:00:00", kXQVKFrameRate25, CMTimeMake(525, 50), "10:00:10:12"},  // half a frame is cut
        {"10:00:00:00", kXQVKFrameRate50i, CMTimeMake(263, 25), "10:00:10:13"},
        {"10:00:00;00", kXQVKFrameRate29_97, CMTimeMake(263 * 1001, 30000), "10:00:08;23"},
        {"00:59:59;28", kXQVKFrameRate29_97, CMTimeMake(4 * 1001, 30000), "01:00:00;02"},  // minute 60 drops none
        {"01:00:00:00", kXQVKFrameRate23_976, CMTimeMake(24 * 1001, 24000), "01:00:01:00"},
        {"01:00:00:00", kXQVKFrameRate59_94, CMTimeMake(263 * 1001, 60000), "01:00:04:23"},
    };
    for (const Case& c : cases) {
        BridgedConverter converter;
        converter.destinationURL = fileURL("/out/a.mov");
        converter.sourceClip = sourceClip("/in/a.mov", timecode(c.start, c.rate), c.length, {1920, 1080});
        EXPECT_EQ(aleField(loggedLines({converter}), 0, "End"), c.end) << c.start << " + " << c.length.value;
    }
}

TEST(ALEFileWriter, TheHeaderShowsTheLastConvertersRate) {
    BridgedConverter at25, at2997, withoutRate;
    at25.sourceClip = sourceClip("/in/a.mov", timecode("01:00:00:00", kXQVKFrameRate25), CMTimeMake(1, 1), {16, 9});
    at2997.sourceClip =
        sourceClip("/in/b.mov", timecode("01:00:00;00", kXQVKFrameRate29_97), CMTimeMake(1, 1), {16, 9});
    // What a clip without a timecode in its metadata has: zero frames at no rate.
    withoutRate.sourceClip =
        sourceClip("/in/c.mov", std::make_shared<XQVKTimeCodeDescription>(0, 0), CMTimeMake(1, 1), {16, 9});

    // FPS is the fifth line, index 4. value() gives an empty string when the log is shorter, so
    // the check fails instead of reading out of range.
    EXPECT_EQ(loggedLines({at2997, at25}).value(4), "FPS\t25");
    EXPECT_EQ(loggedLines({at25, at2997}).value(4), "FPS\t29.97");
    // A last clip at rate 0 does not leave the header at the 25 of the clip before it.
    EXPECT_EQ(loggedLines({at25, withoutRate}).value(4), "FPS\t29.97");
}

TEST(ALEFileWriter, RowsThatLackInputsGetEmptyFieldsAndTheFallbackTimecode) {
    BridgedConverter noClip;
    noClip.destinationURL = fileURL("/out/orphan.mov");
    noClip.metadata = metadataWith({{"scene", "7"}});
    BridgedConverter oddClip;
    // Lacks a start timecode, a valid length, a finite width and a destination all at once.
    oddClip.sourceClip = sourceClip("/in/odd.mov", nullptr, kCMTimeInvalid, {qInf(), 1080});
    BridgedConverter endless;
    // 10^12 seconds, far above 2,147,483,647, the largest signed 32-bit value.
    endless.sourceClip = sourceClip("/in/long.mov", timecode("01:00:00:00", kXQVKFrameRate25),
                                    CMTimeMake(1000000000000LL, 1), {1920, 1080});

    const QStringList lines = loggedLines({noClip, oddClip, endless});
    // Without a clip the name still comes from the destination file. Rows are counted from 0 in
    // batch order.
    EXPECT_EQ(aleField(lines, 0, "Name"), "orphan");
    EXPECT_EQ(aleField(lines, 0, "Scene"), "7");
    EXPECT_EQ(aleField(lines, 0, "Source File"), "");
    EXPECT_EQ(aleField(lines, 0, "Reel"), "") << "no reel in the metadata";
    EXPECT_EQ(aleField(lines, 0, "Start"), "01:00:00:00");
    EXPECT_EQ(aleField(lines, 0, "End"), "01:00:00:00");
    EXPECT_EQ(aleField(lines, 1, "Name"), "") << "no destination";
    EXPECT_EQ(aleField(lines, 1, "Resolution"), "");
    EXPECT_EQ(aleField(lines, 1, "Aspect Ratio"), "inf:1");
    EXPECT_EQ(aleField(lines, 1, "End"), "01:00:00:00");
    EXPECT_EQ(aleField(lines, 2, "Start"), "01:00:00:00");
    EXPECT_EQ(aleField(lines, 2, "End"), "01:00:00:00") << "a length beyond the 32-bit seconds has no end";
}

TEST(ALEFileWriter, AnEmptyBatchIsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    // The parent folder does not exist yet, so its absence after the call shows that the refusal
    // comes before any folder is made.
    const QString path = dir.filePath("new folder/batch.ale");
    Platform::ErrorRef error;
    EXPECT_FALSE(ALEFileWriter::writeALEFileForToError({}, fileURL(path), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "Vellorin_Server.ALEWriterError");
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(),
              "The operation couldn’t be completed. (Vellorin_Server.ALEWriterError error 0.)");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new folder")));
    // The error pointer is optional: with null the refusal is reported by the result alone.
    EXPECT_FALSE(ALEFileWriter::writeALEFileForToError({}, fileURL(path), nullptr));
}
