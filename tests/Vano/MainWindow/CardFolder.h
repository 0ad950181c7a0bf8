// A camera card built in a folder for drop tests: three movies of the same small clip under CARD/CLIPS (one with
// a capitalised extension) and a text file beside them; and waiting while the display catches up.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

#include "tests/support/MediaMaker.h"

namespace CardFolder {

// The small clip the card's movies are copies of: 320x180, five frames; empty when it could not be made.
inline QString cardMovie() {
    TestSupport::ClipSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frames = 5;
    return TestSupport::makeClip(spec);
}

// CARD/CLIPS/A001.MOV, A002.mov and B001.mov, and CARD/notes.txt, under the root; false when one failed.
inline bool buildCard(const QDir& root, const QString& movie) {
    if (movie.isEmpty() || !root.mkpath("CARD/CLIPS")) return false;
    for (const char* name : {"CARD/CLIPS/A001.MOV", "CARD/CLIPS/A002.mov", "CARD/CLIPS/B001.mov"})
        if (!QFile::copy(movie, root.filePath(name))) return false;
    QFile notes(root.filePath("CARD/notes.txt"));
    return notes.open(QIODevice::WriteOnly);
}

inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace CardFolder
