// Plays a movie reader in time. The reader is opened, positioned and decoded on the player's own serial queue,
// at most 8 pictures and a quarter to half a second of sound ahead; the sound, mixed to stereo, goes to an
// audio port whose played frames are the clock, and a display thread shows each picture when that clock (or,
// without sound, a steady one) reaches it and hands it to the display callback. Every call is made on the main
// thread, where the observed properties change too; nothing of it waits for the queue or the display thread.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKMediaDescription.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVK/XQVKSampleData.h"
#include "Frameworks/XQVKPlayer/XQVKAudioPort.h"
#include "Frameworks/XQVKPlayer/XQVKPlayerClock.h"
#include "Platform/Error.h"

// The pixel format of the pictures the player shows: 8-bit blue, green, red, alpha in memory order, opaque.
inline constexpr FourCharCode kXQVKPixelFormat32BGRA = XQVKFourCC("BGRA");

class XQVKMoviePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)

public:
    // Runs on the display thread once per displayed picture, with an uncompressed sample holding one
    // picture (its pixel format in the description's codec, its row bytes in rowBytes(), its size in
    // encodedSize() and the size it is shown at in displaySize()) and the picture's description. It may
    // replace both; the view then shows what they hold.
    using DisplayCallback = std::function<void(XQVKSampleDataPtr& sample, XQVKVideoDescriptionPtr& description)>;

    struct Options {
        // What the player plays by when the movie has no sound (or no output for it); null for the system's
        // steady clock.
        XQVKPlayerClockPtr clock = nullptr;
        // Where the sound goes; null for the system's default output. Without one (no audio device) the
        // movie plays silently, and that is logged once.
        XQVKAudioPortPtr audioPort = nullptr;
    };

    // A picture as it was shown: the sample and description the display callback left.
    struct Frame {
        XQVKSampleDataPtr sample;
        XQVKVideoDescriptionPtr description;
    };

    // initWithMovieReader:. With no reader the player never plays and calls nothing back. A reader
    // belongs to one player: the player reads its tracks.
    explicit XQVKMoviePlayer(XQVKMovieReaderPtr reader, QObject* parent = nullptr);
    XQVKMoviePlayer(XQVKMovieReaderPtr reader, const Options& options, QObject* parent = nullptr);
    // Finishes the player.
    ~XQVKMoviePlayer() override;
    XQVKMoviePlayer(const XQVKMoviePlayer&) = delete;
    XQVKMoviePlayer& operator=(const XQVKMoviePlayer&) = delete;

    // Stops playing for good, at once: it never waits for the queue or the display thread (a display
    // callback may be posting to the main thread meanwhile). No callback starts and no signal is emitted
    // after it returns; a second call does nothing.
    void finishPlayer();

    XQVKMovieReaderPtr movieReader() const { return reader_; }

    // Whether the player plays. Changes on the main thread: true at play(), false at pause(), at the end of
    // the play range (unless it loops) and when reading or decoding fails.
    bool isPlaying() const { return isPlaying_; }
    // Plays from where it stands; from the in point when it stands before it or at the out point.
    void play();
    void pause();
    // Shows the picture at the time, playing on from there when playing. Times before the movie show its
    // first picture, times past its end the last one.
    void seekToTime(const CMTime& time);
    // Pauses and moves the given number of pictures forward (or back, when negative), within the movie.
    void stepByCount(int count);
    // Whether playing goes on from the in point when it reaches the out point.
    bool loops() const { return loops_; }
    void setLoops(bool loops);

    // Length of the movie, and of one picture, in the time scale of its pictures.
    CMTime duration() const;
    CMTime frameDuration() const;

    // The play range, on the picture grid: it holds at least one picture and lies within the movie. A point
    // outside the movie, or an in point after the out point, is moved to the nearest point that fits.
    CMTime inPointTime() const;
    CMTime outPointTime() const;
    void setInPointTime(const CMTime& time);
    void setOutPointTime(const CMTime& time);

    // Where the clock stands (from any thread); the time of the last picture shown.
    CMTime currentTime() const;
    CMTime displayedTime() const;
    // The last picture shown, as the display callback left it; empty before the first. From any thread.
    Frame displayedFrame() const;
    // Why playing stopped, when reading or decoding failed; null otherwise.
    Platform::ErrorRef error() const { return error_; }

    // Installs the callback (null removes it); it takes effect from the next picture, while pictures flow.
    void setDisplayCallback(DisplayCallback callback);

    struct Core;

signals:
    void isPlayingChanged(bool playing);
    // A new picture was shown (several in a row may come as one signal); displayedFrame() holds it.
    void frameDisplayed();
    void errorChanged();
    void playRangeChanged();

private:
    void syncFromCore();

    XQVKMovieReaderPtr reader_;
    std::shared_ptr<Core> core_;  // null without a reader
    bool isPlaying_ = false;
    bool loops_ = false;
    Platform::ErrorRef error_;
};

using XQVKMoviePlayerPtr = std::shared_ptr<XQVKMoviePlayer>;
