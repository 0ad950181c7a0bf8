#include "Frameworks/XQVKPlayer/XQVKDisplayLUT.h"

#include <QSize>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <latch>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "Frameworks/XQVKTranscode/XQVKEffectsEngine.h"
#include "Platform/Dispatch.h"
#include "Platform/ThreadBudget.h"

using namespace XQVKTranscode;

namespace {

constexpr int kRec709 = 1;
constexpr int kFullRange = 2;
constexpr int kMostBands = 4;
constexpr int kLeastBandRows = 64;

Platform::ErrorRef lutError(const QString& text) { return Platform::makeError(kTranscodeErrorDomain, -16, text); }

// The filters a batch without a colour conversion gives its LUT: the pictures come in as Rec. 709, the table's
// result is Rec. 709.
QVariantMap lutEffects(const XQVKLutPtr& lut) {
    const QVariantMap table{{QStringLiteral("filtertype"), QStringLiteral("filter3DLut")},
                            {QStringLiteral("LUTObject"), QVariant::fromValue(lut)},
                            {QStringLiteral("inputColorPrimaries"), kRec709},
                            {QStringLiteral("inputColorTransfer"), kRec709},
                            {QStringLiteral("inputColorMatrix"), kRec709}};
    const QVariantMap output{{QStringLiteral("filtertype"), QStringLiteral("outputColor")},
                             {QStringLiteral("colorPrimaries"), kRec709},
                             {QStringLiteral("colorTransfer"), kRec709},
                             {QStringLiteral("colorMatrix"), kRec709}};
    return {{QStringLiteral("filters"), QVariantList{table, output}}};
}

bool sameColor(const PictureColor& a, const PictureColor& b) {
    return a.primaries == b.primaries && a.transfer == b.transfer && a.matrix == b.matrix && a.range == b.range;
}

// Rows [top, top + height) of band `index` of `count` over `rows` rows.
std::pair<int, int> bandRows(int rows, int index, int count) {
    const int top = int(int64_t(rows) * index / count);
    return {top, int(int64_t(rows) * (index + 1) / count) - top};
}

// As many bands as cores, of at least kLeastBandRows rows each.
int bandCount(int rows) {
    return std::clamp(std::min(Platform::coreCount(), kMostBands), 1, std::max(1, rows / kLeastBandRows));
}

// Runs `band(index)` for every band: the first on this thread, the others on the worker pool; all are done
// before it returns.
template <typename F>
void runBands(int count, const F& band) {
    std::latch done(std::ptrdiff_t(count - 1));
    for (int index = 1; index < count; ++index) {
        Platform::DispatchQueue::global()->async([&band, &done, index] {
            band(index);
            done.count_down();
        });
    }
    band(0);
    done.wait();
}

}  // namespace

// One horizontal band of the picture with its own engine: the LUT and the colour steps are per pixel, so bands
// give the picture the whole does, and run side by side.
struct Band {
    int top = 0;
    int height = 0;
    std::unique_ptr<EffectsEngine> engine;
    // The band widened to the engine's 16-bit RGBA, kept between pictures.
    std::vector<uint16_t> wide;
};

// The conversions' engine over 16-bit bands, for pictures whose colour it converts before the table.
struct XQVKDisplayLUT::Engine {
    std::mutex mutex;
    std::vector<Band> bands;
    QSize size;
    PictureColor color;

    bool run(const XQVKLutPtr& lut, const uint8_t* in, int rowBytes, uint8_t* out, int width, int height,
             const PictureColor& source, PictureColor& outputColor, Platform::ErrorRef* error);
};

std::shared_ptr<XQVKDisplayLUT> XQVKDisplayLUT::make(XQVKLutPtr lut) {
    if (!lut) return nullptr;
    return std::shared_ptr<XQVKDisplayLUT>(new XQVKDisplayLUT(std::move(lut)));
}

XQVKDisplayLUT::XQVKDisplayLUT(XQVKLutPtr lut) : lut_(std::move(lut)), engine_(std::make_unique<Engine>()) {}

XQVKDisplayLUT::~XQVKDisplayLUT() = default;

XQVKMoviePlayer::Frame XQVKDisplayLUT::runOneFrame(const XQVKSampleDataPtr& sample,
                                                   const XQVKVideoDescriptionPtr& description,
                                                   Platform::ErrorRef* error) {
    auto fail = [&](const QString& text) {
        if (error) *error = lutError(text);
        return XQVKMoviePlayer::Frame{};
    };
    if (!sample || !description) return fail(QStringLiteral("There is no picture to apply the LUT to."));
    if (description->codec() != kXQVKPixelFormat32BGRA)
        return fail(QStringLiteral("The LUT is applied to 32-bit BGRA pictures only."));
    // Whole pixels, as the picture's buffer holds them.
    const QSizeF encoded = description->encodedSize();
    const int width = encoded.width() >= 1 && encoded.width() < 65536 ? int(encoded.width()) : 0;
    const int height = encoded.height() >= 1 && encoded.height() < 65536 ? int(encoded.height()) : 0;
    const int rowBytes = description->rowBytes();
    if (width == 0 || height == 0 || rowBytes < width * 4 ||
        sample->getSampleLength() < int64_t(rowBytes) * (height - 1) + int64_t(width) * 4) {
        return fail(QStringLiteral("The picture is smaller than its description says."));
    }

    // The player's pictures are RGB, so full range whatever the movie's coding range was.
    const PictureColor source{description->colorPrimaries(), description->colorTransferFunction(),
                              description->colorMatrix(), kFullRange};
    const int outputRowBytes = width * 4;
    QByteArray bytes(qsizetype(outputRowBytes) * height, Qt::Uninitialized);
    const uint8_t* in = sample->getSamplePtr();
    uint8_t* out = reinterpret_cast<uint8_t*>(bytes.data());
    PictureColor outputColor{kRec709, kRec709, kRec709, kFullRange};
    if (!EffectsEngine::convertsColor(source, PictureColor{kRec709, kRec709, kRec709, kFullRange})) {
        // The engine would apply the table to the pictures as they come: its lookup straight on the 8-bit
        // pixels gives the same, without widening every picture to 16 bits and back (about four times faster).
        const int count = bandCount(height);
        runBands(count, [&](int index) {
            const auto [top, rows] = bandRows(height, index, count);
            lut_->applyToBGRA8(in + ptrdiff_t(top) * rowBytes, rowBytes, out + ptrdiff_t(top) * outputRowBytes,
                               outputRowBytes, width, rows, EffectsSettings{}.interpolation);
        });
    } else if (!engine_->run(lut_, in, rowBytes, out, width, height, source, outputColor, error)) {
        return {};
    }

    auto processed = std::make_shared<XQVKSampleData>(std::move(bytes));
    processed->setPts(sample->pts());
    processed->setDts(sample->dts());
    processed->setDuration(sample->duration());
    processed->setTimeScale(sample->timeScale());
    auto format = description->videoCopy();
    format->setCodec(kXQVKPixelFormat32BGRA);
    format->setRowBytes(outputRowBytes);
    format->setEncodedSize(QSizeF(width, height));
    format->setColorPrimaries(outputColor.primaries);
    format->setColorTransferFunction(outputColor.transfer);
    format->setColorMatrix(outputColor.matrix);
    format->setCodingRange(XQVKCodingRange::full);
    return {std::move(processed), std::move(format)};
}

bool XQVKDisplayLUT::Engine::run(const XQVKLutPtr& lut, const uint8_t* in, int rowBytes, uint8_t* out, int width,
                                 int height, const PictureColor& source, PictureColor& outputColor,
                                 Platform::ErrorRef* error) {
    std::lock_guard lock(mutex);
    if (bands.empty() || size != QSize(width, height) || !sameColor(color, source)) {
        bands.clear();
        const int count = bandCount(height);
        for (int index = 0; index < count; ++index) {
            Band band;
            std::tie(band.top, band.height) = bandRows(height, index, count);
            EffectsSettings settings;
            settings.fxOptions = lutEffects(lut);
            settings.output.encodedWidth = settings.output.displayWidth = width;
            settings.output.encodedHeight = settings.output.displayHeight = band.height;
            settings.output.colorPrimaries = settings.output.colorTransfer = settings.output.colorMatrix = kRec709;
            settings.output.codingRange = kFullRange;
            // In and out in the engine's own 16-bit RGBA: the scaler's steps between 8-bit BGRA and it go through
            // Y'CbCr with shared chroma, which would soften the colour edges of every picture.
            settings.outputPixelFormat = AV_PIX_FMT_RGBA64LE;
            Platform::ErrorRef failed;
            band.engine = EffectsEngine::create(settings, &failed);
            if (!band.engine) {
                bands.clear();
                if (error) *error = failed;
                return false;
            }
            bands.push_back(std::move(band));
        }
        size = QSize(width, height);
        color = source;
    }

    const int outputRowBytes = width * 4;
    std::vector<Platform::ErrorRef> failures(bands.size());
    const auto runBand = [&](int index) {
        Band& band = bands[size_t(index)];
        band.wide.resize(size_t(width) * band.height * 4);
        for (int y = 0; y < band.height; ++y) {
            const uint8_t* from = in + ptrdiff_t(band.top + y) * rowBytes;
            uint16_t* to = band.wide.data() + size_t(y) * width * 4;
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                to[0] = uint16_t(from[2] * 257);
                to[1] = uint16_t(from[1] * 257);
                to[2] = uint16_t(from[0] * 257);
                to[3] = uint16_t(from[3] * 257);
            }
        }
        FramePtr input = makeFrame();
        if (!input) {
            failures[size_t(index)] = lutError(QStringLiteral("Out of memory."));
            return;
        }
        input->width = width;
        input->height = band.height;
        input->format = AV_PIX_FMT_RGBA64LE;
        input->data[0] = reinterpret_cast<uint8_t*>(band.wide.data());
        input->linesize[0] = width * 8;
        FramePtr output = band.engine->process(input.get(), source, 0, &failures[size_t(index)]);
        if (!output) {
            if (!failures[size_t(index)])
                failures[size_t(index)] = lutError(QStringLiteral("The LUT could not be applied."));
            return;
        }
        // 16 to 8 bits, rounded: (v * 255 + 32767) / 65535 without the division.
        const auto narrow = [](uint32_t v) { return uint8_t((v * 255u + 32895u) >> 16); };
        for (int y = 0; y < band.height; ++y) {
            const uint16_t* from =
                reinterpret_cast<const uint16_t*>(output->data[0] + ptrdiff_t(y) * output->linesize[0]);
            uint8_t* to = out + ptrdiff_t(band.top + y) * outputRowBytes;
            for (int x = 0; x < width; ++x, from += 4, to += 4) {
                to[0] = narrow(from[2]);
                to[1] = narrow(from[1]);
                to[2] = narrow(from[0]);
                to[3] = 0xFF;
            }
        }
    };
    runBands(int(bands.size()), runBand);
    for (const Platform::ErrorRef& failed : failures) {
        if (!failed) continue;
        if (error) *error = failed;
        return false;
    }
    outputColor = bands.front().engine->outputColor();
    return true;
}
