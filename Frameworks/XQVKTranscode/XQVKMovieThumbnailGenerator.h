// Still images of a movie for lists, tiles and thumbnail files: the video track of a reader decoded at the
// asked times, converted to the target colour codes (the source's own where none are given) and scaled
// so the larger side of the display size fits the largest dimension. Work runs on the generator's own
// queue; handlers are called from it, on no particular thread. The generator reads the reader's video
// track itself: nothing else should read that track while a request runs.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

#include "Frameworks/XQVK/XQVKCoreMedia.h"
#include "Frameworks/XQVK/XQVKMovieReader.h"
#include "Platform/Error.h"

class XQVKMovieThumbnailGenerator {
public:
    // Called once per asked time with the image (a null image when that time could not be drawn).
    using ImageHandler = std::function<void(const QImage& image, const CMTime& time)>;
    // Called once per request after its last image, with the first failure or null.
    using CompletionHandler = std::function<void(const Platform::ErrorRef& error)>;

    // initWithMovieReader:. Null when the reader has no video track.
    static std::shared_ptr<XQVKMovieThumbnailGenerator> generatorWithMovieReader(const XQVKMovieReaderPtr& reader);
    // Waits for the request in flight; no handler runs after this returns.
    ~XQVKMovieThumbnailGenerator();
    XQVKMovieThumbnailGenerator(const XQVKMovieThumbnailGenerator&) = delete;
    XQVKMovieThumbnailGenerator& operator=(const XQVKMovieThumbnailGenerator&) = delete;

    // Target colour codes (H.273 numbering); 0 or 2 keeps the source's. Read when a request starts.
    void setColorPrimaries(int32_t code);
    void setColorTransfer(int32_t code);
    void setColorMatrix(int32_t code);
    // Largest width or height of an image in pixels; 320 unless set. Images are never enlarged.
    void setMaximumDimension(int pixels);
    int maximumDimension() const;
    // Threads of the decoder, 0 (the default) for one codec's share of the thread budget. A caller that draws
    // many movies' images side by side asks for 1: threads started for one picture cost more than they give.
    void setDecoderThreadCount(int threads);
    void setCompletionHandler(CompletionHandler handler);

    // One image at a time (kCMTimeZero for the first frame); the handler gets it or a null image, then the
    // completion handler runs.
    void generateImageForTimeCompletionHandler(const CMTime& time, std::function<void(const QImage&)> handler);
    // One image per time, in the order given.
    void generateImagesForTimesImageHandler(std::vector<CMTime> times, ImageHandler handler);
    // Images at 0, s, 2s, … before the movie's end: ⌊duration ÷ s⌋ of them.
    void generateImagesEverySecondsImageHandler(double seconds, ImageHandler handler);
    // count images spread evenly from the first frame to the last.
    void generateImageCountImageHandler(int count, ImageHandler handler);

    struct State;

private:
    explicit XQVKMovieThumbnailGenerator(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

using XQVKMovieThumbnailGeneratorPtr = std::shared_ptr<XQVKMovieThumbnailGenerator>;
