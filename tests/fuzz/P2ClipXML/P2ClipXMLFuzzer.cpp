// Feeds arbitrary bytes to the P2 clip-metadata reader as the metadata files of one card, one after the other
// with a line "----" between them, and assembles the spans their links describe. A finding is a crash, a
// sanitizer report, a hang, an exception other than XMLParseError leaving the reader, or spans that are not
// one per recording, hold a clip twice or name a clip no file mentions.
#include <QByteArray>
#include <QSet>
#include <cstdint>
#include <cstdlib>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"

using namespace PellixKit;

namespace {

// Each document a copy of its own, as a file read from the card would be.
std::vector<QByteArray> documents(const char* data, qsizetype size) {
    static constexpr QByteArrayView kSeparator("\n----\n");
    const QByteArrayView input(data, size);
    std::vector<QByteArray> found;
    qsizetype start = 0;
    for (qsizetype end = input.indexOf(kSeparator); end >= 0; end = input.indexOf(kSeparator, start)) {
        found.emplace_back(data + start, end - start);
        start = end + kSeparator.size();
    }
    found.emplace_back(data + start, size - start);
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PanasonicXMLSpanData> links;
    QSet<QString> recordings;
    QSet<QString> mentioned;
    for (const QByteArray& document : documents(reinterpret_cast<const char*>(data), qsizetype(size))) {
        try {
            if (auto link = PanasonicXMLSpanParser::parsePanasonicMXF(document)) {
                recordings.insert(link->top);
                mentioned.insert(link->current);
                if (link->next) mentioned.insert(*link->next);
                if (link->previous) mentioned.insert(*link->previous);
                links.push_back(std::move(*link));
            }
        } catch (PanasonicXMLSpanParser::XMLParseError) {
        }
    }

    const std::vector<QStringList> spans = PanasonicXMLSpanParser::walkSpansAndAssembleList(links);
    if (spans.size() != size_t(recordings.size())) std::abort();
    for (const QStringList& span : spans) {
        const QSet<QString> names(span.begin(), span.end());
        if (span.isEmpty() || names.size() != span.size() || !mentioned.contains(names)) std::abort();
    }
    return 0;
}
