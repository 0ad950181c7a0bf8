// The ALE log of a batch: one row per file converter, describing the output file and its source clip
// (timecodes, track layout, picture size, camera metadata).
#pragma once

#include <QString>
#include <QUrl>
#include <vector>

#include "Platform/Error.h"
#include "Vellorin_Server/ALEWriter.h"
#include "Vellorin_Server/BridgedConverter.h"

class ALEFileWriter {
public:
    ALEFileWriter() = delete;

    // Writes the log of the converters, in order, to the URL (its folder chain made when missing; an existing
    // file replaced only by a complete one). Returns false with the error set when it was not written: an
    // empty batch gives the module's ALEWriterError (code 0), a file-system failure names the file and says why.
    static bool writeALEFileForToError(const std::vector<Vellorin_Server::BridgedConverter>& converters,
                                       const QUrl& url, Platform::ErrorRef* error);

    // The first value of the common key's collection in the converter's own metadata, as text; empty when
    // there is none.
    static QString getMetadataValueForKey(const QString& key, const Vellorin_Server::BridgedConverter& converter);
};
