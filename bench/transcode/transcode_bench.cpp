// Transcodes the video of one file through the transcode client and writes it to a new movie, timing the
// whole run; the benchmark script compares it with the ffmpeg program.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "Frameworks/XQVKTranscode/XQVKMovieFile.h"
#include "Frameworks/XQVKTranscode/XQVKTranscodeClient.h"

using namespace XQVKTranscode;

namespace {

class Writer : public XQVKTranscodeClientDelegate {
public:
    explicit Writer(QString path) : path_(std::move(path)) {}
    void returnOneSampleFromTranscodeWithFormat(const XQVKSampleDataPtr& sample,
                                                const XQVKVideoDescriptionPtr& format) override {
        if (!writer_ && !failed_) {
            Platform::ErrorRef error;
            writer_ = MovieFileWriter::create(path_, formatFromDescription(*format), &error);
            if (!writer_) fail(error);
        }
        if (writer_ && !writer_->write(*sample, nullptr)) failed_ = true;
        ++received;
    }
    void finalFrameTranscoded() override {
        if (writer_) writer_->finish(nullptr);
        done = true;
    }
    void returnedError(const Platform::ErrorRef& error) override { fail(error); }

    std::atomic<int> received{0};
    std::atomic<bool> done{false};
    std::atomic<bool> failed_{false};

private:
    void fail(const Platform::ErrorRef& error) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error->localizedDescription()));
        failed_ = true;
    }
    QString path_;
    std::unique_ptr<MovieFileWriter> writer_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: transcode_bench <source> <four-character code> <output>\n");
        return 2;
    }
    Platform::ErrorRef error;
    auto reader = MovieFileReader::open(QString::fromLocal8Bit(argv[1]), &error);
    if (!reader) {
        std::fprintf(stderr, "error: %s\n", qPrintable(error->localizedDescription()));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    auto queue = Platform::DispatchQueue::serial(QStringLiteral("bench delegate"));
    Writer writer{QString::fromLocal8Bit(argv[3])};
    XQVKTranscodeClient client(nullptr, nullptr, {{kOutputVideoCodecKey, fourCCFromText(argv[2])}});
    const XQVKVideoDescriptionPtr input = descriptionFromFormat(reader->format());
    client.setDelegateWithQueue(&writer, queue);
    int sent = 0;
    while (auto sample = reader->nextSample()) {
        // The video channel's in-flight limit for long-GOP output.
        while (sent - writer.received > 500 && !writer.failed_) QThread::usleep(200);
        XQVKVideoDescriptionPtr timed = input->videoCopy();
        timed->setPts(sample->pts());
        timed->setDts(sample->dts());
        client.enqueueOneSampleForTranscodeWithFormatOptions(sample, timed, {});
        ++sent;
    }
    client.flushFramesAndFinish();
    while (!writer.done) QThread::usleep(500);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%d %.3f\n", int(writer.received), seconds);
    return writer.failed_ ? 1 : 0;
}
