// Frames through the Orbicast link as the preview sends them: 1080p BGRA (8.3 MB) at 25 fps for 10 seconds to the
// fake viewer, each frame new bytes. Prints the time each call took (the copy into the surface and the message),
// whether the viewer was told of every frame, and the surfaces the link holds. Goal: median under 3 ms, no frame
// lost, two surfaces.
//   orbicast_bench [frames]    (250 by default)
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Orbicast Source/XQOrbicastConnection.h"

namespace {

using Clock = std::chrono::steady_clock;

// Works in two ways. Without a count it returns at the first line with the prefix and leaves later
// lines unread for the next call. With a count it keeps reading until the deadline, adds up the
// matches and returns true even if there were none. Lines that do not match are consumed in both
// cases, so waits on one process must follow the order in which it prints.
bool waitForLineQuietly(QProcess& process, const QByteArray& prefix, int timeoutMs, int* count) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (line.startsWith(prefix)) {
                if (!count) return true;
                ++*count;
            }
        }
        // No event loop runs here, so this wait is what brings in the process's output; its short
        // limit lets the deadline be checked again.
        process.waitForReadyRead(20);
    }
    return count != nullptr;
}

bool waitForLine(QProcess& process, const QByteArray& prefix, int timeoutMs = 20000, int* count = nullptr) {
    const bool found = waitForLineQuietly(process, prefix, timeoutMs, count);
    if (!found) std::fprintf(stderr, "orbicast_bench: no \"%s\" line\n", prefix.constData());
    return found;
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 250;
    QTemporaryDir runtime;
    // Must be set before the processes start, because they inherit the environment from this one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    std::printf("load average before: %s\n", qPrintable(loadAverage()));

    QProcess server;
    server.start(QStringLiteral(VELLORIN_FAKE_SCOPE),
                 {QStringLiteral("server"), Orbicast::serviceSocketPath(QString::fromLatin1(Orbicast::serviceName))});
    // Each wait holds back the next step until the other side is ready: the server listens before
    // the link connects, and the link is registered before the viewer is started.
    if (!waitForLine(server, "listening")) return 1;
    XQOrbicastConnection link;
    link.setupConnection();
    if (!waitForLine(server, "registered")) return 1;
    const QString endpoint = QDir(runtime.path()).filePath(QStringLiteral("viewer"));
    QProcess viewer;
    viewer.start(QStringLiteral(VELLORIN_FAKE_SCOPE), {QStringLiteral("viewer"), endpoint, QStringLiteral("quiet")});
    if (!waitForLine(viewer, "listening")) return 1;
    // Tells the server where the viewer listens. The wait that follows pushes the line out, since
    // no event loop does it.
    server.write(("peer " + endpoint + u'\n').toUtf8());
    server.waitForBytesWritten(5000);
    if (!waitForLine(viewer, "connected")) return 1;
    while (!link.connectionActive()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    constexpr int32_t kWidth = 1920, kHeight = 1080, kLength = kWidth * kHeight * 4;
    const QVariantMap attributes{{"width", uint(kWidth)}, {"height", uint(kHeight)},  {"rowbytes", uint(kWidth * 4)},
                                 {"isFlipped", false},    {"codecType", 1111970369u}, {"colorSpace", "rec709"}};
    // Two source pictures, so each frame's bytes differ from the last one's in the same surface.
    std::vector<std::vector<unsigned char>> pictures(2, std::vector<unsigned char>(kLength));
    // The casts keep the low 8 bits: index 100 gives 700 → 188 and 1301 → 21. The two values
    // differ by 6 × index + 1, which is odd, so the pictures differ in every byte.
    for (size_t index = 0; index < pictures[0].size(); ++index) {
        pictures[0][index] = static_cast<unsigned char>(index * 7);
        pictures[1][index] = static_cast<unsigned char>(index * 13 + 1);
    }
    std::vector<double> milliseconds;
    const auto period = std::chrono::microseconds(40000);
    auto next = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        std::this_thread::sleep_until(next);
        // The next start is reckoned from the schedule and not from the present time, so a slow
        // call does not shift the later frames; a frame that is already late is sent at once.
        next += period;
        const auto start = Clock::now();
        link.sendImageDataToClientOfLengthAttributes(pictures[frame % 2].data(), kLength, attributes);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    int received = 0;
    // Takes the full 5 seconds, as it counts. Lines the viewer printed during the sending loop are
    // still waiting to be read and are counted too.
    waitForLine(viewer, "frame", 5000, &received);
    int surfaces = 0;
    // Open descriptors appear here as links, and a memfd's link target names no existing file, so
    // QDir::System is needed for it to be listed.
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (entry.symLinkTarget().contains(QStringLiteral("memfd:orbicast surface"))) ++surfaces;

    std::sort(milliseconds.begin(), milliseconds.end());
    // Needs the sorted list. The index is cut down to a whole number: with 250 calls the median is
    // element 124 and the 95th percentile element 236.
    const auto at = [&](double share) { return milliseconds[size_t(share * double(milliseconds.size() - 1))]; };
    std::printf("%d frames of %d bytes at 25 fps; time per call, ms: median %.2f, 95th %.2f, highest %.2f\n", frames,
                kLength, at(0.5), at(0.95), milliseconds.back());
    std::printf("frames the viewer was told of: %d of %d; surfaces held: %d of %u bytes\n", received, frames, surfaces,
                link.surfaceAllocSize());
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    viewer.kill();
    server.kill();
    viewer.waitForFinished();
    server.waitForFinished();
    // Success depends on the frame count and on exactly two surfaces; the call times are printed
    // but do not affect the status.
    return received == frames && surfaces == 2 ? 0 : 1;
}
