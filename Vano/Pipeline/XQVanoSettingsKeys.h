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
