// The job's event notifier (lines of the log sink at their level, the clean-up once the files are out of
// "Creating") and the clean-up of the working folder.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>

#include "Platform/Dispatch.h"
#include "plugins/opatom_writer/DemoEventNotifier.h"
#include "tests/Frameworks/XQVK/XQVKTestHelpers.h"
#include "tests/plugins/opatom_writer/OPAtomWriterTestHelpers.h"
#include "tests/support/ScopedLogThreshold.h"

using namespace OPAtomTest;
using MediaProcessor::Demos::Common::DemoEventNotifier;

namespace {

struct LocationCase {
    const char* name;
    const wchar_t* path;  // the first media file path; null for none
    bool queued;
};

class LocationReport : public ::testing::TestWithParam<LocationCase> {};

class FixedProgress : public MediaProcessor::IProgress {
public:
    const MediaProcessor::ProgressItem& getProgressItem() const override { return item_; }

private:
    MediaProcessor::ProgressItem item_{42};
};

class FixedWarning : public MediaProcessor::IWarning {
public:
    std::wstring getText() const override { return L"Picture track 1 is odd \U0001F3AC"; }
};

// The log sink's lines without their time stamps ("2024-01-02 03:04:05.678 ").
QStringList logTexts(const QByteArray& standardError) {
    QStringList texts;
    for (const QString& line : QString::fromUtf8(standardError).split(u'\n', Qt::SkipEmptyParts)) texts << line.mid(24);
    return texts;
}

}  // namespace

// Only a report of files outside the "Creating" folder queues the clean-up.
TEST_P(LocationReport, QueuesTheCleanUpOnlyForFilesOutOfCreating) {
    const LocationCase& c = GetParam();
    std::atomic<int> cleanups{0};
    Platform::DispatchGroup group;
    MediaProcessor::FileBasedAsset asset;
    if (c.path) asset.appendMediaFilePath(c.path);
    const CapturedOutput output = captureOutput([&] {
        DemoEventNotifier notifier([&] { ++cleanups; }, &group);
        notifier.onMediaAssetLocationChanged(asset);
        group.wait();
    });
    EXPECT_EQ(cleanups.load(), c.queued ? 1 : 0);
    EXPECT_EQ(logTexts(output.standardError), QStringList{"info TolvaneEventNotifier::onMediaAssetLocationChanged."});
}

INSTANTIATE_TEST_SUITE_P(Paths, LocationReport,
                         ::testing::Values(LocationCase{"InCreating", L"/out/MyClip/Creating/a.V1.mxf", false},
                                           LocationCase{"InWorkingFolder", L"/out/MyClip/a.V1.mxf", true},
                                           LocationCase{"WithBackslashes", L"C:\\out\\MyClip\\a.V1.mxf", true},
                                           LocationCase{"NoSeparator", L"a.V1.mxf", false},
                                           LocationCase{"FolderWithoutSeparator", L"out/a.V1.mxf", false},
                                           LocationCase{"NoFile", nullptr, false}),
                         [](const ::testing::TestParamInfo<LocationCase>& info) {
                             return std::string(info.param.name);
                         });

// The lines go to the log sink on standard error, never to standard output, each at its level: the command
// line's "-l" decides which show. A silent notifier says and queues nothing.
TEST(Notifier, WritesItsLinesToTheLogSinkAtTheirLevelUnlessSilent) {
    std::atomic<int> cleanups{0};
    Platform::DispatchGroup group;
    MediaProcessor::FileBasedAsset asset;
    asset.appendMediaFilePath(L"/out/MyClip/a.V1.mxf");
    const auto speak = [&] {
        DemoEventNotifier notifier([&] { ++cleanups; }, &group);
        notifier.onProgress(FixedProgress(), 0);
        notifier.onWarning(FixedWarning());
        notifier.onStateUpdate(MediaProcessor::ProcessingState(MediaProcessor::ProcessingState::StateId::finished));
    };
    const QString warning =
        QString::fromUtf8("warning TolvaneEventNotifier::onWarning: Picture track 1 is odd \xF0\x9F\x8E\xAC.");
    const struct {
        Platform::LogSeverity threshold;
        QStringList texts;
    } levels[] = {
        {Platform::LogSeverity::info,
         {"info TolvaneEventNotifier::onProgress: 42 units.", warning,
          "info TolvaneEventNotifier::onStateUpdate: Finished."}},
        {Platform::LogSeverity::warning, {warning}},
        {Platform::LogSeverity::error, {}},
    };
    for (const auto& level : levels) {
        TestSupport::ScopedLogThreshold threshold(level.threshold);
        const CapturedOutput spoken = captureOutput(speak);
        EXPECT_TRUE(spoken.standardOutput.isEmpty());
        EXPECT_EQ(logTexts(spoken.standardError), level.texts) << Platform::logSeverityName(level.threshold);
    }

    const CapturedOutput silent = captureOutput([&] {
        DemoEventNotifier notifier([&] { ++cleanups; }, &group);
        notifier.silentNotifications(true);
        notifier.onProgress(FixedProgress(), 0);
        notifier.onMediaAssetLocationChanged(asset);
        group.wait();
    });
    EXPECT_TRUE(silent.standardError.isEmpty());
    EXPECT_EQ(cleanups.load(), 0);
}

// A whole conversion leaves standard output to the command line: the library's and the notifier's lines
// go through the log sink, at info level, so the default level (errors only) shows none of them.
TEST(Notifier, AConversionWritesNothingToStandardOutput) {
    const QString clip = TestSupport::makeClip(dnxhrClip(2, 1));
    QTemporaryDir folder;
    for (const Platform::LogSeverity level : {Platform::LogSeverity::info, Platform::LogSeverity::error}) {
        TestSupport::ScopedLogThreshold threshold(level);
        auto reader = XQVKMovieReader::movieReaderForSourceClip(KitTest::clipOf(clip));
        ASSERT_TRUE(reader);
        bool converted = false;
        const QString name = QStringLiteral("quiet-%1.mov").arg(Platform::logSeverityName(level));
        const CapturedOutput output =
            captureOutput([&] { converted = KitTest::remux(reader, 2, folder.filePath(name), nullptr); });
        EXPECT_TRUE(converted);
        EXPECT_TRUE(output.standardOutput.isEmpty()) << output.standardOutput.toStdString();
        const QStringList texts = logTexts(output.standardError);
        if (level == Platform::LogSeverity::info) {
            EXPECT_TRUE(texts.contains("info TolvaneEventNotifier::onStateUpdate: Finished."))
                << texts.join('\n').toStdString();
            EXPECT_FALSE(
                texts.filter(QRegularExpression("^info MediaProcessor Tolvane Vellorin: 2 track files written"))
                    .isEmpty())
                << texts.join('\n').toStdString();
        } else {
            EXPECT_TRUE(output.standardError.isEmpty()) << output.standardError.toStdString();
        }
    }
}

TEST(MediaParameters, AreSetOnlyFromWhatIsGiven) {
    using Type = MediaProcessor::MediaParameters::PhysicalSourceDescriptorType;
    MediaProcessor::MediaParameters given;
    MediaProcessor::Demos::Common::setMediaParameters(given, L"", L"", L"A Roll \U0001F3AC", L"TAPE", -1, 0);
    EXPECT_FALSE(given.masterMobID());
    EXPECT_FALSE(given.physicalSourceMobID());
    EXPECT_EQ(given.tapeName(), std::wstring(L"A Roll \U0001F3AC"));
    EXPECT_EQ(given.physicalSourceDescriptorType(), Type::tape);
    EXPECT_FALSE(given.timecodeTrackStartPosition());
    EXPECT_EQ(given.headFrameOffset(), 0u);

    MediaProcessor::MediaParameters other;
    MediaProcessor::Demos::Common::setMediaParameters(other, L"m", L"p", L"", L"FILM", 0, 3);
    EXPECT_EQ(other.masterMobID(), std::wstring(L"m"));
    EXPECT_FALSE(other.tapeName());
    EXPECT_EQ(other.physicalSourceDescriptorType(), Type::import);
    EXPECT_EQ(other.timecodeTrackStartPosition(), 0);
    EXPECT_EQ(other.headFrameOffset(), 3u);

    MediaProcessor::FileBasedAsset asset;
    MediaProcessor::Demos::Common::populateFileBasedAsset(asset, L"/out/MyClip", 1, false, false);
    EXPECT_EQ(asset.assetKind(), 1);
    EXPECT_EQ(asset.metaFilePath(), L"/out/MyClip");
    EXPECT_EQ(asset.mediaFilePath(0), std::wstring(L"/out/MyClip"));
    EXPECT_FALSE(asset.mediaFilePath(1));
}

namespace {

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// /out/My Clip.mov: the working folder /out/MyClip is emptied into /out, then its "Creating" folder and the
// folder itself go. A second run finds nothing to do.
TEST(CleanUp, MovesTheFilesBesideTheRequestedPathOnce) {
    QTemporaryDir folder;
    QDir out(folder.path());
    WriterPtr writer = writerFor(out.filePath("My Clip.mov"));
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->originalPathForMovie(), out.filePath("MyClip"));
    ASSERT_TRUE(out.mkpath("MyClip/Creating"));
    writeFile(out.filePath("MyClip/My Clip.V1.mxf"), "new picture");
    writeFile(out.filePath("MyClip/My Clip.A1.mxf"), "new sound");

    writer->cleanUpWorkingFolder();
    EXPECT_EQ(entriesOf(out.path()), (Names{"My Clip.A1.mxf", "My Clip.V1.mxf"}));
    EXPECT_EQ(contentsOf(out.filePath("My Clip.V1.mxf")), "new picture");
    EXPECT_EQ(contentsOf(out.filePath("My Clip.A1.mxf")), "new sound");
    EXPECT_EQ(writer->outputFiles(), (QStringList{out.filePath("My Clip.V1.mxf"), out.filePath("My Clip.A1.mxf")}));
    EXPECT_FALSE(writer->error());

    ASSERT_TRUE(out.mkpath("MyClip"));
    writeFile(out.filePath("MyClip/late.mxf"), "late");
    writer->cleanUpWorkingFolder();
    EXPECT_EQ(entriesOf(out.filePath("MyClip")), Names{"late.mxf"});
}

// A file beside the requested path is never replaced, though a pre-flight saw nothing there: it stays, the
// clip's files stay together in the working folder, and the writer says where.
TEST(CleanUp, NeverReplacesAFileBesideTheRequestedPath) {
    QTemporaryDir folder;
    QDir out(folder.path());
    WriterPtr writer = writerFor(out.filePath("My Clip.mov"));
    ASSERT_TRUE(out.mkpath("MyClip"));
    writeFile(out.filePath("MyClip/My Clip.V1.mxf"), "new picture");
    writeFile(out.filePath("MyClip/My Clip.A1.mxf"), "new sound");
    writeFile(out.filePath("My Clip.V1.mxf"), "old picture");

    writer->cleanUpWorkingFolder();
    EXPECT_EQ(contentsOf(out.filePath("My Clip.V1.mxf")), "old picture");
    EXPECT_EQ(entriesOf(out.filePath("MyClip")), (Names{"My Clip.A1.mxf", "My Clip.V1.mxf"}));
    EXPECT_EQ(writer->outputFiles(),
              (QStringList{out.filePath("MyClip/My Clip.V1.mxf"), out.filePath("MyClip/My Clip.A1.mxf")}));
    ASSERT_TRUE(writer->error());
    EXPECT_TRUE(writer->error()->localizedDescription().contains("is not replaced"))
        << qPrintable(writer->error()->localizedDescription());
    EXPECT_TRUE(writer->error()->localizedDescription().contains(out.filePath("MyClip")));
}

// A folder of the user's with an output's name stays, and so does that output. Only an empty "Creating"
// folder is removed.
TEST(CleanUp, NeverReplacesAFolderNorRemovesWhatIsLeftInCreating) {
    QTemporaryDir folder;
    QDir out(folder.path());
    WriterPtr writer = writerFor(out.filePath("My Clip.mov"));
    ASSERT_TRUE(out.mkpath("MyClip"));
    ASSERT_TRUE(out.mkpath("My Clip.A1.mxf"));
    writeFile(out.filePath("My Clip.A1.mxf/inside.txt"), "the user's");
    writeFile(out.filePath("MyClip/My Clip.A1.mxf"), "sound");
    writer->cleanUpWorkingFolder();
    EXPECT_EQ(entriesOf(out.filePath("My Clip.A1.mxf")), Names{"inside.txt"});
    EXPECT_EQ(contentsOf(out.filePath("MyClip/My Clip.A1.mxf")), "sound");

    WriterPtr second = writerFor(out.filePath("Other.mov"));
    ASSERT_TRUE(out.mkpath("Other/Creating"));
    writeFile(out.filePath("Other/Other.A1.mxf"), "sound");
    writeFile(out.filePath("Other/Creating/Other.V1.mxf"), "left behind");
    second->cleanUpWorkingFolder();
    EXPECT_EQ(contentsOf(out.filePath("Other.A1.mxf")), "sound");
    EXPECT_EQ(contentsOf(out.filePath("Other/Creating/Other.V1.mxf")), "left behind");
}
