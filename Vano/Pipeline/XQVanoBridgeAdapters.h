// The core's calls into the metadata JSON and ALE bridges: file converters are turned into the plain records
// the bridges read, so the bridges' module never depends on the core's classes.
#pragma once

#include <QUrl>
#include <vector>

#include "Platform/Error.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vellorin_Server/BridgedConverter.h"

class XQVanoBridgeAdapters {
public:
    XQVanoBridgeAdapters() = delete;

    // What the bridges read of the converter and its source clip, taken now.
    static Vellorin_Server::BridgedConverter bridgedConverter(const XQVanoFileConverter& converter);
    // Null converters are left out.
    static std::vector<Vellorin_Server::BridgedConverter> bridgedConverters(
        const std::vector<XQVanoFileConverterPtr>& converters);

    // JSONMetadataCoderWrapper's entry point: the clip-metadata JSON of the converters' source clips, metadata
    // under display names when asked. False with the error set when the file was not written whole.
    static bool writeJSONforConvertersLegacyTargetURLUseDisplayNamesForKeys(
        const std::vector<XQVanoFileConverterPtr>& converters, const QUrl& targetURL, bool useDisplayNamesForKeys,
        Platform::ErrorRef* error = nullptr);
    // ALEFileWriter's entry point: the batch's ALE log. False with the error set when it was not written.
    static bool writeALEFileForToError(const std::vector<XQVanoFileConverterPtr>& converters, const QUrl& url,
                                       Platform::ErrorRef* error);
};
