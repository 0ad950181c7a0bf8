// The core's way into clip discovery: files and folders in, the video kit's clip items out, and the
// clip-list JSON for the command line's clip index.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <vector>

#include "Frameworks/XQVK/XQVKClipItem.h"
#include "PellixKit/ClipDiscovery/ClipItem.h"
#include "Platform/Error.h"

namespace Vellorin_Server {

// The video kit's clip item for a discovered clip, with its name and user source URL set; null for kinds the
// kit does not take (DV streams, files that hold no video).
XQVKClipItemPtr asXQVKClip(const PellixKit::ClipItem& clip);

// Whether the folder or file URL `container` holds the path of `url`: equal, or a whole-path-component prefix
// ("/V/Card1" holds "/V/Card1/A.MXF" but not "/V/Card10/A.MXF").
bool urlContainsPath(const QUrl& container, const QUrl& url);

}  // namespace Vellorin_Server

class JSONClipPreparseCoderWrapper {
public:
    JSONClipPreparseCoderWrapper() = delete;

    // Every extension discovery understands, lower case, in parser order, duplicates kept.
    static QStringList supportedFileTypes();

    // The clips under the URLs, with span finding unless the "disableSpanDetection" default is set.
    static std::vector<XQVKClipItemPtr> cliplistForURLs(const QList<QUrl>& urls,
                                                        std::vector<Platform::Error>* unreadableFiles = nullptr);
    // The clips under the URLs in discovery order. With findSpans every discovery option is on, else none.
    // Each clip's user source URL is the first input that holds it, else its own URL. A URL that names
    // nothing, or neither a file nor a folder (a FIFO, a device), is left out with a line on standard error.
    // A file named here is listed even when it is hidden or a link. A file in a folder whose name is not valid
    // UTF-8 is left out too: with `unreadableFiles` given, with an error there naming it, else with a line on
    // standard error.
    static std::vector<XQVKClipItemPtr> cliplistForURLsFindSpans(
        const QList<QUrl>& urls, bool findSpans, std::vector<Platform::Error>* unreadableFiles = nullptr);

    // Writes the clip-list JSON of every clip under the URLs (span finding always on). A URL that cannot be
    // listed (as above), or a file whose name is not valid UTF-8, is left out and its error added to
    // sourceErrors; the others' list is still written.
    // The list is written through Platform::writeFileOutput and never over a source or a listed file.
    // Returns false with the error set when the file could not be written; an existing file is then left as
    // it was.
    static bool writeJSONCliplistForURLJsonURL(const QList<QUrl>& urls, const QUrl& jsonURL,
                                               Platform::ErrorRef* error = nullptr,
                                               std::vector<Platform::Error>* sourceErrors = nullptr);
};
