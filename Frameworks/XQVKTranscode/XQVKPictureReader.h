// A video track's pictures, decoded: the next one in presentation order, or the one shown at a time, as pictures in
// the decoder's own layout or a requested one, decoded at a half, a quarter or an eighth of the size where the codec
// can. The kit's one seek, decode and picture path for callers outside it (the media kit's reader); free of FFmpeg's
// types. Not synchronised: one thread at a time uses a reader, and nothing else reads its track meanwhile.
#pragma once

#include <memory>

#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Frameworks/XQVKTranscode/XQVKPicture.h"
#include "Platform/Error.h"

class XQVKPictureReader {
public:
    struct Options {
        // 1, 2, 4 or 8: asks for 1/n of the picture. Codecs that cannot decode smaller decode the whole picture;
        // the pictures tell their size.
        int reduction = 1;
        // The layout the pictures come in (XQVKPicture.h); 0 for the decoder's own, read in place.
        FourCharCode layout = 0;
    };

    // A reader of the track's pictures; null with the reason when the track is not video, or no decoder for its
    // codec opens.
    static std::unique_ptr<XQVKPictureReader> readerForTrack(const XQVKMovieReaderTrackPtr& track,
                                                             const Options& options, Platform::ErrorRef* error);
    ~XQVKPictureReader();
    XQVKPictureReader(const XQVKPictureReader&) = delete;
    XQVKPictureReader& operator=(const XQVKPictureReader&) = delete;

    // The largest reduction (1, 2, 4, 8) whose picture is no smaller than the preferred size on either side; 1 when a
    // preferred side is not above 0 or a side is no number.
    static int reductionForSize(double width, double height, double preferredWidth, double preferredHeight);

    // The track's description, as read when the reader was made.
    const XQVKVideoDescription& description() const;
    // The reduction the decoder applies: 1 for a codec that decodes only whole pictures.
    int reduction() const;

    // The next picture in presentation order, its timing in the track's time scale; null at the end of the track
    // and at every later call. A track that fails (a damaged or cut-short file, a picture the decoder refuses) gives
    // null with `error` set, at this call and every later one: a failure never reads as the end.
    XQVKPicturePtr nextPicture(Platform::ErrorRef* error);
    // The picture shown at `time` (in the track's time scale): the last whose time is not after it, or the first
    // picture for a time before it. Null with `error` for a time below 0 or a failure; null without one at or past
    // the track's end. nextPicture() then goes on with the picture after the one returned.
    XQVKPicturePtr pictureAtTime(int64_t time, Platform::ErrorRef* error);

    struct State;

private:
    explicit XQVKPictureReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
