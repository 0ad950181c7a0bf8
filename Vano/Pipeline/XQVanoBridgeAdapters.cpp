/*
 * Turns file converters into bridge records and hands these to the JSON and ALE writers. Both
 * writer calls take the same path: the list conversion walks the batch in order, uses the single
 * conversion for each non-null converter, and the resulting vector goes to the bridge with the
 * caller's URL and error pointer. No state is kept between calls.
 */
#include "Vano/Pipeline/XQVanoBridgeAdapters.h"

#include "Vellorin_Server/ALEFileWriter.h"
#include "Vellorin_Server/JSONMetadataCoderWrapper.h"

Vellorin_Server::BridgedConverter XQVanoBridgeAdapters::bridgedConverter(const XQVanoFileConverter& converter) {
    Vellorin_Server::BridgedConverter bridged;
    bridged.destinationURL = converter.destinationURL();
    bridged.outputFileURLs = converter.outputFileURLs();
    bridged.metadata = converter.metadata();
    bridged.audioTrackCount = converter.audioTrackCount();
    // The clip is fetched once, so the null test and the reads below concern the same pointer.
    // Without a clip, sourceClip stays as default construction left it.
    if (const XQVanoSourceClipItemPtr clip = converter.sourceClip()) {
        // Designated initialisers must follow the order in which BridgedSourceClip declares its
        // fields.
        bridged.sourceClip = Vellorin_Server::BridgedSourceClip{
            .clipName = clip->clipName(),
            .clipURL = clip->clipURL(),
            .clipitem = clip->clipitem(),
            .startTimecode = clip->startTimecode(),
            .movieDuration = clip->movieDuration(),
            .displaySize = clip->displaySize(),
            .audioTracksMetadata = clip->audioTracksMetadata(),
            .videoTracksMetadata = clip->videoTracksMetadata(),
            .metadata = clip->metadata(),
        };
    }
    return bridged;
}

std::vector<Vellorin_Server::BridgedConverter> XQVanoBridgeAdapters::bridgedConverters(
    const std::vector<XQVanoFileConverterPtr>& converters) {
    std::vector<Vellorin_Server::BridgedConverter> bridged;
    bridged.reserve(converters.size());
    for (const XQVanoFileConverterPtr& converter : converters) {
        // Skipped nulls shift later positions: {a, null, b} gives two records, with b at index 1.
        if (converter) bridged.push_back(bridgedConverter(*converter));
    }
    return bridged;
}

bool XQVanoBridgeAdapters::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
    const std::vector<XQVanoFileConverterPtr>& converters, const QUrl& targetURL, bool useDisplayNamesForKeys,
    Platform::ErrorRef* error) {
    return JSONMetadataCoderWrapper::writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        bridgedConverters(converters), targetURL, useDisplayNamesForKeys, error);
}

bool XQVanoBridgeAdapters::writeALEFileForToError(const std::vector<XQVanoFileConverterPtr>& converters,
                                                  const QUrl& url, Platform::ErrorRef* error) {
    return ALEFileWriter::writeALEFileForToError(bridgedConverters(converters), url, error);
}
