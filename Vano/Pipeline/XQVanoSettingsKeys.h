// Keys of the settings dictionaries the batch builder writes and the file converter, its channel handlers
// and the video kit read. The values are fixed: the kit's transcode service reads the same texts.
#pragma once

#include <QString>

// Video settings dictionary.
inline const QString kXQVanoOutputVideoCodecKey = QStringLiteral("com.vuvezezovuzu.vano.output.videocodec");
inline const QString kXQVanoOutputEncodedFrameSizeKey = QStringLiteral("com.vuvezezovuzu.vano.output.encodedFrameSize");
inline const QString kXQVanoOutputDisplayFrameSizeKey = QStringLiteral("com.vuvezezovuzu.vano.output.displayFrameSize");
inline const QString kXQVanoOutputFramerateKey = QStringLiteral("com.vuvezezovuzu.vano.output.framerate");
inline const QString kXQVanoOutputScalingQualityKey = QStringLiteral("com.vuvezezovuzu.vano.output.scalingQuality");
inline const QString kXQVanoFxOptionsKey = QStringLiteral("com.vuvezezovuzu.vano.fxoptions");
inline const QString kXQVanoH264OptionsKey = QStringLiteral("com.vuvezezovuzu.vano.h264Options");
inline const QString kXQVanoOutputScaleFactorKey = QStringLiteral("com.vuvezezovuzu.vano.output.scaleFactor");
inline const QString kXQVanoInputForceFFmpegKey = QStringLiteral("com.vuvezezovuzu.vano.input.forceFFmpeg");
inline const QString kXQVanoInputClipRotationKey = QStringLiteral("com.vuvezezovuzu.vano.input.cliprotation");

// Effects dictionary and its filters.
inline const QString kXQVanoFxFiltersKey = QStringLiteral("filters");
inline const QString kXQVanoFxOverlayItemsKey = QStringLiteral("overlayItems");
inline const QString kXQVanoFxTimecodeKey = QStringLiteral("timecode");
inline const QString kXQVanoFilterTypeKey = QStringLiteral("filtertype");
inline const QString kXQVanoFilter3DLut = QStringLiteral("filter3DLut");
inline const QString kXQVanoFilterOutputColor = QStringLiteral("outputColor");
inline const QString kXQVanoFilterResize = QStringLiteral("filterResize");
// Of a LUT filter: the LUT (an XQVKLutPtr) and the colour codes of the pictures it expects.
inline const QString kXQVanoFilterLUTObjectKey = QStringLiteral("LUTObject");
inline const QString kXQVanoFilterInputColorPrimariesKey = QStringLiteral("inputColorPrimaries");
inline const QString kXQVanoFilterInputColorTransferKey = QStringLiteral("inputColorTransfer");
inline const QString kXQVanoFilterInputColorMatrixKey = QStringLiteral("inputColorMatrix");
// Of an output-colour filter: the colour codes and coding range the pictures leave in.
inline const QString kXQVanoFilterColorMatrixKey = QStringLiteral("colorMatrix");
inline const QString kXQVanoFilterColorTransferKey = QStringLiteral("colorTransfer");
inline const QString kXQVanoFilterColorPrimariesKey = QStringLiteral("colorPrimaries");
inline const QString kXQVanoFilterCodingRangeKey = QStringLiteral("codingRange");
// Of a resize filter: the picture's size (QSizeF) and the padding around it (QRectF: origin and size are
// both the horizontal and vertical inset).
inline const QString kXQVanoFilterFrameSizeKey = QStringLiteral("frameSize");
inline const QString kXQVanoFilterEdgeInsetsKey = QStringLiteral("edgeInsets");

// H.264 options dictionary.
inline const QString kXQVanoH264TargetBitrateKey = QStringLiteral("targetBitrate");
inline const QString kXQVanoH264KeyFrameDurationKey = QStringLiteral("keyFrameDuration");
inline const QString kXQVanoH264EncodingProfileKey = QStringLiteral("encodingProfile");
inline const QString kXQVanoH264EntropyCodingKey = QStringLiteral("entropyCoding");

// Audio settings dictionary.
inline const QString kXQVanoOutputAudioCodecKey = QStringLiteral("com.vuvezezovuzu.vano.output.audiocodec");
inline const QString kXQVanoOutputStripSilentTracksKey =
    QStringLiteral("com.vuvezezovuzu.vano.output.stripSilentTracks");
inline const QString kXQVanoOutputPreserveFirstAudioTracksKey =
    QStringLiteral("com.vuvezezovuzu.vano.output.preserveFirstAudioTracks");
inline const QString kXQVanoOutputIconikMultichannelAACModeKey =
    QStringLiteral("com.vuvezezovuzu.vano.output.iconikMultichannelAACMode");
