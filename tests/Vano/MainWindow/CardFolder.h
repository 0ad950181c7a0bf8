// A camera card built in a folder for drop tests: three movies of the same small clip under CARD/CLIPS (one with
// a capitalised extension) and a text file beside them; and waiting while the display catches up.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>

#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "tests/support/MediaMaker.h"
#include "tests/support/TestSupport.h"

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
    return TestSupport::processEventsUntil(condition, milliseconds);
}

// The card's three clips listed in path order, then opened with their pictures on the thumbnail queue.
inline ::testing::AssertionResult cardClipsListedAndOpened(XQVanoWindowController& controller) {
    QStringList names;
    for (const auto& clip : controller.sourceClips()) names << clip->clipName();
    if (names != QStringList({"A001", "A002", "B001"}))
        return ::testing::AssertionFailure() << "listed: " << names.join(", ").toStdString();
    const auto opened = [&] {
        return std::all_of(controller.sourceClips().begin(), controller.sourceClips().end(),
                           [](const auto& clip) { return clip->clipLoaded() && !clip->thumbnailImage().isNull(); });
    };
    if (!waitUntil(opened)) return ::testing::AssertionFailure() << "not every clip was opened with its picture";
    return ::testing::AssertionSuccess();
}

}  // namespace CardFolder
