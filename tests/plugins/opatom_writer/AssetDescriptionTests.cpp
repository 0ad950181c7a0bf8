// The asset description the writer hands to the library, read back with QXmlStreamReader.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "Frameworks/XQVK/XQMetadata.h"
#include "Frameworks/XQVK/XQVKTimeCodeDescription.h"
#include "tests/plugins/opatom_writer/OPAtomWriterTestHelpers.h"

using namespace OPAtomTest;

namespace {

// Namespaces are compared as exact strings after parsing, so the document may bind them to a
// prefix or make them the default without affecting the tests.
const QString kAsset = QStringLiteral("urn:AVID:MediaProcessor:MediaAssetDescription");
const QString kCommon = QStringLiteral("urn:AVID:MediaProcessor:CommonTypes");

// One element of the document: its name, its namespace, its own text and its children.
struct Element {
    QString name;
    QString namespaceUri;
    QString text;
    // An element holds its children by value, so a whole tree lives and dies with its root;
    // std::vector allows the still incomplete type here.
    std::vector<Element> children;

    // Looks up the first direct child by local name, ignoring its namespace. The result refers
    // into the tree, so the root must outlive it. A missing child is a non-fatal failure that
    // yields an empty element, so a chain such as child("WaveData").child("BlockAlign") runs on
    // without a null check.
    const Element& child(const QString& childName) const {
        for (const Element& element : children) {
            if (element.name == childName) return element;
        }
        // Static because it is returned by reference and has to outlive the call.
        static const Element none;
        ADD_FAILURE() << "no element " << childName.toStdString() << " in " << name.toStdString();
        return none;
    }
    // Unlike child(), finding nothing is no failure here: the result is just empty.
    std::vector<const Element*> all(const QString& childName) const {
        std::vector<const Element*> found;
        for (const Element& element : children) {
            if (element.name == childName) found.push_back(&element);
        }
        return found;
    }
    // The two numbers are joined as written and never reduced, so "48000/1" and "96000/2" differ.
    QString pair() const { return child("Numerator").text + u'/' + child("Denominator").text; }
};

// Expects the reader to stand on the element's start tag and leaves it on the matching end tag.
// Each nested start tag is consumed together with its end by the recursion, so the first end tag
// seen at this level is the element's own. Malformed input ends the loop through atEnd() and
// leaves the element partly filled.
void read(QXmlStreamReader& reader, Element& element) {
    element.name = reader.name().toString();
    element.namespaceUri = reader.namespaceUri().toString();
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) return;
        // Text is appended because it can arrive in several pieces, with children in between;
        // whitespace-only pieces are dropped.
        if (reader.isCharacters() && !reader.isWhitespace()) element.text += reader.text();
        if (reader.isStartElement()) {
            element.children.emplace_back();
            // The reference to the new child stays good during the recursion, which only adds to
            // that child's own vector.
            read(reader, element.children.back());
        }
    }
}

// Returns the tree under the root element, or whatever was read before an error. After the root it
// reads on to the end, so that an error behind the closing tag is noticed too.
Element parse(const QString& document, QString* error) {
    QXmlStreamReader reader(document.toUtf8());
    Element root;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement) {
            read(reader, root);
            break;
        }
    }
    while (!reader.atEnd()) reader.readNext();
    // Written only on failure: a caller that reuses the string must know it was empty before.
    if (reader.hasError()) *error = reader.errorString();
    return root;
}

XQMetadataContainerPtr timecodeMetadata(const QString& text, FourCharCode rate) {
    auto metadata = XQMetadataContainer::container();
    metadata->addValue(std::make_shared<XQMetadataItemTimecode>(
        "timecode", "tmcd", QVariant::fromValue(XQVKTimeCodeDescription::timecodeWithStringFramerate(text, rate))));
    return metadata;
}

}  // namespace

// One picture and two sound tracks at 23.976: edit rates, sizes, block alignment and bytes per second, a
// UMID of its own per track, the start timecode, and a name with XML's special characters, a placeholder's
// spelling and a character outside the Basic Multilingual Plane, all read back as written.
TEST(AssetDescription, DescribesEveryTrackOfThePictureAndItsSound) {
    QTemporaryDir folder;
    // The writer takes the material name from the file name without ".mov". The last four bytes
    // are one UTF-8 character, which QString stores as a surrogate pair.
    const QString name = QString::fromUtf8("Reel & <Co> \"one\" 'two' {framerate} {trackBlock} \xF0\x9F\x8E\xAC");
    WriterPtr writer = writerFor(folder.filePath(name + ".mov"));
    ASSERT_TRUE(writer);
    writer->setMetadata(timecodeMetadata("01:00:00:00", kXQVKFrameRate23_976));
    auto video = writer->newMovieTrackOfType(kXQVKMediaTypeVideo);
    auto loud = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    auto quiet = writer->newMovieTrackOfType(kXQVKMediaTypeSound);
    auto picture = dnxDescription();
    picture->setMediaExtension("extraData.AVIDid", 1274);
    video->setTrackMediaDescription(picture);
    loud->setTrackMediaDescription(pcmDescription(1, 48000, 24));
    quiet->setTrackMediaDescription(pcmDescription(1, 48000, 16));

    const QString document = writer->mediaAssetDescriptionXML();
    EXPECT_TRUE(document.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"));
    EXPECT_FALSE(document.contains(u'\n'));
    // The special characters are expected as decimal references in the raw text; the parsed
    // MaterialName below shows that they decode to the original name.
    EXPECT_TRUE(document.contains("Reel &#38; &#60;Co&#62; &#34;one&#34; &#39;two&#39;"));
    QString error;
    const Element root = parse(document, &error);
    // Fatal, since a partial tree would only produce misleading failures further down.
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(root.name, "MediaAssetDescription");
    EXPECT_EQ(root.namespaceUri, kAsset);
    EXPECT_EQ(root.child("MaterialName").text, name);
    EXPECT_EQ(root.child("PreCharge").pair(), "0/1");
    // Compared as text, so an equal but reduced 100000001/15000 would fail.
    EXPECT_EQ(root.child("Duration").pair(), "400000004/60000");
    EXPECT_EQ(root.child("Duration").child("Numerator").namespaceUri, kCommon);
    const Element& start = root.child("StartTimecode");
    EXPECT_EQ(start.child("RoundedTimecodeBase").text, "24");
    // One hour at the rounded base: 3600 s * 24 = 86400 frames.
    EXPECT_EQ(start.child("FrameCounter").text, "86400");
    EXPECT_EQ(start.child("DropFrame").text, "false");

    const Element& tracks = root.child("Tracks");
    // Fatal because the three children are indexed next; the picture comes first, then the sounds
    // in the order they were added.
    ASSERT_EQ(tracks.children.size(), 3u);
    EXPECT_EQ(tracks.children[0].name, "PictureTrack");
    EXPECT_EQ(tracks.children[1].name, "SoundTrack");
    EXPECT_EQ(tracks.children[2].name, "SoundTrack");
    const Element& pictureTrack = tracks.children[0];
    EXPECT_EQ(pictureTrack.child("EditRate").pair(), "24000/1001");
    EXPECT_EQ(pictureTrack.child("PictureEssenceEncoding").text, "VC-3 1274");
    EXPECT_EQ(pictureTrack.child("StoredWidth").text, "1920");
    EXPECT_EQ(pictureTrack.child("StoredHeight").text, "1080");
    EXPECT_EQ(pictureTrack.child("DisplayWidth").text, "1920");
    EXPECT_EQ(pictureTrack.child("DisplayAspectRatio").pair(), "16/9");
    EXPECT_EQ(pictureTrack.child("VideoLineMap").all("Line").size(), 2u);

    struct Sound {
        const char* bits;
        const char* blockAlign;
        const char* bytesPerSecond;
    };
    // For one channel, the block is bits / 8 bytes and the rate is that times 48000: 24 bits give
    // 3 and 144000, 16 bits give 2 and 96000.
    const Sound sounds[] = {{"24", "3", "144000"}, {"16", "2", "96000"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Element& sound = tracks.children[size_t(i) + 1];
        // A sound track carries the picture's edit rate; its own 48000 appears only as the
        // sampling rate.
        EXPECT_EQ(sound.child("EditRate").pair(), "24000/1001");
        EXPECT_EQ(sound.child("SampleRate").pair(), "48000/1");
        EXPECT_EQ(sound.child("AudioSamplingRate").pair(), "48000/1");
        EXPECT_EQ(sound.child("SoundEssenceEncoding").text, "Uncompressed");
        EXPECT_EQ(sound.child("ChannelCount").text, "1");
        EXPECT_EQ(sound.child("QuantizationBits").text, sounds[i].bits);
        EXPECT_EQ(sound.child("WaveData").child("BlockAlign").text, sounds[i].blockAlign);
        EXPECT_EQ(sound.child("WaveData").child("AvgBytesPerSecond").text, sounds[i].bytesPerSecond);
    }

    QSet<QString> mobIDs;
    for (const Element& track : tracks.children) {
        const QString id = track.child("FileMobID").text;
        EXPECT_TRUE(id.startsWith("urn:smpte:umid:")) << id.toStdString();
        mobIDs.insert(id);
    }
    // The set drops duplicates, so three entries for three tracks mean that no two share an ID.
    EXPECT_EQ(mobIDs.size(), 3);
    // A track's UMID is its file's package: a document made again names the same files.
    const Element again = parse(writer->mediaAssetDescriptionXML(), &error);
    for (const Element& track : again.child("Tracks").children)
        EXPECT_TRUE(mobIDs.contains(track.child("FileMobID").text));
}

TEST(AssetDescription, WithoutMetadataTheTimecodeStartsAtFrameZeroOfThePicture) {
    QTemporaryDir folder;
    WriterPtr writer = writerFor(folder.filePath("plain.mov"));
    writer->newMovieTrackOfType(kXQVKMediaTypeVideo)->setTrackMediaDescription(dnxDescription(1280, 720));
    QString error;
    const Element root = parse(writer->mediaAssetDescriptionXML(), &error);
    ASSERT_TRUE(error.isEmpty());
    EXPECT_EQ(root.child("StartTimecode").child("RoundedTimecodeBase").text, "24");
    EXPECT_EQ(root.child("StartTimecode").child("FrameCounter").text, "0");
    EXPECT_EQ(root.child("StartTimecode").child("DropFrame").text, "false");

    // Sound without a picture is not described at all.
    WriterPtr soundOnly = writerFor(folder.filePath("sound.mov"));
    soundOnly->newMovieTrackOfType(kXQVKMediaTypeSound)->setTrackMediaDescription(pcmDescription());
    const Element sound = parse(soundOnly->mediaAssetDescriptionXML(), &error);
    // The Tracks element itself must still be there: child() would report a failure if it were
    // absent.
    EXPECT_TRUE(sound.child("Tracks").children.empty());
}
