/*
 * Reads an XML description of a clip and turns it into checked track settings.
 * parseAssetDescription first loads the whole document into a tree of nodes, then readDescription
 * walks that tree and fills the result. The small readers below it fetch required elements and
 * numbers and throw a Refusal with a readable reason at the first thing they cannot accept; the
 * entry point catches it and returns no description. Later code relies on the ranges checked here,
 * for instance when it narrows edit rates to 32 bits.
 */
#include "Frameworks/MediaProcessor/MediaAssetDescription.h"

#include <QSet>
#include <QXmlStreamReader>

#include "Frameworks/MediaProcessor/MediaProcessor.h"

namespace MediaProcessor::Detail {
namespace {

const QString kAssetNamespace = QStringLiteral("urn:AVID:MediaProcessor:MediaAssetDescription");
const QString kCommonNamespace = QStringLiteral("urn:AVID:MediaProcessor:CommonTypes");
constexpr int kMaximumDepth = 16;

// The document as a small element tree; the descriptions are a few kilobytes.
struct Node {
    QString namespaceUri;
    QString name;
    // The character data directly inside the element, in document order. White space between child
    // elements is included, so the readers trim values before they use them.
    QString text;
    std::vector<Node> children;

    // Returns the first match, so a repeated element is ignored, or null when there is none. The
    // pointer lasts as long as the tree is left unchanged.
    const Node* child(const QString& childName, const QString& childNamespace = kAssetNamespace) const {
        for (const Node& node : children) {
            if (node.name == childName && node.namespaceUri == childNamespace) return &node;
        }
        return nullptr;
    }
};

// Reads the element the reader stands on, with everything inside it.
bool readNode(QXmlStreamReader& reader, Node& node, int depth) {
    node.namespaceUri = reader.namespaceUri().toString();
    node.name = reader.name().toString();
    // The root has depth 0, so 17 levels are read and the 18th is refused. The limit bounds the
    // recursion, and raising the error in the reader lets the caller report it like any malformed
    // XML, with its line.
    if (depth > kMaximumDepth) {
        reader.raiseError(QStringLiteral("elements are nested too deeply"));
        return false;
    }
    while (reader.readNext() != QXmlStreamReader::Invalid) {
        // This is the end of the node's own element, because the recursive calls consume the ends
        // of its children.
        if (reader.isEndElement()) return true;
        if (reader.isCharacters()) node.text += reader.text();
        if (reader.isStartElement()) {
            // The child is built in place and then filled. The recursion adds to the child's own
            // list and not to this one, so the reference passed down stays valid.
            node.children.emplace_back();
            if (!readNode(reader, node.children.back(), depth + 1)) return false;
        }
    }
    return false;
}

// Thrown inside the parser with the reason; caught at its entry.
struct Refusal {
    QString reason;
};

// Marked as not returning, so the callers may use the value they have just tested without another
// branch.
[[noreturn]] void refuse(const QString& reason) { throw Refusal{reason}; }

// The owner appears just in the message, as in "Picture track 1 has no EditRate." The returned
// reference points into the tree and must not outlive it.
const Node& required(const Node& parent, const QString& name, const QString& owner,
                     const QString& childNamespace = kAssetNamespace) {
    const Node* node = parent.child(name, childNamespace);
    if (!node) refuse(QStringLiteral("%1 has no %2.").arg(owner, name));
    return *node;
}

int64_t integer(const Node& parent, const QString& name, const QString& owner,
                const QString& childNamespace = kAssetNamespace) {
    // Empty text, "25.0" and numbers beyond 64 bits all leave ok false and are refused.
    bool ok = false;
    const int64_t value = required(parent, name, owner, childNamespace).text.trimmed().toLongLong(&ok);
    if (!ok) refuse(QStringLiteral("The %1 of %2 is not a whole number.").arg(name, owner.toLower()));
    return value;
}

// The element itself is in the asset namespace, its two parts in the common one. The fraction is
// not reduced and its signs are not checked here; the callers test the range they need.
std::pair<int64_t, int64_t> rational(const Node& parent, const QString& name, const QString& owner) {
    const Node& node = required(parent, name, owner);
    const QString what = QStringLiteral("%1 of %2").arg(name, owner.toLower());
    const int64_t numerator = integer(node, QStringLiteral("Numerator"), what, kCommonNamespace);
    const int64_t denominator = integer(node, QStringLiteral("Denominator"), what, kCommonNamespace);
    if (denominator == 0) refuse(QStringLiteral("The %1 has a zero denominator.").arg(what));
    return {numerator, denominator};
}

// A track of the kind with what every track has: its edit rate and its FileMobID.
AssetTrack readTrack(const Node& node, AssetTrack::Kind kind, int number) {
    // Kind and number come first because label() builds the owner's name for the messages from
    // them.
    AssetTrack track;
    track.kind = kind;
    track.number = number;
    const QString owner = track.label();
    const auto [numerator, denominator] = rational(node, QStringLiteral("EditRate"), owner);
    // Both parts must lie between 1 and INT32_MAX, since the job code later casts them to int32_t.
    // A rate such as 30000/1001 is kept as the exact pair.
    if (numerator <= 0 || denominator <= 0 || numerator > INT32_MAX || denominator > INT32_MAX)
        refuse(QStringLiteral("%1 has the edit rate %2/%3.").arg(owner).arg(numerator).arg(denominator));
    track.editRateNumerator = numerator;
    track.editRateDenominator = denominator;
    track.fileMobID = required(node, QStringLiteral("FileMobID"), owner).text.trimmed();
    // Only a parsable UMID passes, which the job code counts on when it converts the text again.
    // The text is stored as the document spells it.
    if (!Core::UMID::fromString(track.fileMobID.toStdWString()))
        refuse(QStringLiteral("The FileMobID of %1 is not a UMID.").arg(owner.toLower()));
    return track;
}

AssetTrack readPicture(const Node& node, int number) {
    AssetTrack track = readTrack(node, AssetTrack::Kind::picture, number);
    const QString owner = track.label();
    const QString encoding = required(node, QStringLiteral("PictureEssenceEncoding"), owner).text.simplified();
    if (!encoding.startsWith(QLatin1String("VC-3")))
        refuse(QStringLiteral("%1 is encoded as “%2”; OP-Atom MXF pictures must be VC-3 (DNxHD or DNxHR).")
                   .arg(owner, encoding));
    // Starts as true so that a missing ID is accepted.
    bool ok = true;
    // Takes what follows the four characters "VC-3": "VC-3 1235" gives 1235, plain "VC-3" gives 0
    // for no ID, and "VC-3 abc" is refused.
    const QString id = encoding.mid(4).trimmed();
    track.compressionID = id.isEmpty() ? 0 : id.toInt(&ok);
    if (!ok) refuse(QStringLiteral("%1 names the VC-3 compression ID “%2”.").arg(owner, id));
    // Accepts 1 to 65535, so the narrowing to 32 bits loses nothing.
    auto size = [&](const char* name) {
        const int64_t value = integer(node, QString::fromLatin1(name), owner);
        if (value <= 0 || value > 65535) refuse(QStringLiteral("%1 has the %2 %3.").arg(owner, name).arg(value));
        return int32_t(value);
    };
    track.storedWidth = size("StoredWidth");
    track.storedHeight = size("StoredHeight");
    track.displayWidth = size("DisplayWidth");
    track.displayHeight = size("DisplayHeight");
    return track;
}

AssetTrack readSound(const Node& node, int number) {
    AssetTrack track = readTrack(node, AssetTrack::Kind::sound, number);
    const QString owner = track.label();
    const QString encoding = required(node, QStringLiteral("SoundEssenceEncoding"), owner).text.trimmed();
    if (encoding != QLatin1String("Uncompressed"))
        refuse(
            QStringLiteral("%1 is encoded as “%2”; OP-Atom MXF sound must be uncompressed PCM.").arg(owner, encoding));
    const auto [rate, rateDenominator] = rational(node, QStringLiteral("AudioSamplingRate"), owner);
    // Comparing with the multiplied denominator avoids rounding: 48000/1 and 96000/2 pass, while
    // 48000000/1001 fails because 48000 × 1001 is 48048000.
    if (rate != 48000 * rateDenominator)
        refuse(QStringLiteral("%1 is sampled at %2 Hz; OP-Atom MXF sound must be sampled at 48 kHz.")
                   .arg(owner)
                   .arg(double(rate) / double(rateDenominator)));
    track.sampleRate = 48000;
    const int64_t channels = integer(node, QStringLiteral("ChannelCount"), owner);
    if (channels != 1)
        refuse(QStringLiteral("%1 has %2 channels; each OP-Atom MXF sound file holds one channel.")
                   .arg(owner)
                   .arg(channels));
    const int64_t bits = integer(node, QStringLiteral("QuantizationBits"), owner);
    if (bits != 16 && bits != 24)
        refuse(QStringLiteral("%1 has %2-bit samples; OP-Atom MXF sound must be 16- or 24-bit.").arg(owner).arg(bits));
    track.quantizationBits = int32_t(bits);
    const Node& wave = required(node, QStringLiteral("WaveData"), owner);
    const int64_t blockAlign = integer(wave, QStringLiteral("BlockAlign"), owner);
    const int64_t bytesPerSecond = integer(wave, QStringLiteral("AvgBytesPerSecond"), owner);
    // The wave data must agree with the sample size: 16 bits need a block of 2 bytes and 96000
    // bytes per second, 24 bits need 3 and 144000.
    if (blockAlign != bits / 8 || bytesPerSecond != 48000 * blockAlign)
        refuse(QStringLiteral("The wave data of %1 (block alignment %2, %3 bytes per second) do not match %4-bit mono "
                              "sound at 48 kHz.")
                   .arg(owner.toLower())
                   .arg(blockAlign)
                   .arg(bytesPerSecond)
                   .arg(bits));
    return track;
}

AssetDescription readDescription(const Node& root) {
    if (root.name != QLatin1String("MediaAssetDescription") || root.namespaceUri != kAssetNamespace)
        refuse(QStringLiteral("The document is not a media asset description."));
    AssetDescription description;
    const QString owner = QStringLiteral("The media asset description");
    // Kept as written, without trimming and possibly empty; it is made fit for a file name later.
    description.materialName = required(root, QStringLiteral("MaterialName"), owner).text;

    const Node& start = required(root, QStringLiteral("StartTimecode"), owner);
    const QString timecode = QStringLiteral("The start timecode");
    const int64_t base = integer(start, QStringLiteral("RoundedTimecodeBase"), timecode, kCommonNamespace);
    const int64_t counter = integer(start, QStringLiteral("FrameCounter"), timecode, kCommonNamespace);
    const QString drop = required(start, QStringLiteral("DropFrame"), timecode, kCommonNamespace).text.trimmed();
    // A base of 0 is let through and stands for no start timecode. The drop-frame flag must be
    // spelled "true" or "false"; other spellings such as "1" are refused.
    if (base < 0 || base > 1000 || counter < 0 || (drop != QLatin1String("true") && drop != QLatin1String("false")))
        refuse(QStringLiteral("The start timecode (%1 frames at %2 per second, drop frame “%3”) cannot be used.")
                   .arg(counter)
                   .arg(base)
                   .arg(drop));
    description.startTimecode = {int32_t(base), counter, drop == QLatin1String("true")};

    // Counted apart for the two kinds: picture, sound, sound become Picture track 1, Sound track 1
    // and Sound track 2. The position in the list stays that of the document, and the sinks are
    // indexed by it.
    int pictures = 0, sounds = 0;
    QSet<QString> mobIDs;
    for (const Node& node : required(root, QStringLiteral("Tracks"), owner).children) {
        if (node.namespaceUri == kAssetNamespace && node.name == QLatin1String("PictureTrack")) {
            description.tracks.push_back(readPicture(node, ++pictures));
        } else if (node.namespaceUri == kAssetNamespace && node.name == QLatin1String("SoundTrack")) {
            description.tracks.push_back(readSound(node, ++sounds));
        } else {
            refuse(QStringLiteral("The media asset description has a track of the unknown kind “%1”.").arg(node.name));
        }
        // Hexadecimal digits may come in either case, so the IDs are compared in lower case. Two
        // tracks with one ID would give two files the same identity.
        const QString mobID = description.tracks.back().fileMobID.toLower();
        if (mobIDs.contains(mobID))
            refuse(QStringLiteral("%1 has the FileMobID of an earlier track.").arg(description.tracks.back().label()));
        mobIDs.insert(mobID);
    }
    if (description.tracks.empty()) refuse(QStringLiteral("The media asset description has no tracks."));
    return description;
}

}  // namespace

QString AssetTrack::label() const {
    return QStringLiteral("%1 track %2")
        .arg(kind == Kind::picture ? QLatin1String("Picture") : QLatin1String("Sound"))
        .arg(number);
}

// Reading goes in two stages, so a fault in the XML is reported before any fault in the content.
// The error pointer may be null; then just the missing result tells of the failure.
std::optional<AssetDescription> parseAssetDescription(const QByteArray& document, QString* error) {
    QXmlStreamReader reader(document);
    Node root;
    bool read = false;
    // Skips the declaration and comments ahead of the root element, reads that element whole and
    // stops.
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            read = readNode(reader, root, 0);
            break;
        }
    }
    // Nothing may follow the root element but comments and white space.
    while (read && !reader.atEnd() && !reader.hasError()) reader.readNext();
    // Covers a document without an element, an error inside the root and an error after it, which
    // the loop above brings to light.
    if (!read || reader.hasError()) {
        if (error) {
            *error = QStringLiteral("The media asset description is not well-formed XML: %1 (line %2).")
                         .arg(reader.hasError() ? reader.errorString() : QStringLiteral("it has no element"))
                         .arg(reader.lineNumber());
        }
        return std::nullopt;
    }
    try {
        return readDescription(root);
    } catch (const Refusal& refusal) {
        if (error) *error = refusal.reason;
        return std::nullopt;
    }
}

}  // namespace MediaProcessor::Detail
