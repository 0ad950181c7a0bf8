// The format parsers of clip discovery, in registry order. Each recognises one family of camera or file
// formats from names in the file tree (only the AVCHD playlist and P2 clip-XML readers open files) and
// reports clips through the context's callback under the blocking rule.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "PellixKit/ClipDiscovery/DirectoryParser.h"

namespace PellixKit {

// True when every character is a Unicode decimal digit (the empty text included).
bool isNumerical(QStringView text);

// The first `count` bytes of a file of the tree, read without blocking, for a file whose name says nothing of what
// it holds; empty for anything but a regular file, or a file that cannot be read or is shorter.
QByteArray leadingBytes(const FileRepresentation& rep, qsizetype count);

// Movie files; with combineSpans also Sony EX spans below "CLPR" and GoPro-style chapter files.
class MOVDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;

    static bool isSonyEXSpan(const FileRepresentation& rep);
    static QString sonyEXBaseName(const FileRepresentation& rep);
    // Whether a file whose name has no extension is a QuickTime or MPEG-4 movie by its first atom: a movie
    // copied off a camera or a web page keeps its content when it loses its name's extension. Read without blocking;
    // anything but a regular file is not.
    static bool isMovieByContent(const FileRepresentation& rep);

private:
    void testFiles(const std::vector<FileRepresentation>& reps, const DirectoryParsingContext& ctx) const;

    QStringList supportedFileExtensions_{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
};

// RED segment files grouped by base name within each folder; claims movie and MXF proxies of R3D files.
class R3DDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;
    bool blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                 const DirectoryParsingContext& ctx) const override;

    // The name without a trailing "_<digits>" segment number; absent for a folder.
    static std::optional<QString> redBaseName(const FileRepresentation& rep);

private:
    void testFiles(const std::vector<FileRepresentation>& reps, const DirectoryParsingContext& ctx) const;

    QStringList supportedFileExtensions_{QStringLiteral("r3d")};
};

// One clip per file with a matching extension, anywhere in the tree, in tree order.
class SingleFileDirectoryParser : public DirectoryParser {
public:
    using ClipFactory = ClipItemType (*)(const QUrl&);

    SingleFileDirectoryParser(QStringList supportedFileExtensions, ClipFactory makeType)
        : supportedFileExtensions_(std::move(supportedFileExtensions)), makeType_(makeType) {}
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;

private:
    QStringList supportedFileExtensions_;
    ClipFactory makeType_;
};

class CRMDirectoryParser : public SingleFileDirectoryParser {
public:
    CRMDirectoryParser();
};
class BRAWDirectoryParser : public SingleFileDirectoryParser {
public:
    BRAWDirectoryParser();
};
class PhantomCineDirectoryParser : public SingleFileDirectoryParser {
public:
    PhantomCineDirectoryParser();
};
class DVDirectoryParser : public SingleFileDirectoryParser {
public:
    DVDirectoryParser();
};
class MiscAudioDirectoryParser : public SingleFileDirectoryParser {
public:
    MiscAudioDirectoryParser();
};
class NEVDirectoryParser : public SingleFileDirectoryParser {
public:
    NEVDirectoryParser();
};

// ARRIRAW frame sequences: every folder holding frame files is one clip, with the .wav files beside the frames
// and below a sibling "wav" folder. Claims the audio-file clips of those .wav files.
class ArriSequenceDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return {frameExtension_, QStringLiteral("wav")}; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;
    bool blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                 const DirectoryParsingContext& ctx) const override;

protected:
    ArriSequenceDirectoryParser(QString frameExtension, ClipItemType::Kind kind)
        : frameExtension_(std::move(frameExtension)), kind_(kind) {}

private:
    void testFiles(const std::vector<FileRepresentation>& reps, const DirectoryParsingContext& ctx,
                   const FoundClipItem& foundClipItem) const;

    QString frameExtension_;
    ClipItemType::Kind kind_;
};

class ArriARXSequenceDirectoryParser : public ArriSequenceDirectoryParser {
public:
    ArriARXSequenceDirectoryParser()
        : ArriSequenceDirectoryParser(QStringLiteral("arx"), ClipItemType::Kind::arriARX) {}
};
class ArriARISequenceDirectoryParser : public ArriSequenceDirectoryParser {
public:
    ArriARISequenceDirectoryParser()
        : ArriSequenceDirectoryParser(QStringLiteral("ari"), ClipItemType::Kind::arriARI) {}
};

// The links read from one P2 clip metadata file.
struct PanasonicXMLSpanData {
    QString top;
    std::optional<QString> next;
    QString current;
    std::optional<QString> previous;

    bool operator==(const PanasonicXMLSpanData&) const = default;
};

// Reads P2 clip metadata ("CLIP/*.XML") and assembles the linked clips into spans of clip names.
class PanasonicXMLSpanParser {
public:
    PanasonicXMLSpanParser() = delete;

    enum class XMLParseError { invalidXML, cantFindClipName };

    // Unreadable or unusable files are left out silently.
    static std::vector<QStringList> parsePanasonicCLIPFolder(const std::vector<FileRepresentation>& reps);
    // Absent when the clip carries no span links. Throws XMLParseError.
    static std::optional<PanasonicXMLSpanData> parsePanasonicMXF(const QByteArray& xmlContents);
    // One span per distinct top, in order of first appearance. The walk stops at a name already in the span,
    // so links that form a cycle still end.
    static std::vector<QStringList> walkSpansAndAssembleList(const std::vector<PanasonicXMLSpanData>& data);
};

// MXF files of P2, Canon clip-folder and separate-audio layouts; claims "_P" proxies and XDROOT/Sub movies.
class MXFDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    QStringList sidecarFileExtensions() const { return sidecarFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;
    bool blockEmittingOfClipItemFromOtherParsers(const ClipItem& clip,
                                                 const DirectoryParsingContext& ctx) const override;

    static bool canonSpan(const FileRepresentation& rep);
    // Whether a file whose name has no extension is an MXF file by the header partition pack it starts with (a file
    // with a run-in before it is not taken). Read as isMovieByContent reads.
    static bool isMXFByContent(const FileRepresentation& rep);

private:
    void testFiles(const std::vector<FileRepresentation>& reps, const std::vector<FileRepresentation>& genericAudio,
                   const QSet<QUrl>& genericAudioURLs, const DirectoryParsingContext& ctx) const;

    QStringList supportedFileExtensions_{QStringLiteral("mxf")};
    QStringList sidecarFileExtensions_{QStringLiteral("xml")};
};

enum class AVCHDError { invalidMPLFile };

// Reads AVCHD playlists ("PLAYLIST/*.MPL") into spans: stream-file addresses without extension, in play order.
class AVCHDPlaylistSpanParser {
public:
    AVCHDPlaylistSpanParser() = delete;

    using Span = std::vector<QUrl>;

    // Reads big-endian numbers and fixed-length texts from the front of a byte buffer; a read that does not
    // fit in what is left yields nothing and consumes nothing.
    class Parser {
    public:
        enum class Encoding { ascii, utf8 };

        explicit Parser(QByteArray bytes) : bytes_(std::move(bytes)) {}
        // The bytes from the offset on; the buffer is shared, not copied.
        Parser(QByteArray bytes, qsizetype offset)
            : bytes_(std::move(bytes)), offset_(static_cast<size_t>(std::clamp<qsizetype>(offset, 0, bytes_.size()))) {}

        template <typename T>
        std::optional<T> parseBE() {
            if (static_cast<size_t>(bytes_.size()) - offset_ < sizeof(T)) return std::nullopt;
            T value = 0;
            for (size_t i = 0; i < sizeof(T); ++i) {
                value = static_cast<T>((value << 8) |
                                       static_cast<unsigned char>(bytes_.at(static_cast<qsizetype>(offset_ + i))));
            }
            offset_ += sizeof(T);
            return value;
        }
        // The text up to its first NUL; absent when it cannot be decoded or holds nothing.
        std::optional<QString> parseString(qsizetype length, Encoding encoding);

    private:
        QByteArray bytes_;
        size_t offset_ = 0;
    };

    // Largest playlist read: 65,535 play items at the usual 82 to 100 bytes each fit with room to spare.
    static constexpr qint64 maximumPlaylistSize = qint64(8) << 20;

    // A playlist that cannot be used costs only its own spans: a line on standard error says why, and the
    // stream files it would have joined are left to be listed one by one.
    static std::vector<Span> parsePlaylist(const std::vector<FileRepresentation>& reps);
    // Throws AVCHDError::invalidMPLFile for a malformed playlist, FileSystemError when it cannot be read (also
    // when it is not a regular file or is larger than maximumPlaylistSize).
    static std::vector<Span> parseMPL(const FileRepresentation& mpl);
    // The spans of a playlist's bytes, naming stream files in streamFolder. Throws AVCHDError::invalidMPLFile
    // for a malformed playlist.
    static std::vector<Span> parseMPL(const QByteArray& bytes, const QUrl& streamFolder);
};

// AVCHD stream files; with combineSpans the files one playlist joins seamlessly become one clip.
class AVCHDDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    QStringList sidecarFileExtensions() const { return sidecarFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;

private:
    void testFiles(std::vector<FileRepresentation> reps, const DirectoryParsingContext& ctx) const;

    QStringList supportedFileExtensions_{QStringLiteral("mts"), QStringLiteral("m2ts")};
    QStringList sidecarFileExtensions_{QStringLiteral("mpl")};
};

// HDV captures; with combineSpans the numbered parts of one capture in a folder become one clip.
class HDVDirectoryParser : public DirectoryParser {
public:
    QStringList supportedFileExtensions() const override { return supportedFileExtensions_; }
    void parseRepresentation(const DirectoryParsingContext& ctx) const override;

    static std::optional<QString> keyA(const QString& name);
    static std::optional<QString> keyB(const QString& name);

private:
    void testFiles(std::vector<FileRepresentation> reps, const DirectoryParsingContext& ctx) const;

    QStringList supportedFileExtensions_{QStringLiteral("m2t")};
};

}  // namespace PellixKit
