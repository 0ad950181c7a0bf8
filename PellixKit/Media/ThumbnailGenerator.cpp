#include "PellixKit/Media/ThumbnailGenerator.h"

#include <cmath>
#include <utility>

#include "PellixKit/Core/KitLogging.h"
#include "PellixKit/Media/PLXFittedSize.h"
#include "PellixKit/Media/PLXImage.h"
#include "PellixKit/Media/PLXThumbnailColorOperations.h"

namespace PellixKit {

namespace {

namespace Ops = PLXThumbnailColorOperations;
using C = PLXCodecFourCC;
using P = PLXColorPrimaries;
using T = PLXColorTransfer;

constexpr float3x3 kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

bool isSonyRAW(C codec) { return codec == C::sonyXOCN || codec == C::sonyRAW; }
bool isProResRAW(C codec) { return codec == C::proResRAW || codec == C::proResRAWHQ; }

// High-dynamic-range and log material, whose light above reference white the Rec. 709 conversion rolls off.
bool isToneMapped(T transfer) {
    switch (transfer) {
        case T::linear:
        case T::smpteST2084:
        case T::aribSTD_B67:
        case T::arriLogC:
        case T::arriLogC4:
        case T::sonySLog3:
        case T::bmdFilm:
        case T::bmdExtendedVideo:
        case T::redLog3G10:
        case T::canonCLog1:
        case T::canonCLog2:
        case T::canonCLog3:
        case T::appleProResLog:
            return true;
        default:
            return false;
    }
}

// The box's size for a display size. Without a display size to divide by there is no picture to fit; a side of 0
// would be an empty picture, and a side beyond the kit's maximum a picture of gigabytes.
PLXPixelSize thumbnailSize(const QSizeF& display, std::int64_t box) {
    const auto positive = [](double side) { return side > 0 && std::isfinite(side); };
    if (!positive(display.width()) || !positive(display.height())) throw PLXMovieReaderError::noVideoTrack;
    const std::optional<PLXPixelSize> size = usablePixelSize(fittedSize(display, double(box), double(box)));
    if (!size) throw PLXMovieReaderError::notSupported;
    return *size;
}

struct CameraTreatment {
    float3x3 matrix;
    PLXColorScience::EncodeFunction curve;
};

// The gamut and curve of ProRes RAW by the camera's maker, from the clip's metadata (read once it succeeds).
CameraTreatment cameraTreatment(ThumbnailGenerator& generator, PLXMovieReader& reader, P ownPrimaries) {
    if (!generator.cachedMetaData()) {
        if (auto* metadataReader = dynamic_cast<PLXMovieMetadataReader*>(&reader)) {
            try {
                generator.setCachedMetaData(metadataReader->readMetadata());
            } catch (...) {
                // Without metadata the defaults hold; the next call asks again.
            }
        }
    }
    std::optional<QString> maker;
    if (const std::optional<PLXMetadataCollection>& metadata = generator.cachedMetaData()) {
        for (const PLXMetadataItem& item : metadata->metadataItems) {
            if (item.key != QLatin1String("com.apple.proapps.manufacturer")) continue;
            maker = item.valueAsString();
            break;
        }
    }
    P gamut = ownPrimaries;
    PLXColorScience::EncodeFunction curve = PLXColorScience::pqEncode;
    if (maker) {
        const QString value = maker->toLower();
        if (value == QLatin1String("canon")) {
            gamut = P::canonCinemaGamut, curve = PLXColorScience::canonLog2Encode;
        } else if (value == QLatin1String("sony")) {
            gamut = P::sonySGamutCine, curve = PLXColorScience::sLog3Encode;
        } else if (value == QLatin1String("panasonic")) {
            gamut = P::panasonicVGamut, curve = PLXColorScience::vLogEncode;
        } else if (value == QLatin1String("dji")) {
            gamut = P::djiDGamut, curve = PLXColorScience::dLogEncode;
        } else if (value == QLatin1String("fujifilm")) {
            gamut = P::smpteBT2020, curve = PLXColorScience::fLog2Encode;
        } else {
            logger().warning(QStringLiteral("unsupport prraw transfer func ") + value);
        }
    }
    const std::optional<float3x3> matrix = PLXColorScience::rgb2rgbMatrixForPrimaryConversion(P::smpteBT2020, gamut);
    if (!matrix) throw PLXMovieReaderError::noVideoTrack;
    return {*matrix, curve};
}

}  // namespace

ThumbnailGenerator::ThumbnailGenerator(std::shared_ptr<PLXMovieReader> clipReader, QUrl destination)
    : clipReader_(std::move(clipReader)), destination_(std::move(destination)) {}

void ThumbnailGenerator::thumbnail(const PLXTime& time) {
    // A table the lookup cannot read is refused before anything is decoded.
    XQVKLutPtr lut;
    if (const std::optional<LUT>& table = applyLUT()) lut = makeThumbnailLUT(*table);

    const std::vector<std::shared_ptr<PLXMovieVideoTrackReader>> tracks = clipReader_->videoTracks();
    if (tracks.empty()) throw PLXMovieReaderError::noVideoTrack;
    PLXMovieVideoTrackReader& track = *tracks.front();
    const std::optional<std::int64_t> box = targetThumbSize();

    if (box && scaledReadOptimizations()) {
        const PLXPixelSize size = thumbnailSize(track.mediaDescription().displaySize(), *box);
        PLXMovieReaderContext context;
        context.preferedFrameSize = QSizeF(double(size.width), double(size.height));
        context.preferedColorSpace = PLXMediaVideoColor::unknown();
        context.isThumbnailing = true;
        clipReader_->configure(context);
    }

    const std::shared_ptr<PLXVideoSample> sample = track.sampleAt(time).video();
    if (!sample) throw PLXMovieReaderError::nilSample;
    const PLXVideoMediaDescription& d = sample->description();
    const P primaries = d.colorspace().colorPrimaries;
    const T transfer = d.colorspace().colorTransfer;

    std::shared_ptr<PLXImage> image = PLXImage::withSample(sample);
    if (box) {
        // The picture's pixels are compared, not its display size: an anamorphic frame is scaled to square pixels.
        const PLXPixelSize size = thumbnailSize(d.displaySize(), *box);
        // Scaled straight into float RGBA, as every treatment below ends there: a 4:2:0 frame keeps the colour
        // detail its full-size chroma has, instead of being subsampled again at the thumbnail's size.
        if (size.width != image->width() || size.height != image->height())
            image = image->fastScaleIntoFormat(size.width, size.height, C::uncompressedRGBAfloat);
    }

    const C codec = track.mediaDescription().codec();
    const bool linear = transfer == T::linear;
    PLXPixelOperation operation;
    if (lut) {
        if (linear && isSonyRAW(codec)) {
            operation = Ops::curve(PLXColorScience::sLog3Encode, lut);
        } else if (linear && isProResRAW(codec)) {
            const CameraTreatment camera = cameraTreatment(*this, *clipReader_, primaries);
            operation = Ops::gamutAndCurve(camera.matrix, camera.curve, lut);
        } else {
            operation = Ops::lut(lut);
        }
    } else if (applyRec709()) {
        const float3x3 matrix =
            PLXColorScience::rgb2rgbMatrixForPrimaryConversion(primaries, P::ituR709_2).value_or(kIdentity);
        PLXColorScience::LinearizeFunction decode = PLXColorScience::linearizeFunc(transfer);
        if (!decode) decode = PLXColorScience::linearizeFunc(T::ituR709_2);
        operation = Ops::rec709(decode, matrix, isToneMapped(transfer));
    } else if (linear && isSonyRAW(codec)) {
        operation = Ops::curve(PLXColorScience::sLog3Encode);
    } else if (linear && isProResRAW(codec)) {
        const CameraTreatment camera = cameraTreatment(*this, *clipReader_, primaries);
        operation = Ops::gamutAndCurve(camera.matrix, camera.curve);
    }
    image = operation ? image->apply(operation) : image->makeCopyOfFormat(C::uncompressedRGBAfloat);

    image->writeImageToDisk(destination_, ImageFormat::fromExtension);
}

}  // namespace PellixKit
