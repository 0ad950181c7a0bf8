// The built-in movie writers (output types 0 QuickTime movie, 1 MXF OP1a, 3 MPEG-4) over libavformat.
// Samples of every track are queued until each track has told its format, then the file is started and
// samples go out interleaved by decoding time. A track is ready for more (isReadyForMoreSamples) while what
// it queued ends within the interleaving window of every other open track's end; a track that is not asked
// and runs far ahead waits briefly for the others.
#pragma once

#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKMovieWriter.h"

class XQVKFFmpegMovieWriter : public XQVKMovieWriter {
public:
    explicit XQVKFFmpegMovieWriter(int32_t type);
    ~XQVKFFmpegMovieWriter() override;

    static std::vector<int32_t> builtInTypes();

    // Prepares the movie; false when it cannot be written there (see XQVKMovieWriter). The file is created
    // when every track has described itself and the first samples go out.
    bool initMovieWithPath(const QString& path) override;
    // 'vide', 'soun' or 'tmcd'; null for other types and once samples have started going to the file.
    XQVKMovieWriterTrackPtr newMovieTrackOfType(FourCharCode type) override;
    bool finishMovie() override;
    void stopTracksTogether() override;

    // How far, in seconds, a track's queued samples may end past the end of any other open track's before
    // the track stops being ready. What may then wait for the file is this window, the sample handed in last,
    // and the latest sample of the track it waits for (which can end the file's run of its packets early).
    // Comparing ends, the track that is furthest behind is always ready, so tracks never wait on each other.
    static constexpr double kInterleavingWindow = 0.5;

    // The tracks' way in.
    bool writeSampleForTrack(size_t track, const XQVKSampleDataPtr& sample, const XQVKMediaDescriptionPtr& description);
    bool isTrackReadyForMoreSamples(size_t track) const;
    void finishTrack(size_t track);
    uint64_t durationOfTrack(size_t track, int32_t timeScale) const;

    // The most sound, in seconds, that one sound track held queued for the file at any time so far.
    double peakQueuedSoundDuration() const;
    // The muxing code's report of sound before the first picture that the file cannot keep.
    void noteSoundLeftOut(double seconds) { setSoundLeftOut(seconds); }

    struct State;  // the file and its queues, shared with the muxing code

private:
    std::unique_ptr<State> state_;
};
