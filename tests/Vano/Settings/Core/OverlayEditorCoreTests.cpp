// Overlay items and their dictionaries, and the overlay editor's list without widgets: stacking, undoable list
// changes, the metadata menu, the list in and out, and the settings pane following the editor's edits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Frameworks/XQVK/XQVKClipItem.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "Vano/Settings/Core/XQVanoOverlayEditorWindowController.h"
#include "Vano/Settings/Core/XQVanoOverlayItem.h"
#include "tests/Vano/Settings/Core/OverlayEditorPort.h"
#include "tests/support/NumericLocale.h"

namespace {

using Editor = XQVanoOverlayEditorWindowController;
using XQVKTranscode::OverlayColor;

// The values are written just as the item writes them back (colours with six decimals, bounds as
// nested braces), because the round-trip test compares the whole map. Another spelling of the same
// number, such as 0.5 for 0.500000, would fail there even if it read correctly.
QVariantMap textDictionary() {
    return {{"overlayType", "textOverlay"},
            {"bounds", "{{0.1, 0.2}, {0.5, 0.25}}"},
            {"tokenString", "Reel {{reel}}"},
            {"fontName", "DejaVu Sans"},
            {"fontColor", "rgba(1.000000,0.500000,0.000000,1.000000)"},
            {"backgroundColor", "rgba(0.123456,0.000000,0.250000,0.400000)"},
            {"textAlignment", 2},
            {"fontSizePercentage", 0.05f}};
}

// A solid picture in a fixed format. QImage's == also compares formats, so tests convert a decoded
// picture to ARGB32 before comparing it with one of these.
QImage picture(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// The picture travels as PNG bytes in Base64 text. The default bounds are spelled the way an item
// writes them, so the result can be compared directly with settingsDictionary().
QVariantMap imageDictionary(const QImage& image, const QString& bounds = "{{0, 0}, {0.25, 0.25}}") {
    return {{"overlayType", "imageOverlay"},
            {"bounds", bounds},
            {"image", QString::fromLatin1(XQVKTranscode::pngDataForImage(image).toBase64())}};
}

TEST(OverlayDictionaries, TextRoundTripWhateverTheLocale) {
    // Reads the dictionary into an item, checks the parsed values, then writes it out again.
    // Checking both directions matters: a reader and a writer that were wrong in the same way
    // would still give a matching round trip.
    const auto check = [](const char* locale) {
        const auto item = XQVanoOverlayItem::createOverlayItemFromSettingsDictionary(textDictionary());
        auto* text = qobject_cast<XQVanoTextOverlayItem*>(item.get());
        ASSERT_TRUE(text) << locale;
        EXPECT_EQ(text->bounds(), QRectF(0.1, 0.2, 0.5, 0.25));
        EXPECT_EQ(text->textAlignment(), XQVanoTextOverlayItem::kCenterAlignment);
        EXPECT_EQ(text->fontSizePercentage(), 0.05f);
        EXPECT_EQ(text->fontColor(), (OverlayColor{1, 0.5f, 0, 1}));
        EXPECT_EQ(text->backgroundColor(), (OverlayColor{0.123456f, 0, 0.25f, 0.4f}));
        EXPECT_EQ(text->settingsDictionary(), textDictionary()) << locale << ": the same eight keys and values";
    };
    check("C");
    // The "C" pass comes first, so it has already run if no comma locale is found and the rest is
    // skipped. Under a decimal comma, 0.5 formatted by locale becomes "0,5", which would clash
    // with the commas that separate the numbers in bounds and colours.
    TestSupport::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    check(comma.name().c_str());
}

TEST(OverlayDictionaries, WhatTheFactoryReads) {
    // The dictionary is a plain QVariant rather than a map, so the table can also pass an invalid
    // value and a bare string, which must give no item instead of an empty one.
    struct Case {
        QVariant dictionary;
        const char* made;  // class name, or nothing
    };
    XQVanoOverlayItem base;
    const Case cases[] = {
        {textDictionary(), "XQVanoTextOverlayItem"},
        {imageDictionary(picture(2, 2, Qt::red)), "XQVanoImageOverlayItem"},
        {base.settingsDictionary(), nullptr},  // "Unknown"
        {QVariantMap{{"overlayType", "shapeOverlay"}}, nullptr},
        {QVariantMap{{"bounds", "{{0, 0}, {1, 1}}"}}, nullptr},
        {QVariant(), nullptr},
        {QVariant("textOverlay"), nullptr},
    };
    EXPECT_EQ(base.settingsDictionary().value("overlayType"), "Unknown");
    for (const Case& c : cases) {
        const auto item = XQVanoOverlayItem::createOverlayItemFromSettingsDictionary(c.dictionary);
        // A null pointer is turned into an empty string first, since building a std::string from
        // null is undefined. Using std::string on both sides also compares the text and not the
        // pointers.
        EXPECT_EQ(std::string(item ? item->metaObject()->className() : ""), std::string(c.made ? c.made : ""))
            << c.dictionary.toMap().value("overlayType").toString().toStdString();
    }
}

TEST(OverlayDictionaries, NewItemsAndMissingOrBadValues) {
    // An item built without a dictionary starts with usable defaults. One built from a dictionary
    // does not fall back on them: below, its missing font name stays empty instead of becoming
    // Helvetica, and its missing font size is 0 instead of 0.03.
    XQVanoTextOverlayItem made;
    EXPECT_EQ(made.fontName(), "Helvetica");
    EXPECT_EQ(made.tokenString(), "");
    EXPECT_EQ(made.fontSizePercentage(), 0.03f);
    EXPECT_EQ(made.fontColor(), (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(made.backgroundColor(), (OverlayColor{0, 0, 0, 1}));
    EXPECT_EQ(made.bounds(), QRectF());

    // Read: what is missing stays empty; colours that are missing or do not read are drawn as the engine draws
    // them (white text, no box).
    XQVanoTextOverlayItem read(QVariantMap{{"overlayType", "textOverlay"}, {"fontColor", "#ff0000"}});
    EXPECT_EQ(read.fontName(), "");
    EXPECT_EQ(read.fontSizePercentage(), 0);
    EXPECT_EQ(read.fontColor(), (OverlayColor{1, 1, 1, 1}));
    EXPECT_EQ(read.backgroundColor(), (OverlayColor{0, 0, 0, 0}));

    // The list comparison depends on order, so moving a property within the list fails here as
    // much as dropping one. A picture item offers bounds alone.
    EXPECT_EQ(made.displaySpecificPropertyNames(), (QStringList{"bounds", "tokenString", "textAlignment", "fontName",
                                                                "fontColor", "backgroundColor", "fontSizePercentage"}));
    EXPECT_EQ(XQVanoImageOverlayItem().displaySpecificPropertyNames(), QStringList{"bounds"});
}

TEST(OverlayDictionaries, SettersAnnounceOldAndNewValuesOnlyOnChange) {
    XQVanoTextOverlayItem item;
    QStringList seen;
    QObject::connect(&item, &XQVanoOverlayItem::propertyChanged,
                     [&seen](const QString& name, const QVariant& before, const QVariant& after) {
                         // Each signal becomes one "name:old>new" entry, so a single comparison
                         // checks the count, the order and both values. The empty text before the
                         // first change shows as "tokenString:>A".
                         seen << name + ":" + before.toString() + ">" + after.toString();
                     });
    item.setTokenString("A");
    item.setTokenString("A");
    item.setTextAlignment(1);
    // Sets the value by name through the meta-object. It is already 1, so this route must stay
    // silent just like a repeated call to the setter.
    item.setProperty("textAlignment", 1);
    EXPECT_EQ(seen, (QStringList{"tokenString:>A", "textAlignment:0>1"}));
}

TEST(OverlayDictionaries, PicturesAsPngAndTheDictionaryPictureWins) {
    QTemporaryDir folder;
    const QString path = folder.filePath("blue.png");
    ASSERT_TRUE(picture(4, 4, Qt::blue).save(path));
    // Red is 3 × 2 and the blue file is 4 × 4, so taking the wrong source shows in the size as
    // well as in the colour.
    const QImage red = picture(3, 2, Qt::red);

    QVariantMap both = imageDictionary(red);
    both.insert("imagePath", path);
    auto item = XQVanoOverlayItem::createOverlayItemFromSettingsDictionary(both);
    auto* image = qobject_cast<XQVanoImageOverlayItem*>(item.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image().convertToFormat(QImage::Format_ARGB32), red) << "\"image\" wins over \"imagePath\"";
    // Read and written back unchanged; never the path.
    EXPECT_EQ(image->settingsDictionary(), imageDictionary(red));

    // A picture loaded from a file is written as PNG and reads back with the same pixels.
    XQVanoImageOverlayItem loaded;
    loaded.setImagePath(path);
    const QVariantMap written = loaded.settingsDictionary();
    // A QVariantMap keeps its keys sorted, so this list is alphabetical whatever the order of
    // insertion. The absence of "imagePath" shows that the picture itself is stored, and the
    // dictionary no longer depends on the file.
    EXPECT_EQ(written.keys(), (QStringList{"bounds", "image", "overlayType"}));
    EXPECT_TRUE(QByteArray::fromBase64(written.value("image").toByteArray()).startsWith("\x89PNG"));
    XQVanoImageOverlayItem back(written);
    EXPECT_EQ(back.image().convertToFormat(QImage::Format_ARGB32), picture(4, 4, Qt::blue));

    // A path that gives no picture leaves the item without one, written empty and read back empty.
    XQVanoImageOverlayItem missing;
    // Setting a path that cannot be read is reported through imageError(), unlike an item that
    // never had a picture. The empty result must also survive being written and read again.
    missing.setImagePath(folder.filePath("none.png"));
    EXPECT_TRUE(missing.image().isNull());
    EXPECT_FALSE(missing.imageError().isEmpty());
    EXPECT_TRUE(XQVanoImageOverlayItem(missing.settingsDictionary()).image().isNull());
}

// What a dictionary's picture is, the editor, the effects engine's reader and the pre-flight agree on: the stored
// picture wins over the path even when it does not decode, and such an item is marked on the canvas, written back
// as it came (an edit never drops it from the outputs unsaid) and refused before a batch writes anything.
TEST(OverlayDictionaries, ArchivesAndGarbageGiveNoPictureAndAreRefusedAlike) {
    QTemporaryDir folder;
    const QString path = folder.filePath("blue.png");
    ASSERT_TRUE(picture(4, 4, Qt::blue).save(path));
    // An invalid QVariant leaves the "image" key out altogether, while an empty string puts the
    // key in with nothing in it. The table needs both, because a present but empty picture must
    // still let the path be used.
    const auto dictionary = [&path](const QVariant& image, bool withPath) {
        QVariantMap made{{"overlayType", "imageOverlay"}, {"bounds", "{{0.25, 0.25}, {0.5, 0.5}}"}};
        if (image.isValid()) made.insert("image", image);
        if (withPath) made.insert("imagePath", path);
        return made;
    };
    // Both strings are valid Base64, so they get past that step and fail on the decoded bytes. The
    // case "not base64 at all!" fails one step earlier, and the expected reasons tell these stages
    // apart.
    const QString archive = QString::fromLatin1(QByteArray("bplist00\xd4\x01\x02\x03").toBase64());
    const QString garbage = QString::fromLatin1(QByteArray("garbage").toBase64());
    // Whether a picture is drawn and whether the item is refused are separate columns, because the
    // last case has neither: no picture and no error. Judging by a null image alone would refuse
    // an item that is merely unfinished.
    const struct {
        const char* what;
        QVariantMap dictionary;
        bool drawn;       // the item has a picture
        const char* why;  // part of the reason it is refused; null when it is not
    } cases[] = {
        {"a keyed archive", dictionary(archive, false), false, "archive"},
        {"bytes of no picture", dictionary(garbage, false), false, "not an image"},
        {"text that is not Base64", dictionary("not base64 at all!", false), false, "Base64"},
        {"a keyed archive beside a readable path", dictionary(archive, true), false, "archive"},
        {"an empty stored picture beside a readable path", dictionary("", true), true, nullptr},
        {"a readable path alone", dictionary(QVariant(), true), true, nullptr},
        {"no picture at all", dictionary(QVariant(), false), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same dictionary goes through the editor's item and the engine's reader, and below
        // through the batch check. If one of them changes its rule for choosing the picture, the
        // canvas and the output would no longer agree.
        XQVanoImageOverlayItem item(c.dictionary);
        const XQVKTranscode::OverlayPicture engine = XQVKTranscode::overlayPictureForDictionary(c.dictionary);
        EXPECT_EQ(!item.image().isNull(), c.drawn);
        EXPECT_EQ(!engine.image.isNull(), c.drawn) << "the engine draws what the editor shows";
        EXPECT_EQ(item.imageError().isEmpty(), c.why == nullptr) << item.imageError().toStdString();
        if (c.why) {
            EXPECT_TRUE(item.imageError().contains(c.why)) << item.imageError().toStdString();
        }

        XQVanoBatchSettings settings;
        settings.setEnableOverlayOptions(true);
        settings.setOverlayItems({c.dictionary});
        const XQVanoOutputFileErrors refused = XQVanoBatchBuilder::overlayImagesNotUsable(settings);
        // This has to be an ASSERT, since refused[0] is read below and would be out of range if
        // the list were empty.
        ASSERT_EQ(refused.size(), c.why ? 1u : 0u);
        if (c.why) {
            EXPECT_EQ(refused[0].errorDomain(), "❗️The overlay image cannot be read.");
            EXPECT_TRUE(refused[0].isFatal());
            EXPECT_TRUE(refused[0].errorDescription().contains(c.why)) << refused[0].errorDescription().toStdString();
            // Written back as it came: the next edit keeps the batch refused.
            const QVariantMap written = item.settingsDictionary();
            // The unreadable value is kept and the path is dropped. For the archive beside a
            // readable path, writing the path instead would silently swap in another picture and
            // let the batch through after an unrelated edit.
            EXPECT_EQ(written.value("image"), c.dictionary.value("image"));
            EXPECT_FALSE(written.contains("imagePath"));
            settings.setOverlayItems({written});
            EXPECT_EQ(XQVanoBatchBuilder::overlayImagesNotUsable(settings).size(), 1u);
        }
    }

    // The canvas marks an item whose picture cannot be read, and draws nothing for one without a picture.
    XQVanoOverlayEditorWindowController editor;
    editor.windowDidLoad();
    editor.overlayView().setSize(QSizeF(160, 90));
    editor.loadOverlayItemsDescription({dictionary(archive, true)});
    // Despite the name, the sampled pixel is not the exact middle. Bounds of 0.25 to 0.75 on a 160
    // × 90 canvas cover x 40 to 120 and y 22.5 to 67.5, so (50, 40) lies inside the item. On a
    // black background, any red there comes from the mark, which the third draw flag turns on.
    const auto centre = [&editor](bool marks) {
        QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        editor.overlayView().draw(painter, {false, false, marks});
        return image.pixelColor(50, 40);
    };
    EXPECT_GT(centre(true).red(), 60) << "marked in red";
    EXPECT_EQ(centre(false), QColor(Qt::black)) << "nothing of it is drawn as an output's";
    editor.loadOverlayItemsDescription({dictionary(QVariant(), false)});
    EXPECT_EQ(centre(true), QColor(Qt::black)) << "an item without a picture is no fault";
}

// The frame the canvas stands for is the one the batch writes: a clip's picture as shown (pixel aspect, a quarter
// turn), or what Scaling makes of it; the selected clip's, else the first's; a note when the clips' frames differ.
TEST(OverlayFrame, TheCanvasTakesTheFrameTheBatchWrites) {
    // Display and encoded sizes differ for anamorphic clips: 1440 × 1080 stored pixels are shown
    // as 1920 × 1080. The rotation is in degrees and applies on top, so a 1920 × 1080 clip turned
    // by 90 is expected as 1080 × 1920.
    struct Clip {
        const char* name;
        QSizeF display;
        QSizeF encoded;
        int rotation = 0;
    };
    const Clip wide{"wide", {1920, 1080}, {1920, 1080}};
    const Clip smaller{"smaller", {1280, 720}, {1280, 720}};
    const Clip phone{"phone", {1080, 1920}, {1080, 1920}};
    const Clip turned{"turned", {1920, 1080}, {1920, 1080}, 90};
    const Clip anamorphic{"anamorphic", {1920, 1080}, {1440, 1080}};
    const Clip square{"square", {1440, 1080}, {1440, 1080}};
    // A clip that is still opening has no size yet. It must be passed over even when selected,
    // since a zero height would otherwise end up in the frame's aspect ratio.
    const Clip opening{"opening", {0, 0}, {0, 0}};
    // As the cases below use it, mode 0 fits the clip's shape inside the named size, 1 letterboxes
    // to exactly that size and 2 stretches to it.
    struct Scaling {
        qint64 mode;
        QSizeF display;
        QSizeF encoded;
    };
    // For a fitted frame, the clip is scaled until it touches the named size. A 1080 × 1920 phone
    // clip in 1280 × 1280 is scaled by 1280/1920 and gives 720 × 1280. Once Scaling letterboxes,
    // the clips' own shapes no longer matter, so differing clips cause no note.
    const struct {
        const char* what;
        QList<Clip> clips;
        QList<int> selected;  // indexes into clips
        std::optional<Scaling> scaling;
        QSizeF frame;
        const char* note;  // part of the note; null for none
    } cases[] = {
        {"a 16:9 clip", {wide}, {}, {}, {1920, 1080}, nullptr},
        {"a phone's 9:16 clip", {phone}, {}, {}, {1080, 1920}, nullptr},
        {"a clip turned a quarter", {turned}, {}, {}, {1080, 1920}, nullptr},
        {"anamorphic pixels, as shown", {anamorphic}, {}, {}, {1920, 1080}, nullptr},
        {"frames of one shape and two sizes", {wide, smaller, anamorphic}, {}, {}, {1920, 1080}, nullptr},
        {"differing frames, none selected: the first clip's", {wide, phone}, {}, {}, {1920, 1080}, "the first clip"},
        {"differing frames, the selected clip's", {wide, phone}, {1}, {}, {1080, 1920}, "the selected clip, “phone"},
        {"a clip still opening is passed over", {opening, square}, {0}, {}, {1440, 1080}, nullptr},
        {"no clip: 16:9", {}, {}, {}, {1920, 1080}, nullptr},
        {"no clip: the size Scaling names", {}, {}, Scaling{1, {1000, 500}, {1000, 500}}, {1000, 500}, nullptr},
        {"letterboxed: every output has the size named",
         {wide, phone},
         {1},
         Scaling{1, {1000, 500}, {1000, 500}},
         {1000, 500},
         nullptr},
        {"fitted: the clip's shape inside the size named",
         {phone},
         {},
         Scaling{0, {1280, 1280}, {1280, 1280}},
         {720, 1280},
         nullptr},
        {"fitted, turned a quarter: the turned picture inside the size named",
         {turned},
         {},
         Scaling{0, {1280, 720}, {1280, 720}},
         {1080, 1920},
         nullptr},
        {"stretched to anamorphic HD: as shown",
         {phone},
         {},
         Scaling{2, {1920, 1080}, {1440, 1080}},
         {1920, 1080},
         nullptr},
    };
    QTemporaryDir folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<XQVanoSourceClipItemPtr> clips, selected;
        for (const Clip& made : c.clips) {
            auto clip = std::make_shared<XQVanoSourceClipItem>();
            // No movie file is created in the folder. The sizes and rotation are set by hand, and
            // the file name is there so that the note can name the clip.
            clip->setClipitem(XQVKClipItem::clipItemWithURL(
                QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(made.name) + ".mov"))));
            clip->setDisplaySize(made.display);
            clip->setEncodedSize(made.encoded);
            clip->setRotation(made.rotation);
            clips << clip;
        }
        // The selection holds the same shared objects as the clip list, not copies with equal
        // values.
        for (const int index : c.selected) selected << clips[index];
        XQVanoBatchSettings settings;
        if (c.scaling) {
            settings.setEnableScalingOptions(true);
            settings.setScalingMode(c.scaling->mode);
            settings.setScaledDisplayFrameSize(c.scaling->display);
            settings.setScaledEncodedFrameSize(c.scaling->encoded);
        }
        const XQVanoOverlayFrame frame = XQVanoOverlayFrame::forClips(clips, selected, settings);
        // Only the shape is compared, so a frame may have another size than the table says. The
        // turned clip fitted into 1280 × 720 works out at 405 × 720, and the table's 1080 × 1920
        // has the same ratio, 0.5625.
        EXPECT_NEAR(frame.size.width() / frame.size.height(), c.frame.width() / c.frame.height(), 1e-3)
            << frame.size.width() << " × " << frame.size.height();
        EXPECT_EQ(frame.note.isEmpty(), c.note == nullptr) << frame.note.toStdString();
        // The expected text contains a curly quotation mark, so it has to be decoded as UTF-8
        // before the search.
        if (c.note) {
            EXPECT_TRUE(frame.note.contains(QString::fromUtf8(c.note))) << frame.note.toStdString();
        }
    }
}

TEST(OverlayDictionaries, StyledStringShowsTokensAsPills) {
    XQVanoTextOverlayItem item;
    item.setTokenString("Word {{sourcename}}");
    const XQAttributedString styled = item.styledString();
    // The text splits into "Word ", with its trailing space kept, and a token run whose key has
    // lost the braces. The size is asserted first because both runs are indexed below.
    ASSERT_EQ(styled.runs().size(), 2);
    EXPECT_EQ(styled.runs()[0].text, "Word ");
    EXPECT_EQ(styled.runs()[0].foregroundColor, QColor(Qt::white));
    EXPECT_EQ(styled.runs()[1].kind, XQTextRun::Kind::token);
    EXPECT_EQ(styled.runs()[1].key, "sourcename");
    // Without a canvas the font is asked for at size 0 (the smallest size there is).
    EXPECT_EQ(item.font().pixelSize(), 1);
}

// ---- the editor

class EditorFixture : public ::testing::Test {
protected:
    // The four items are built but not added, so each test decides how they enter the list and
    // where the undo step ends. The 400 × 225 canvas gives round numbers for mouse positions: 40
    // points across are a tenth of the width.
    void SetUp() override {
        editor_.windowDidLoad();
        editor_.overlayView().setSize(QSizeF(400, 225));
        for (const char* name : {"A", "B", "C", "D"}) {
            auto item = std::make_shared<XQVanoTextOverlayItem>();
            item->setTokenString(name);
            items_.append(item);
        }
    }

    // Reads the list from back to front, since items later in it are stacked higher. The cast is
    // unchecked, so call this only while the list holds nothing but text items.
    QString order() const {
        QString names;
        for (const XQVanoOverlayItemPtr& item : editor_.overlayItems())
            names += static_cast<XQVanoTextOverlayItem&>(*item).tokenString();
        return names;
    }
    void select(const Platform::IndexSet& indexes) { editor_.overlayItemsController().setSelectionIndexes(indexes); }
    // Ends the user event, as the event loop does between two clicks.
    static void endEvent() { QCoreApplication::processEvents(); }

    Editor editor_;
    QList<XQVanoOverlayItemPtr> items_;
};

TEST_F(EditorFixture, StackingOrder) {
    struct Case {
        Platform::IndexSet selected;
        void (Editor::*operation)();
        const char* order;
        const char* name;
    };
    // A scattered selection moves as one block and not item by item. Moving B and D of ABCD
    // backward takes them out, leaving AC, and puts them back together one place before B's old
    // position: BDAC. Moving each by one place would give BADC.
    const Case cases[] = {
        {{1, 3}, &Editor::sendToFront, "ACBD", "Bring to Front"},
        {{1, 3}, &Editor::sendToBack, "BDAC", "Send to Back"},
        {{1}, &Editor::moveForward, "ACBD", "Bring Forward"},
        {{2}, &Editor::moveBackward, "ACBD", "Send Backward"},
        {{1, 2}, &Editor::moveForward, "ADBC", "Bring Forward"},
        {{1, 3}, &Editor::moveBackward, "BDAC", "Send Backward"},
    };
    for (const Case& c : cases) {
        editor_.loadOverlayItemsDescription({});
        editor_.addOverlaysAtIndexes(items_);
        // Closes the undo step for adding the items. Without it, the stacking change could join
        // the same step, and the single undo below would remove the items instead of restoring
        // ABCD.
        endEvent();
        select(c.selected);
        (editor_.*c.operation)();
        endEvent();
        EXPECT_EQ(order(), c.order) << c.name;
        EXPECT_EQ(editor_.undoManager().undoActionName(), c.name);
        EXPECT_EQ(editor_.overlayItemsController().selectedObjects().size(), c.selected.count())
            << "they stay selected";
        editor_.undoManager().undo();
        EXPECT_EQ(order(), "ABCD") << c.name << " undone";
    }
}

TEST_F(EditorFixture, StackingCommandsAreDisabledWhereAPlaceWouldLeaveTheList) {
    using Action = Editor::Action;
    editor_.addOverlaysAtIndexes(items_);
    struct Case {
        Platform::IndexSet selected;
        Action action;
        bool enabled;
    };
    // One selected item at the edge is enough to disable a step: with 1 and 3 selected, 3 is
    // already last, so Bring Forward is off although 1 could still move. Send to Back stays
    // enabled for item 0, even though it would change nothing.
    const Case cases[] = {
        {{}, Action::sendToFront, false},     {{}, Action::sendToBack, false},       {{}, Action::moveForward, false},
        {{}, Action::moveBackward, false},    {{}, Action::addTextBox, true},        {{0}, Action::moveBackward, false},
        {{0}, Action::moveForward, true},     {{3}, Action::moveForward, false},     {{3}, Action::moveBackward, true},
        {{1, 3}, Action::moveForward, false}, {{0, 2}, Action::moveBackward, false}, {{0}, Action::sendToBack, true},
    };
    for (const Case& c : cases) {
        select(c.selected);
        EXPECT_EQ(editor_.validateAction(c.action), c.enabled) << c.selected << " " << int(c.action);
    }
    // Asked anyway, the edges change nothing.
    select({0});
    editor_.moveBackward();
    select({3});
    editor_.moveForward();
    EXPECT_EQ(order(), "ABCD");
    select({});
    // The key counts as handled even when there is nothing to delete.
    EXPECT_TRUE(editor_.keyDown(Qt::Key_Backspace));
    EXPECT_EQ(order(), "ABCD") << "the delete key with nothing selected does nothing";
}

TEST_F(EditorFixture, DeleteUndoRedo) {
    editor_.addOverlaysAtIndexes(items_);
    endEvent();
    select({1, 3});
    // Here the Delete key is used, and Backspace in the test above, as both reach the same
    // command. Removing two items that are not neighbours checks that undo restores each at its
    // own index.
    editor_.keyDown(Qt::Key_Delete);
    endEvent();
    EXPECT_EQ(order(), "AC");
    EXPECT_EQ(editor_.undoManager().undoActionName(), "Delete Overlays");
    editor_.undoManager().undo();
    EXPECT_EQ(order(), "ABCD") << "B and D back at 1 and 3";
    EXPECT_EQ(editor_.undoManager().redoActionName(), "Delete Overlays");
    editor_.undoManager().redo();
    EXPECT_EQ(order(), "AC");
    EXPECT_EQ(editor_.undoManager().undoActionName(), "Delete Overlays");
}

TEST_F(EditorFixture, AddingPlacesNewItemsOnTop) {
    editor_.addOverlaysAtIndexes({items_[0]});
    endEvent();
    editor_.addTextBox();
    endEvent();
    EXPECT_EQ(editor_.undoManager().undoActionName(), "Add Overlay");
    // value(1) gives a null pointer when the list is too short, and the cast passes null on. A
    // missing box therefore fails the assertion below instead of reading past the end.
    auto* box = qobject_cast<XQVanoTextOverlayItem*>(editor_.overlayItems().value(1).get());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->tokenString(), "New Text Box");
    // The default position and size are floats widened to double, so x is 0.4000000059604645 and
    // not 0.4. The expected values take the same route, and the next line pins the exact number
    // that ends up in saved bounds.
    EXPECT_EQ(box->bounds(), QRectF(double(0.4f), double(0.45f), double(0.2f), double(0.1f)));
    EXPECT_EQ(box->bounds().x(), 0.4000000059604645);
    EXPECT_EQ(box->overlayView(), &editor_.overlayView());
    EXPECT_EQ(box->fontName(), "Helvetica");
    editor_.undoManager().undo();
    EXPECT_EQ(order(), "A");
    editor_.undoManager().redo();
    // Compares pointers: redo has to put the same object back, not an equal new one.
    EXPECT_EQ(editor_.overlayItems().value(1).get(), box) << "back at its index";

    // From the canvas's menu: at the clicked point.
    editor_.addTextBox(QPointF(0.1, 0.7));
    EXPECT_EQ(editor_.overlayItems().last()->bounds().topLeft(), QPointF(0.1, 0.7));
    // The key is wrapped in double braces to form a token, and without a clicked point the box
    // goes to the canvas's default origin.
    editor_.addMetadataKey("reel");
    auto* token = qobject_cast<XQVanoTextOverlayItem*>(editor_.overlayItems().last().get());
    ASSERT_TRUE(token);
    EXPECT_EQ(token->tokenString(), "{{reel}}");
    EXPECT_EQ(token->bounds().topLeft(), XQVanoOverlayCanvas::kDefaultOrigin);
}

TEST_F(EditorFixture, PicturesFromTheOpenPanel) {
    QTemporaryDir folder;
    const QString good = folder.filePath("good.png"), bad = folder.filePath("bad.png");
    ASSERT_TRUE(picture(8, 8, Qt::green).save(good));
    QFile text(bad);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A header that promises 20000 × 20000 pixels: past the reader's allocation limit, nothing is allocated.
    const QString huge = folder.filePath("huge.pgm");
    QFile promise(huge);
    ASSERT_TRUE(promise.open(QIODevice::WriteOnly));
    // The header announces 400 million pixels, but only ten bytes follow. The file stays tiny
    // while still testing the size limit.
    promise.write("P5\n20000 20000\n255\n0123456789");
    promise.close();
    // One answer for each call of addImage(), used up in order, with the empty one standing for a
    // cancelled panel. A further call needs a further answer, because takeFirst() must not be
    // called on an empty list.
    QStringList answers{"", bad, huge, good};
    XQVanoOverlayEditorPorts ports;
    // Answers at once, within addImage(), so the checks can follow the calls directly without
    // running the event loop.
    ports.chooseImageFile = [&answers](const std::function<void(const QString&)>& done) { done(answers.takeFirst()); };
    Editor editor(ports);
    editor.windowDidLoad();
    QStringList alerts;
    QObject::connect(editor.alerts().get(), &TLVSharedModels::AlertPresenter::detailsChanged, [&](const auto& shown) {
        if (shown) alerts << shown->message();
    });
    editor.addImage();  // cancelled
    editor.addImage();  // not a picture: said once, nothing added
    editor.addImage();  // too large: the same
    EXPECT_TRUE(editor.overlayItems().isEmpty());
    // Three calls but two alerts: cancelling the panel says nothing.
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].contains("bad.png")) << alerts[0].toStdString();
    EXPECT_TRUE(alerts[1].contains("huge.pgm")) << alerts[1].toStdString();
    editor.addImage(QPointF(0.25, 0.5));
    ASSERT_EQ(editor.overlayItems().size(), 1);
    EXPECT_EQ(editor.overlayItems()[0]->bounds(), QRectF(0.25, 0.5, double(0.2f), double(0.2f)));
}

TEST(OverlayEditorMenu, CategoriesSortedAndHiddenKeysLeftOut) {
    using Row = XQMetadataLookupHelper::Row;
    const auto row = [](const char* key, const char* category, bool hidden) {
        Row r;
        r.key = key;
        r.commonKey = QString(key);
        r.category = QString(category);
        r.displayString = QString(key).toUpper();
        r.keyspace = "common";
        r.hidden = hidden;
        return r;
    };
    // The rows are mixed on purpose. "Internal" has only a hidden key, so the whole category
    // disappears, while Camera loses just "lens". Categories are sorted, but keys keep the order
    // given: REEL stays before ISO.
    const XQMetadataLookupHelper helper({row("scene", "slate", false), row("reel", "Camera", false),
                                         row("secret", "Internal", true), row("lens", "Camera", true),
                                         row("take", "slate", false), row("iso", "Camera", false)});
    const auto menu = Editor::buildMetadataMenu(helper);
    QStringList titles;
    for (const auto& category : menu) {
        QStringList keys;
        for (const auto& entry : category.entries) keys << entry.title + "=" + entry.key;
        titles << category.title + ":" + keys.join(",");
    }
    EXPECT_EQ(titles, (QStringList{"Camera:REEL=reel,ISO=iso", "slate:SCENE=scene,TAKE=take"}));
}

TEST_F(EditorFixture, ThePaneFollowsEachEditAndNoLoad) {
    QTemporaryDir folder;
    Platform::UserDefaults defaults(folder.filePath("prefs.ini"));
    XQVanoBatchSettingsPorts ports;
    ports.defaults = &defaults;
    ports.presets = [] { return QList<XQVanoBatchPresetPtr>(); };
    // The pane gets a port onto the fixture's own editor, so the test can edit in editor_ and
    // watch the result arrive in the pane.
    ports.makeOverlayEditor = [this] { return std::make_unique<OverlayTests::EditorPort>(editor_); };
    XQVanoBatchSettingsController pane(std::move(ports));
    pane.awakeFromNib();
    Platform::UndoManager windowHistory;
    pane.setUndoManager(&windowHistory);
    pane.setEnableOverlayOptions(true);
    endEvent();
    // Clears whatever the setup above recorded, so that the later canUndo() check speaks only of
    // what happens from here on.
    windowHistory.removeAllActions();

    // Unknown types are skipped on the way in; opening without an edit leaves the pane's list as it was.
    const QVariantList given{textDictionary(), QVariantMap{{"overlayType", "shapeOverlay"}},
                             imageDictionary(picture(5, 3, Qt::yellow))};
    pane.setOverlayItems(given);
    // Counting starts after the list has been set, so that first assignment is not included.
    int changes = 0;
    QObject::connect(&pane, &XQVanoBatchSettingsController::valueChanged, [&changes](const QString& key) {
        if (key == "overlayItems") ++changes;
    });
    pane.openOverlayEditor();
    EXPECT_EQ(editor_.overlayItems().size(), 2);
    EXPECT_EQ(editor_.overlayItemsDescription(), (QVariantList{given[0], given[2]})) << "what came in goes out";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(pane.overlayItems(), given);

    editor_.addTextBox();
    endEvent();
    EXPECT_EQ(changes, 1);
    // Three is the editor's two items plus the new box. The first edit replaces the pane's list
    // with the editor's, so the unknown shape is gone from it and the box is at index 2.
    EXPECT_EQ(pane.overlayItems().size(), 3);
    XQVanoOverlayCanvas& canvas = editor_.overlayView();
    // The new box covers x 160 to 240 and y 101.25 to 123.75 on this canvas, so the press at (170,
    // 110) lands on it. The drag takes a distance, not a position: 40 of 400 points moves the box
    // by 0.1.
    canvas.mouseDown(QPointF(170, 110), false, 1);
    canvas.mouseDragged(QPointF(40, 0));
    canvas.mouseUp();
    endEvent();
    // The expected sum repeats the rounding of the move, where the distance passes through float
    // before it is added. The comparison is exact, so the bounds text must carry enough digits to
    // give the same double back.
    EXPECT_EQ(XQVKTranscode::rectForValue(pane.overlayItems()[2].toMap().value("bounds")).value_or(QRectF()).x(),
              double(0.4f) + double(float(40.0 / 400)));
    // Undoes the drag alone, since adding the box ended its own event. The pane must follow an
    // undo just as it follows an edit.
    editor_.undoManager().undo();
    EXPECT_EQ(pane.overlayItems()[2].toMap().value("bounds"),
              "{{0.4000000059604645, 0.44999998807907104}, "
              "{0.20000000298023224, 0.10000000149011612}}");
    EXPECT_FALSE(windowHistory.canUndo()) << "the editor's edits stay out of the main window's history";
    const int before = changes;
    pane.setOverlayItems(given);
    editor_.loadOverlayItemsDescription(given);
    // The one extra change comes from setOverlayItems() on the pane. If loading also reported an
    // edit, the count would rise by two, and merely opening the editor could overwrite the pane's
    // list.
    EXPECT_EQ(changes, before + 1) << "a load calls no handler";
}

}  // namespace
