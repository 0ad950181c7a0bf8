/*
 * Turns the stream files of an AVCHD folder tree into MTS clips. The playlist reader walks the
 * play items of a playlist file and groups their stream addresses, without extension, into spans.
 * The directory parser matches those addresses against the files it found, reports a matched span
 * as one clip, and then reports the files left over one by one. A playlist that cannot be read is
 * logged and skipped, so its files can still come out as single clips.
 */
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <cstdio>

#include "PellixKit/ClipDiscovery/DirectoryParsers.h"
#include "PellixKit/ClipDiscovery/URLPath.h"
#include "PellixKit/Core/KitExtensions.h"
#include "Platform/LogSink.h"

namespace PellixKit {

namespace {

// Byte positions from the start of the file: the item count takes bytes 64 and 65, and the first
// item begins at 68.
constexpr qint64 kPlayItemCountOffset = 64;
constexpr qint64 kFirstPlayItemOffset = 68;
// Compared with the whole byte after the ten-character name: this value joins an item to the span
// before it, while another value or a missing byte starts a new span.
constexpr quint8 kSeamlessContinuation = 6;

}  // namespace

std::optional<QString> AVCHDPlaylistSpanParser::Parser::parseString(qsizetype length, Encoding encoding) {
    // The subtraction is unsigned, so offset_ must not lie past the end. parseMPL keeps to this:
    // it goes on only when start + 1 is inside the file, so its item parser begins at start + 2,
    // at most the size itself.
    if (length < 0 || static_cast<size_t>(bytes_.size()) - offset_ < static_cast<size_t>(length)) return std::nullopt;
    const QByteArray raw = bytes_.mid(static_cast<qsizetype>(offset_), length);
    // Moved on before the text is checked, so a name that is not ASCII still leaves the next read
    // on the byte after it.
    offset_ += static_cast<size_t>(length);
    QString text;
    if (encoding == Encoding::ascii) {
        for (char c : raw) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        }
        text = QString::fromLatin1(raw);
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(raw);
        if (decoder.hasError()) return std::nullopt;
    }
    // The text ends at a NUL: "00001M2TS" and one NUL fill the ten bytes and give "00001M2TS".
    // Nothing but NULs gives no value.
    const QStringList pieces = text.split(QChar(0), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    return pieces.front();
}

std::vector<AVCHDPlaylistSpanParser::Span> AVCHDPlaylistSpanParser::parseMPL(const FileRepresentation& mpl) {
    const QByteArray bytes = readRegularFile(mpl.fileURL().toLocalFile(), maximumPlaylistSize);
    // /BDMV/PLAYLIST/00000.mpl leads to /BDMV/STREAM/: the file name and its folder are dropped,
    // then STREAM is added.
    const QUrl streamFolder = URLPath::appendingPathComponent(
        URLPath::deletingLastPathComponent(
            URLPath::deletingLastPathComponent(URLPath::deletingPathExtension(mpl.fileURL()))),
        QStringLiteral("STREAM"), true);
    return parseMPL(bytes, streamFolder);
}

std::vector<AVCHDPlaylistSpanParser::Span> AVCHDPlaylistSpanParser::parseMPL(const QByteArray& bytes,
                                                                             const QUrl& streamFolder) {
    const auto magic = Parser(bytes).parseBE<quint32>();
    if (!magic || (*magic != fourCharCode("MPLS") && *magic != fourCharCode("0100"))) throw AVCHDError::invalidMPLFile;
    const auto count = Parser(bytes, kPlayItemCountOffset).parseBE<quint16>();
    if (!count || *count == 0) throw AVCHDError::invalidMPLFile;

    std::vector<Span> spans;
    Span current;
    qint64 start = kFirstPlayItemOffset;
    for (int item = 0; item < *count; ++item) {
        // Counts that walk past the end of the file make the whole playlist unusable.
        if (start + 1 >= bytes.size()) throw AVCHDError::invalidMPLFile;
        const auto length = Parser(bytes, start).parseBE<quint16>();
        Parser itemParser(bytes, start + 2);
        const auto name = itemParser.parseString(10, Parser::Encoding::ascii);
        const auto continuation = itemParser.parseBE<quint8>();
        if (!continuation || *continuation != kSeamlessContinuation) {
            // Closes the span before this item. When the first item does this, current is still
            // empty, so the result can begin with an empty span, which parseRepresentation skips.
            spans.push_back(std::move(current));
            current = {};
        }
        if (name) {
            QString clipName = *name;
            // "00001M2TS" becomes "00001", because parseRepresentation looks files up by their
            // address without extension.
            clipName.remove(QStringLiteral("MTS"));
            clipName.remove(QStringLiteral("M2TS"));
            current.push_back(URLPath::appendingPathComponent(streamFolder, clipName));
        }
        // The length does not count its own two bytes: an item at 68 with length 20 puts the next
        // one at 90.
        start += 2 + *length;
    }
    spans.push_back(std::move(current));
    return spans;
}

std::vector<AVCHDPlaylistSpanParser::Span> AVCHDPlaylistSpanParser::parsePlaylist(
    const std::vector<FileRepresentation>& reps) {
    std::vector<Span> spans;
    for (const FileRepresentation& rep : reps) {
        const auto playlists = rep.flatFilter([](const FileRepresentation& node) {
            return node.parent() == QLatin1String("PLAYLIST") && node.extension() == QLatin1String("mpl");
        });
        for (const FileRepresentation& playlist : playlists) {
            // Whatever goes wrong with one playlist (even running out of memory) costs only its own spans.
            try {
                auto found = parseMPL(playlist);
                std::move(found.begin(), found.end(), std::back_inserter(spans));
            } catch (AVCHDError) {
                std::fprintf(stderr, "invalidMPLFile\n");
            } catch (const std::exception& e) {
                // Through the log sink, which keeps a path's line breaks on the one line.
                Platform::writeLogLine(QByteArray(e.what()));
            } catch (...) {
                Platform::writeLogLine(QStringLiteral("The playlist “%1” could not be read.")
                                           .arg(Platform::escapedLogName(playlist.fileURL().toLocalFile()))
                                           .toUtf8());
            }
        }
    }
    return spans;
}

void AVCHDDirectoryParser::parseRepresentation(const DirectoryParsingContext& ctx) const {
    const FileRepresentation& root = ctx.fileRepresentation();
    auto candidates = filterFileRepsForContextExclusions(root.flatFilter([this](const FileRepresentation& rep) {
        return !rep.isDirectory() && supportedFileExtensions_.contains(rep.extension());
    }),
                                                         ctx);
    sortByName(candidates);

    QSet<QUrl> spanned;
    if (ctx.options().contains(DirectoryParserOptions::combineSpans)) {
        // The first candidate, in sorted order, for each address without its extension.
        QHash<QUrl, size_t> firstByAddress;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const QUrl address = URLPath::deletingPathExtension(candidates[i].fileURL());
            // STREAM/00001.MTS and STREAM/00001.M2TS would share one address; the later one in
            // order joins no span and stays a single clip.
            if (!firstByAddress.contains(address)) firstByAddress.insert(address, i);
        }
        for (const AVCHDPlaylistSpanParser::Span& span : AVCHDPlaylistSpanParser::parsePlaylist({root})) {
            std::vector<const FileRepresentation*> members;
            for (const QUrl& streamFile : span) {
                const auto match = firstByAddress.constFind(streamFile);
                // These pointers reach into candidates, which must not be sorted or resized while
                // spans are built. A stream file with no candidate is left out and the rest of the
                // span goes on.
                if (match != firstByAddress.cend()) members.push_back(&candidates[*match]);
            }
            if (members.empty()) continue;
            std::vector<QUrl> urls;
            for (const FileRepresentation* member : members) {
                spanned.insert(member->fileURL());
                urls.push_back(member->fileURL());
            }
            reportClipItem(ClipItem(members.front()->name(), ClipItemType::mts(MTSFileBacking(std::move(urls)))), ctx);
        }
    }

    std::vector<FileRepresentation> remaining;
    for (const FileRepresentation& candidate : candidates) {
        // Files already reported in a span are not reported again. Without combineSpans the set is
        // empty, and the candidates all become single clips.
        if (!spanned.contains(candidate.fileURL())) remaining.push_back(candidate);
    }
    testFiles(std::move(remaining), ctx);
}

void AVCHDDirectoryParser::testFiles(std::vector<FileRepresentation> reps, const DirectoryParsingContext& ctx) const {
    sortByName(reps);
    for (const FileRepresentation& rep : reps) {
        reportClipItem(ClipItem(rep.name(), ClipItemType::mts(MTSFileBacking({rep.fileURL()}))), ctx);
    }
}

}  // namespace PellixKit
