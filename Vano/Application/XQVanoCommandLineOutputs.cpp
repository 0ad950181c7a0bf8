// The command line's outputs besides the converted files: thumbnails, the metadata file, the ALE file and the
// per-track metadata of the clips. Not written yet: each hook does nothing and reports success.
#include "Vano/Application/XQVanoCommandLine.h"

void XQVanoCommandLine::startThumbGeneration() {}

bool XQVanoCommandLine::writeXMLforConvertersToFile(const FileConverters&, const QUrl&) { return true; }

bool XQVanoCommandLine::writeALEFilesForConverters(const FileConverters&) { return true; }

QVariantList XQVanoCommandLine::audioTracksMetadataForMovieReader(const XQVKMovieReaderPtr&) { return {}; }

QVariantList XQVanoCommandLine::videoTracksMetadataForMovieReader(const XQVKMovieReaderPtr&) { return {}; }

QString XQVanoCommandLine::formatStringForClipItem(const XQVKClipItemPtr&) { return QString(); }
