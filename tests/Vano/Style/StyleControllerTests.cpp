// The style controller: the lookup through style class, class and superclasses, the typed getters, the
// sync of style values into properties, the live reload, and the shipped sheets against every style class
// and key the program reads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <thread>
#include <vector>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "PellixKit/Core/ResourceBundle.h"
#include "Vano/Style/XQStyleController.h"
#include "tests/Vano/Style/StyleTestSupport.h"
#include "tests/support/NumericLocale.h"
#include "tests/support/TestSupport.h"

using StyleTests::writeSheet;

namespace {

// The program's logging level for the length of a scope.
class ScopedPLXLevel {
public:
    // The member initialiser reads the current level before the body sets the new one, so `saved_`
    // holds the outer level. Scopes nest: an inner one puts back the level of the scope around it.
    explicit ScopedPLXLevel(unsigned level) : saved_(PLXLogging::logLevel()) { PLXLogging::setLogLevel(level); }
    // Running in the destructor, the restore also happens when an ASSERT or a skip leaves the test
    // early, so a raised level does not leak into the next test.
    ~ScopedPLXLevel() { PLXLogging::setLogLevel(saved_); }
    // A copy would restore the same saved level a second time, at the end of its own lifetime, and
    // could undo a level set in between.
    ScopedPLXLevel(const ScopedPLXLevel&) = delete;
    ScopedPLXLevel& operator=(const ScopedPLXLevel&) = delete;

private:
    unsigned saved_;
};

// A sheet for the probe classes: style class S over the child class over the base class.
const char* const kProbeSheet = R"({
    "S": {"onlyS": "s", "everywhere": "S"},
    "StyleProbeChild": {"everywhere": "child", "childAndBase": "child"},
    "StyleProbeBase": {"everywhere": "base", "childAndBase": "base", "onlyBase": "base"},
    "QObject": {"onlyRoot": "root"}
})";

}  // namespace

// Runs one sheet through the three ways of asking: by object, by class name with an optional style
// class, and by one table entry alone. Only the lookup by object climbs the superclasses.
TEST(StyleController, LooksUpStyleClassThenClassThenSuperclassesButNeverQObject) {
    QTemporaryDir folder;
    // The folder is declared before the controller, so it is removed after the controller is gone
    // and the sheet exists for every lookup in the test.
    const XQStyleController style(writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), kProbeSheet));
    StyleProbeChild child;
    StyleProbeBase base;
    setStyleClass(&child, QStringLiteral("S"));
    EXPECT_EQ(styleClass(&child), "S");
    EXPECT_EQ(styleClass(&base), "");

    // Each row gives the object, the key and the value expected from the first entry that holds
    // the key. An invalid QVariant stands for a miss. The child has style class S, so "everywhere"
    // yields "S" although the child and base entries hold it too, while "childAndBase" is not in S
    // and yields "child". The "onlyRoot" rows must miss even though the sheet has a QObject entry.
    const struct {
        const QObject* object;
        const char* key;
        QVariant value;
    } cases[] = {
        {&child, "everywhere", QStringLiteral("S")},
        {&child, "onlyS", QStringLiteral("s")},
        {&child, "childAndBase", QStringLiteral("child")},
        {&child, "onlyBase", QStringLiteral("base")},
        {&child, "onlyRoot", QVariant()},
        {&child, "missing", QVariant()},
        {&base, "everywhere", QStringLiteral("base")},
        {&base, "onlyS", QVariant()},
        {&base, "onlyRoot", QVariant()},
        {nullptr, "everywhere", QVariant()},
    };
    // EXPECT keeps the loop going after a failed row, and the streamed key tells which row it was.
    for (const auto& c : cases) {
        EXPECT_EQ(style.valueForSelectorObject(QString::fromLatin1(c.key), c.object), c.value) << c.key;
    }

    // Asked by name: the style class, then that one name.
    const QString key = QStringLiteral("everywhere");
    // The arguments after the key are the class name and then the style class, but the style class
    // is searched first, as the next check shows with "S" winning over "child".
    EXPECT_EQ(style.valueForSelectorObject(key, QStringLiteral("StyleProbeChild")), "child");
    EXPECT_EQ(style.valueForSelectorObject(key, QStringLiteral("StyleProbeChild"), QStringLiteral("S")), "S");
    // A class name without an entry in the sheet does no harm as long as the style class holds the
    // key.
    EXPECT_EQ(style.valueForSelectorObject(key, QStringLiteral("NotInTheSheet"), QStringLiteral("S")), "S");
    // A bare name gives no superclasses to climb, so the "onlyBase" value of StyleProbeBase is not
    // reached from StyleProbeChild, unlike in the object rows above.
    EXPECT_FALSE(style.valueForSelectorObject(QStringLiteral("onlyBase"), QStringLiteral("StyleProbeChild")).isValid());
    // QObject is left out of this lookup even when it is the very name asked for. The single-class
    // lookup below still finds the entry, so the sheet's table does contain it.
    EXPECT_FALSE(style.valueForSelectorObject(QStringLiteral("onlyRoot"), QStringLiteral("QObject")).isValid());
    // One class alone, as the table holds it.
    EXPECT_EQ(style.valueForSelectorClassName(QStringLiteral("onlyRoot"), QStringLiteral("QObject")), "root");
    // An empty class name is a plain miss and gives an invalid value.
    EXPECT_FALSE(style.valueForSelectorClassName(key, QString()).isValid());
}

// A miss is normal for optional keys, so it must stay silent at level 7 and be written at level 9.
// The line must name the class that was asked for, not the superclass where the search ended.
TEST(StyleController, MissIsLoggedOnlyFromLevelNineWithTheOwnClassAndStyleClass) {
    QTemporaryDir folder;
    const XQStyleController style(writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), kProbeSheet));
    StyleProbeChild child;
    setStyleClass(&child, QStringLiteral("S"));
    StyleProbeBase plain;

    // Makes three misses, by object, through a typed getter and by class name, plus one hit, and
    // returns what reached stderr. The capture is opened and fetched within one call because
    // googletest allows only one stderr capture at a time.
    const auto logOfMisses = [&](unsigned level) {
        // The level lasts for this one call, so the run at 7 and the run at 9 do not affect each
        // other.
        const ScopedPLXLevel scopedLevel(level);
        testing::internal::CaptureStderr();
        style.valueForSelectorObject(QStringLiteral("missing"), &child);
        style.colorForSelectorObject(QStringLiteral("absent"), &plain);
        style.floatForSelectorObject(QStringLiteral("gone"), QStringLiteral("XQVanoWindowController"));
        style.valueForSelectorObject(QStringLiteral("everywhere"), &child);  // found: no line
        return QString::fromStdString(testing::internal::GetCapturedStderr());
    };
    EXPECT_EQ(logOfMisses(7), "");
    const QString log = logOfMisses(9);
    // The text after "#" is the style class, here S. The bracketed tag is part of the match, so
    // changing it in the controller's log call breaks all three checks.
    EXPECT_TRUE(log.contains("[XQStyleController:102] couldn't find missing for class StyleProbeChild (#S)"))
        << log.toStdString();
    // An object without a style class leaves the place after "#" empty, and a miss inside a typed
    // getter is logged just like one in the raw lookup.
    EXPECT_TRUE(log.contains("[XQStyleController:102] couldn't find absent for class StyleProbeBase (#)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("[XQStyleController:102] couldn't find gone for class XQVanoWindowController (#)"))
        << log.toStdString();
    EXPECT_FALSE(log.contains("everywhere")) << log.toStdString();
}

// Each getter accepts the kinds it can read and answers anything else like an absent key: an
// invalid colour, 0, no font, or a default shadow.
TEST(StyleController, TypedGettersReadTheirKindAndMissOnAnyOther) {
    QTemporaryDir folder;
    // Dotted keys form groups. A font or shadow getter is given the prefix and adds the suffixes
    // itself, so asking for the font "sized" reads "sized.fontName" and "sized.fontSize".
    const XQStyleController style(writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), R"({"T": {
        "color": "#80FF0000", "bareHex": "228B22", "colorName": "red", "number": 2.5, "numberText": "1.5",
        "leading": "12px", "word": "wide", "flag": true,
        "bold.fontName": "System Bold",
        "sized.fontName": "System", "sized.fontSize": 20,
        "label.fontName": "System Label", "label.fontSize": "9",
        "family.fontName": "DejaVu Sans", "family.fontSize": 15,
        "unknown.fontName": "No Such Family Anywhere", "unknown.fontSize": 12,
        "sizeOnly.fontSize": 12,
        "colorName.fontName": "#FFFFFF",
        "drop.shadowBlurRadius": 3, "drop.shadowOffsetX": 1, "drop.shadowOffsetY": -2, "drop.shadowColor": "#80000000"
    }})"));
    const QString t = QStringLiteral("T");
    // These helpers ask by the class name "T" with no style class, so each result comes from that
    // one entry.
    const auto color = [&](const char* key) { return style.colorForSelectorObject(QString::fromLatin1(key), t); };
    const auto number = [&](const char* key) { return style.floatForSelectorObject(QString::fromLatin1(key), t); };
    const auto font = [&](const char* key) { return style.fontForSelectorObject(QString::fromLatin1(key), t); };

    // Eight hex digits put alpha first: in "#80FF0000" 0x80 is alpha 128 and FF is red 255,
    // whereas the QColor constructor takes alpha last.
    EXPECT_EQ(color("color"), QColor(255, 0, 0, 128));
    EXPECT_EQ(color("bareHex"), QColor(0x22, 0x8B, 0x22));  // a text without "#" is read by the getter
    // "red" is a name Qt itself would accept, but here only hex digits make a colour. Widening the
    // getter to names would break this check.
    for (const char* key : {"colorName", "number", "word", "missing"}) EXPECT_FALSE(color(key).isValid()) << key;

    EXPECT_EQ(number("number"), 2.5f);
    // A JSON true counts as 1.
    EXPECT_EQ(number("flag"), 1.0f);
    // The number at the start of the text is taken and the unit dropped, so "12px" gives 12.
    EXPECT_EQ(number("leading"), 12.0f);
    // 0 is also the answer to a miss, so a caller that must tell 0 from absent has to look at the
    // raw value.
    for (const char* key : {"color", "word", "missing"}) EXPECT_EQ(number(key), 0.0f) << key;
    EXPECT_EQ(number("numberText"), 1.5f);
    // The string getter hands back the stored value as it is: a "#" colour comes out as a QColor
    // and a number as a number, not as their text.
    EXPECT_EQ(style.stringForSelectorObject(QStringLiteral("color"), t).value<QColor>(), QColor(255, 0, 0, 128));
    EXPECT_EQ(style.stringForSelectorObject(QStringLiteral("number"), t), 2.5);

    // Fonts: the application's, at its own size when the sheet gives none.
    const auto bold = font("bold");
    // ASSERT stops the test here because the next lines dereference the result, which is empty
    // when the sheet gives no usable font.
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->bold());
    EXPECT_EQ(bold->family(), QGuiApplication::font().family());
    // The group has no "bold.fontSize", so the application's point size stays.
    EXPECT_EQ(bold->pointSizeF(), QGuiApplication::font().pointSizeF());
    const auto sized = font("sized");
    ASSERT_TRUE(sized);
    EXPECT_FALSE(sized->bold());
    // Sizes in the sheet are pixels, not points, so 20 must appear in pixelSize().
    EXPECT_EQ(sized->pixelSize(), 20);
    const auto label = font("label");
    ASSERT_TRUE(label);
    // "System Label" stands for Qt's smallest readable system font. Its size is written as the
    // text "9" and is read like a number.
    EXPECT_EQ(label->family(), QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont).family());
    EXPECT_EQ(label->pixelSize(), 9);
    // Checked first so that a machine without this font fails with a hint on how to get it,
    // instead of looking like an error in the font getter.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans"))) << "scripts/setup.sh installs it";
    const auto family = font("family");
    ASSERT_TRUE(family);
    EXPECT_EQ(family->family(), "DejaVu Sans");
    EXPECT_EQ(family->pixelSize(), 15);
    // A font needs a family that is installed. "unknown" names one that is not and gets no
    // substitute, "sizeOnly" has no name at all, and "colorName.fontName" is "#FFFFFF", which is
    // read as a colour and so is no name.
    for (const char* key : {"unknown", "sizeOnly", "colorName", "missing"}) EXPECT_FALSE(font(key)) << key;

    // The four "drop." keys fill one shadow: blur 3, offset (1, -2), and black with alpha 0x80,
    // which is 128. The y offset keeps its sign.
    const XQShadow drop = style.shadowForSelectorObject(QStringLiteral("drop"), t);
    EXPECT_EQ(drop, (XQShadow{3, QPointF(1, -2), QColor(0, 0, 0, 128)}));  // y up, as the sheet says
    EXPECT_EQ(style.shadowForSelectorObject(QStringLiteral("missing"), t), XQShadow());

    // A number in a text reads the same under a comma-decimal locale.
    const TestSupport::CommaDecimalLocale comma;
    // GTEST_SKIP returns from the test, so this block has to stay last. Checks placed after it
    // would not run on machines without such a locale.
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be installed or generated";
    // C functions such as strtod follow the numeric locale: with a decimal comma they stop at the
    // point and would read "1.5" as 1.
    EXPECT_EQ(number("numberText"), 1.5f) << comma.name();
    EXPECT_EQ(number("leading"), 12.0f) << comma.name();
}

// Checks each part of the attributes with its default, and then how they turn into Qt's elide
// mode, wrap mode, alignment and character format.
TEST(StyleController, TextAttributesTakeTheirWordsAndDefaults) {
    QTemporaryDir folder;
    const XQStyleController style(writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), R"({"T": {
        "full.fontName": "System", "full.fontSize": 14, "full.textColor": "#E6E6E6",
        "full.backgroundColor": "#2F6FDB", "full.shadowColor": "#000000", "full.shadowOffsetY": -1,
        "full.alignment": "center", "full.linebreak": "truncate_middle",
        "left.alignment": "left", "right.alignment": "right", "center.alignment": "center",
        "justified.alignment": "justified", "natural.alignment": "natural", "odd.alignment": "middle",
        "wrap.linebreak": "wrap", "tail.linebreak": "truncate_tail", "head.linebreak": "truncate_head",
        "middle.linebreak": "truncate_middle", "unknown.linebreak": "clip", "number.linebreak": 3,
        "number.alignment": 2
    }})"));
    const QString t = QStringLiteral("T");
    const auto attributes = [&](const char* key) {
        return style.textAttributesForSelectorObject(QString::fromLatin1(key), t);
    };

    // Nothing in the sheet: a shadow without colour, the natural alignment, truncation at the tail.
    const XQTextAttributes none = attributes("missing");
    // A missing group still returns a usable set of attributes. Each field falls back by itself,
    // so a sheet may give only some of the keys.
    EXPECT_FALSE(none.font);
    EXPECT_FALSE(none.foregroundColor.isValid());
    EXPECT_FALSE(none.backgroundColor.isValid());
    EXPECT_EQ(none.shadow, XQShadow());
    EXPECT_EQ(none.alignment, Qt::AlignLeading);
    EXPECT_EQ(none.lineBreakMode, XQLineBreakMode::truncatingTail);
    EXPECT_EQ(none.elideMode(), Qt::ElideRight);
    // Truncation goes with no wrapping, since the text has to stay on one line to be cut at its
    // end.
    EXPECT_EQ(none.textOption().wrapMode(), QTextOption::NoWrap);

    const XQTextAttributes full = attributes("full");
    ASSERT_TRUE(full.font);
    EXPECT_EQ(full.font->pixelSize(), 14);
    EXPECT_EQ(full.foregroundColor, QColor(0xE6, 0xE6, 0xE6));
    EXPECT_EQ(full.backgroundColor, QColor(0x2F, 0x6F, 0xDB));
    // The sheet gives only colour and y for this shadow, so blur and x are 0. Missing parts do not
    // discard the shadow.
    EXPECT_EQ(full.shadow, (XQShadow{0, QPointF(0, -1), QColor(0, 0, 0)}));
    const QTextCharFormat format = full.charFormat();
    EXPECT_EQ(format.foreground().color(), full.foregroundColor);
    EXPECT_EQ(format.background().color(), full.backgroundColor);
    EXPECT_EQ(format.font().pixelSize(), 14);
    EXPECT_EQ(full.textOption().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(full.elideMode(), Qt::ElideMiddle);
    // Without a colour the format must leave the brush unset. A brush made from an invalid colour
    // would count as a set property and override the colour the text would otherwise get.
    EXPECT_FALSE(none.charFormat().hasProperty(QTextFormat::ForegroundBrush));

    // "left" and "right" carry AlignAbsolute, which keeps them on their side in right-to-left
    // text, while AlignLeading follows the text direction. An unknown word ("odd") and a number
    // both end at natural.
    const std::pair<const char*, Qt::Alignment> alignments[] = {
        {"left", Qt::AlignLeft | Qt::AlignAbsolute},
        {"right", Qt::AlignRight | Qt::AlignAbsolute},
        {"center", Qt::AlignHCenter},
        {"justified", Qt::AlignJustify},
        {"natural", Qt::AlignLeading},
        {"odd", Qt::AlignLeading},
        {"number", Qt::AlignLeading},
    };
    for (const auto& [key, alignment] : alignments) EXPECT_EQ(attributes(key).alignment, alignment) << key;

    // Two fallbacks differ here. A word the reader does not know, such as "clip", gives word
    // wrapping, while a value that is no word, or no value, gives truncation at the tail.
    const struct {
        const char* key;
        XQLineBreakMode mode;
        Qt::TextElideMode elide;
        QTextOption::WrapMode wrap;
    } breaks[] = {
        {"wrap", XQLineBreakMode::wordWrapping, Qt::ElideNone, QTextOption::WordWrap},
        {"tail", XQLineBreakMode::truncatingTail, Qt::ElideRight, QTextOption::NoWrap},
        {"head", XQLineBreakMode::truncatingHead, Qt::ElideLeft, QTextOption::NoWrap},
        {"middle", XQLineBreakMode::truncatingMiddle, Qt::ElideMiddle, QTextOption::NoWrap},
        {"unknown", XQLineBreakMode::wordWrapping, Qt::ElideNone, QTextOption::WordWrap},  // the paragraph's default
        {"number", XQLineBreakMode::truncatingTail, Qt::ElideRight, QTextOption::NoWrap},  // no word: a miss
        {"missing", XQLineBreakMode::truncatingTail, Qt::ElideRight, QTextOption::NoWrap},
    };
    for (const auto& b : breaks) {
        const XQTextAttributes read = attributes(b.key);
        EXPECT_EQ(read.lineBreakMode, b.mode) << b.key;
        EXPECT_EQ(read.elideMode(), b.elide) << b.key;
        EXPECT_EQ(read.textOption().wrapMode(), b.wrap) << b.key;
    }
}

// Covers the three sync functions: the plain one, the colour one and the text attributes one.
// Their result tells whether the property was written, not whether the sheet held a value.
TEST(StyleController, SyncSetsDeclaredPropertiesOfTheValuesKindOnly) {
    QTemporaryDir folder;
    const XQStyleController style(writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), R"({
        "StyleProbeBase": {"backgroundColor": "#228B22", "borderWidth": 2.5, "cornerRadius": 4, "title": "Hello",
                           "anything": "#227", "text.textColor": "#E6E6E6", "noSuchProperty": 1,
                           "readOnlyColor": "#FFFFFF"},
        "wrongKinds": {"backgroundColor": "red", "borderColor": 3, "borderWidth": "#227", "title": 2}
    })"));
    const QColor preset(1, 2, 3);
    // The values stand under StyleProbeBase and the probe is a StyleProbeChild, so each successful
    // sync below also goes through the superclass lookup.
    StyleProbeChild probe;

    EXPECT_TRUE(syncKeyWithStyleController(&probe, QStringLiteral("backgroundColor"), style));
    EXPECT_EQ(probe.backgroundColor, QColor(0x22, 0x8B, 0x22));
    EXPECT_TRUE(syncKeyWithStyleController(&probe, QStringLiteral("borderWidth"), style));
    EXPECT_EQ(probe.borderWidth, 2.5);
    EXPECT_TRUE(syncKeyWithStyleController(&probe, QStringLiteral("cornerRadius"), style));
    EXPECT_EQ(probe.cornerRadius, 4);
    EXPECT_TRUE(syncKeyWithStyleController(&probe, QStringLiteral("title"), style));
    EXPECT_EQ(probe.title, "Hello");
    EXPECT_TRUE(syncKeyAsColorWithStyleController(&probe, QStringLiteral("anything"), style));
    // In the short form each digit is doubled, so "#227" is 0x22, 0x22, 0x77.
    EXPECT_EQ(probe.anything.value<QColor>(), QColor(0x22, 0x22, 0x77));
    EXPECT_TRUE(syncKeyAsTextAttributesWithStyleController(&probe, QStringLiteral("text"), style));
    EXPECT_EQ(probe.text.foregroundColor, QColor(0xE6, 0xE6, 0xE6));
    // The sheet gives only "text.textColor"; the other fields are written with their defaults.
    EXPECT_EQ(probe.text.lineBreakMode, XQLineBreakMode::truncatingTail);

    // A miss: the plain sync leaves the property, the colour sync clears it.
    probe.borderColor = preset;
    // The sheet has no "borderColor" for this class, so the plain sync reports false and the
    // preset survives.
    EXPECT_FALSE(syncKeyWithStyleController(&probe, QStringLiteral("borderColor"), style));
    EXPECT_EQ(probe.borderColor, preset);
    // On the same miss the colour sync writes an invalid colour and returns true, because the
    // property was set. Callers use it where an absent colour has to remove the old one.
    EXPECT_TRUE(syncKeyAsColorWithStyleController(&probe, QStringLiteral("borderColor"), style));
    EXPECT_FALSE(probe.borderColor.isValid());

    // A value of another kind than the property's is a miss, never converted: "red" is no colour here.
    setStyleClass(&probe, QStringLiteral("wrongKinds"));
    probe.backgroundColor = preset;
    probe.borderWidth = 7;
    probe.title = QStringLiteral("kept");
    // Each value is found in the style class but has the wrong kind: a plain text, a number, a
    // colour and a number. The search ends there: the fitting "#228B22" under StyleProbeBase is
    // not tried next, as the preset background colour shows.
    for (const char* key : {"backgroundColor", "borderColor", "borderWidth", "title"})
        EXPECT_FALSE(syncKeyWithStyleController(&probe, QString::fromLatin1(key), style)) << key;
    EXPECT_EQ(probe.backgroundColor, preset);
    EXPECT_EQ(probe.borderWidth, 7);
    EXPECT_EQ(probe.title, "kept");
    // The colour sync treats the text "red" like a miss and clears the property.
    EXPECT_TRUE(syncKeyAsColorWithStyleController(&probe, QStringLiteral("backgroundColor"), style));
    EXPECT_FALSE(probe.backgroundColor.isValid());

    // A key that names no declared, writable property: a warning, false, and no dynamic property.
    const ScopedPLXLevel warnings(5);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(syncKeyWithStyleController(&probe, QStringLiteral("noSuchProperty"), style));
    EXPECT_FALSE(syncKeyAsColorWithStyleController(&probe, QStringLiteral("noSuchProperty"), style));
    EXPECT_FALSE(syncKeyAsTextAttributesWithStyleController(&probe, QStringLiteral("noSuchProperty"), style));
    // The sheet does hold a colour for this key, but the property cannot be written, so the result
    // is false, with the same warning as for an undeclared name.
    EXPECT_FALSE(syncKeyAsColorWithStyleController(&probe, QStringLiteral("readOnlyColor"), style));
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("StyleProbeChild has no writable property noSuchProperty")) << log.toStdString();
    EXPECT_TRUE(log.contains("StyleProbeChild has no writable property readOnlyColor")) << log.toStdString();
    // QObject::setProperty creates a dynamic property for an undeclared name, so the sync has to
    // check the declaration first. The one name left here comes from setStyleClass.
    EXPECT_EQ(probe.dynamicPropertyNames(), QList<QByteArray>{"styleClass"});
    // A null object is answered with false.
    EXPECT_FALSE(syncKeyWithStyleController(nullptr, QStringLiteral("title"), style));
}

// Eight threads share one controller that has not been asked before, so the first lookups, and the
// loading they need, may run at the same time.
TEST(StyleController, FirstLookupsFromManyThreadsLoadTheSheetOnce) {
    QTemporaryDir folder;
    // Both sheets fill the same class "A". The base gives x = 1 and the overlay y = 2, so a
    // complete table gives 1 + 2 = 3, and a lookup that ran before either sheet was in would give
    // less.
    const XQStyleController style(
        writeSheet(QDir(folder.path()), QStringLiteral("uilayout.json"), R"({"A": {"x": 1}})"),
        writeSheet(QDir(folder.path()), QStringLiteral("uilayout_yosemite.json"), R"({"A": {"y": 2}})"));
    // Sized in advance so that each thread writes its own element and the vector never
    // reallocates. That is why the sums need no lock.
    std::vector<float> sums(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sums.size(); ++i) {
        // The index is captured by value because the loop changes it while threads start. The rest
        // is captured by reference, which holds because all threads are joined before those locals
        // end.
        threads.emplace_back([&, i] {
            sums[i] = style.floatForSelectorObject(QStringLiteral("x"), QStringLiteral("A")) +
                      style.floatForSelectorObject(QStringLiteral("y"), QStringLiteral("A"));
        });
    }
    // The joins must come before the sums are read; they make the threads' writes visible here.
    for (auto& thread : threads) thread.join();
    for (const float sum : sums) EXPECT_EQ(sum, 3.0f);
}

// Saves the base sheet in the two ways editors do and waits for each new value, then stops the
// watch and makes sure a further save is ignored.
TEST(StyleController, LiveReloadReadsTheBaseSheetAgainAndRedisplaysTheViews) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    XQStyleController style(writeSheet(dir, QStringLiteral("uilayout.json"), R"({"A": {"x": 1}})"),
                            writeSheet(dir, QStringLiteral("uilayout_yosemite.json"), R"({"A": {"y": 2}})"));
    const QString a = QStringLiteral("A");
    // Shows that the overlay was in the table before the first reload, which gives the 0 at the
    // end its meaning.
    EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("y"), a), 2.0f);
    StyleProbeRedisplayedView view;
    StyleProbeBase notAView;
    // The list takes any QObject, so a reload has to pass over entries that are not views.
    style.registeredViews() << &view << &notAView;
    {
        // This view is destroyed while registered, so the reloads below run with an entry whose
        // object is gone.
        auto gone = std::make_unique<StyleProbeRedisplayedView>();
        style.registeredViews() << gone.get();
    }

    // Pumps events until x has the expected value or ten seconds have passed. Sleeping alone would
    // not do, as the change notice needs the event loop. The last lookup decides the result, so a
    // value arriving right at the deadline still counts.
    const auto reloadsTo = [&](float expected) {
        QDeadlineTimer deadline(10000);
        while (style.floatForSelectorObject(QStringLiteral("x"), a) != expected && !deadline.hasExpired())
            TestSupport::waitForEvents(50);
        return style.floatForSelectorObject(QStringLiteral("x"), a) == expected;
    };

    // The reload line checked at the end has to be written at this level.
    const ScopedPLXLevel level(7);
    testing::internal::CaptureStderr();
    style.startWatchingJSON(QUrl::fromLocalFile(dir.filePath(QStringLiteral("uilayout.json"))));
    // Written in place, then replaced by a rename, as editors save.
    ASSERT_TRUE(writeSheet(dir, QStringLiteral("uilayout.json"), R"({"A": {"x": 5}})").isValid());
    const bool tookWrite = reloadsTo(5);
    writeSheet(dir, QStringLiteral("next.json"), R"({"A": {"x": 6}})");
    // QFile::rename does not overwrite an existing file, so the old one goes first. The watched
    // path is missing for a moment, and the watch has to survive that.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("uilayout.json"))));
    ASSERT_TRUE(
        QFile::rename(dir.filePath(QStringLiteral("next.json")), dir.filePath(QStringLiteral("uilayout.json"))));
    const bool tookRename = reloadsTo(6);
    // Writes to the file that took the old one's place. A watch tied to the removed file would
    // still show 6.
    writeSheet(dir, QStringLiteral("uilayout.json"), R"({"A": {"x": 7}})");
    const bool tookWriteAfterRename = reloadsTo(7);
    style.stopWatchingJSON();
    writeSheet(dir, QStringLiteral("uilayout.json"), R"({"A": {"x": 8}})");
    // Gives a late change notice time to arrive, and the next line delivers it. Without the wait,
    // the check for 7 could pass before an unwanted reload had its chance.
    QThread::msleep(300);
    QCoreApplication::processEvents();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());

    EXPECT_TRUE(tookWrite);
    EXPECT_TRUE(tookRename);
    EXPECT_TRUE(tookWriteAfterRename);
    EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("x"), a), 7.0f);  // no longer watched
    // A reload replaces the whole table instead of merging into it, so y, which only the overlay
    // had, is gone and reads as 0.
    EXPECT_EQ(style.floatForSelectorObject(QStringLiteral("y"), a), 0.0f);  // the overlay is not read again
    // One redisplay for each of the three reloads. One save may raise more than one notice, so the
    // count is a lower bound.
    EXPECT_GE(view.updates, 3);
    EXPECT_TRUE(log.contains("[XQStyleController:302] reloading stylesheet")) << log.toStdString();
}

// The style classes and keys the program reads, with the getter each is read by. Raw keys hold colours,
// except the widths and radii, which hold numbers.
TEST(StyleController, ShippedSheetsHoldEveryStyledKeyInItsKind) {
    // Selects the check for a key: the stored type for colours and numbers, the assembled
    // attributes for text.
    enum class Kind { color, number, textAttributes };
    // Each row means every asker with every key. A new styled class or key in the program needs a
    // row here, and a new class in the sheets fails the comparison at the end until it has one.
    const struct {
        QStringList askers;
        QStringList keys;
        Kind kind;
    } table[] = {
        {{"XQStyledTextView"}, {"text", "text_selected"}, Kind::textAttributes},
        {{"XQStyledTextView"}, {"backgroundColor", "insertionPointColor"}, Kind::color},
        {{"XQStyledTextFieldCell"}, {"backgroundColor", "borderColor"}, Kind::color},
        {{"XQStyledTextFieldCell"}, {"text", "text_disabled"}, Kind::textAttributes},
        {{"XQStyledMenuItem"}, {"text", "text_disabled"}, Kind::textAttributes},
        {{"XQStyledMenuItem"}, {"backgroundColor"}, Kind::color},
        {{"XQVanoDarkOutlineView"}, {"selectionColor"}, Kind::color},
        {{"XQVanoSheet"}, {"backgroundColor"}, Kind::color},
        {{"metadata_header_key", "metadata_header_value"}, {"text"}, Kind::textAttributes},
        {{"XQErrorUtils"}, {"fatalColor", "warningColor", "messageColor"}, Kind::color},
        {{"XQVanoCollectionView"}, {"backgroundColor"}, Kind::color},
        {{"XQFileNamingRuleTokenEditor"}, {"text"}, Kind::textAttributes},
        {{"XQFileNamingRuleTokenEditor"}, {"backgroundColor", "insertionPointColor"}, Kind::color},
        {{"XQVanoThumbnailViewController", "XQVanoLibraryItemViewController", "XQVanoClipListItemViewController"},
         {"selectionColor", "borderColor"},
         Kind::color},
        {{"XQVanoThumbnailViewController", "XQVanoLibraryItemViewController", "XQVanoClipListItemViewController"},
         {"selectionBorderWidth", "borderWidth"},
         Kind::number},
        {{"XQVanoEditableTextField"}, {"text"}, Kind::textAttributes},
        {{"XQTokenTextAttachmentCell"}, {"text"}, Kind::textAttributes},
        {{"XQVanoMoreInfoPointedBox"}, {"borderColor", "backgroundColor"}, Kind::color},
        {{"XQVanoTileView", "ThumbnailView"}, {"backgroundColor", "borderColor"}, Kind::color},
        {{"XQVanoTileView", "ThumbnailView"}, {"borderWidth", "cornerRadius"}, Kind::number},
        {{"XQVanoWindowController"}, {"text"}, Kind::textAttributes},
        {{"XQVanoBatchSettingsController"}, {"text"}, Kind::textAttributes},
        {{"XQVanoMetadataListRowView"}, {"selectedColor"}, Kind::color},
        {{"XQVanoPresetManagerWindowController"}, {"backgroundColor"}, Kind::color},
        {{"XQVanoProgressItemViewController"}, {"text"}, Kind::textAttributes},
    };

    const auto bundle = PellixKit::Bundle::locate(PellixKit::Bundle::candidateFolders());
    ASSERT_TRUE(bundle);
    const QUrl base = bundle->urlForResource(QStringLiteral("uilayout"), QStringLiteral("json"));
    const QUrl overlay = bundle->urlForResource(QStringLiteral("uilayout_yosemite"), QStringLiteral("json"));
    ASSERT_FALSE(base.isEmpty());
    ASSERT_FALSE(overlay.isEmpty());
    // Built without the overlay, so a key found only in the overlay fails in the second pass.
    const XQStyleController baseAlone(base);
    const struct {
        const char* sheets;
        const XQStyleController& style;
    } sheets[] = {{"the shipped sheets", XQStyleController::defaultController()}, {"the base alone", baseAlone}};

    QStringList classesRead;
    for (const auto& [sheetsName, style] : sheets) {
        for (const auto& row : table) {
            for (const QString& asker : row.askers) {
                // Names repeat, through several rows for one class and through the two passes; the
                // duplicates are removed before the comparison.
                classesRead << asker;
                for (const QString& key : row.keys) {
                    const std::string where =
                        std::string(sheetsName) + ": " + asker.toStdString() + " " + key.toStdString();
                    // Style classes and class names alike: asked as a style class, then as a class.
                    const QVariant value = style.valueForSelectorObject(key, QStringLiteral("NoClass"), asker);
                    // The first lookup finds the asker as a style class and this one as a class
                    // name. Both must agree, since the table does not say which of the two a name
                    // is.
                    EXPECT_EQ(value, style.valueForSelectorObject(key, asker)) << where;
                    switch (row.kind) {
                        case Kind::color:
                            // Tests the stored value, not the getter's result. A colour written
                            // without "#" would pass through the getter but is kept as text and
                            // fails here.
                            EXPECT_EQ(value.metaType().id(), QMetaType::QColor) << where;
                            break;
                        case Kind::number:
                            // A number written as text fails here too, although the float getter
                            // could read it.
                            EXPECT_EQ(value.metaType().id(), QMetaType::Double) << where;
                            EXPECT_GE(style.floatForSelectorObject(key, asker), 0.0f) << where;
                            break;
                        case Kind::textAttributes: {
                            const XQTextAttributes attributes = style.textAttributesForSelectorObject(key, asker);
                            // Needs a font name that resolves on the machine running the test, not
                            // just a key in the sheet.
                            EXPECT_TRUE(attributes.font) << where;
                            EXPECT_TRUE(attributes.foregroundColor.isValid()) << where;
                            // The font check alone would pass without a size, because the font
                            // getter then uses its own default. This asks the sheet for a size
                            // above 0.
                            EXPECT_GT(style.floatForSelectorObject(key + QStringLiteral(".fontSize"), asker), 0.0f)
                                << where;
                            break;
                        }
                    }
                }
            }
        }
    }
    // The sheets style nothing else.
    classesRead.removeDuplicates();
    // Joins the class names of both controllers. With duplicates removed and both lists sorted,
    // the comparison works as one between sets: it fails for a shipped class no row reads and for
    // a row whose class is not shipped.
    QStringList classesShipped = baseAlone.lookTable().keys();
    classesShipped.append(XQStyleController::defaultController().lookTable().keys());
    classesShipped.removeDuplicates();
    classesShipped.sort();
    classesRead.sort();
    EXPECT_EQ(classesShipped, classesRead);

    // The error colours come out as before.
    const XQStyleController& sheet = XQStyleController::defaultController();
    const QString errors = QStringLiteral("XQErrorUtils");
    // Pins the exact shipped values, so changing an error colour in the sheet means changing it
    // here as well.
    EXPECT_EQ(sheet.colorForSelectorObject(QStringLiteral("fatalColor"), errors), QColor(0xE5, 0x48, 0x4D));
    EXPECT_EQ(sheet.colorForSelectorObject(QStringLiteral("warningColor"), errors), QColor(0xF2, 0xA3, 0x3A));
    EXPECT_EQ(sheet.colorForSelectorObject(QStringLiteral("messageColor"), errors), QColor(0x8E, 0x8E, 0x93));
}
