// Feeds arbitrary bytes to the AVCHD playlist reader. A finding is a crash, a sanitizer report, a hang, an
// exception other than AVCHDError leaving the reader, or spans naming more stream files than the playlist
// declares play items.
#include <QByteArray>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QUrl streamFolder = QUrl::fromLocalFile(QStringLiteral("/card/PRIVATE/AVCHD/BDMV/STREAM/"));
    // A copy of its own, as a file read from the card would be.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const auto spans = AVCHDPlaylistSpanParser::parseMPL(bytes, streamFolder);
        const auto declared = AVCHDPlaylistSpanParser::Parser(bytes, 64).parseBE<quint16>();
        size_t named = 0;
        for (const auto& span : spans) named += span.size();
        if (!declared || named > *declared || spans.size() > size_t(*declared) + 1) std::abort();
    } catch (AVCHDError) {
    }
    return 0;
}
