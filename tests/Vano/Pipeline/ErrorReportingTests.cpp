// Error reporting: pre-flight problems and their placeholders, grouping by heading, and the colours of the
// error domains from the style sheet.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Pipeline/XQVanoOutputFileError.h"
#include "Vano/Style/XQStyleController.h"
#include "tests/Vano/Pipeline/PipelineTestHelpers.h"

namespace {

// The heading passed here is what the error reports as its domain, so problems given the same
// heading fall into one group. The destination is left as an empty URL.
XQVanoOutputFileError problem(const QString& heading, bool fatal, const XQVanoSourceClipItemPtr& clip = nullptr) {
    return XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(QStringLiteral("Source: %source"),
                                                                                 heading, fatal, clip, QUrl());
}

}  // namespace

// The template repeats %source so that replacing just its first occurrence would fail. The
// destination goes in as a file URL but must appear in the text as a plain local path.
TEST(OutputFileError, DescriptionFillsSourceAndDestination) {
    const auto clip = PipelineTests::sourceClip(QStringLiteral("/media/card/A001.mov"));
    const auto error = XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
        QStringLiteral("From %source to %destination (%source)"), QStringLiteral("⚠️Heading."), false, clip,
        QUrl::fromLocalFile(QStringLiteral("/out/A001.mov")));
    EXPECT_EQ(error.sourceFile(), "/media/card/A001.mov");
    EXPECT_EQ(error.errorDescription(), "From /media/card/A001.mov to /out/A001.mov (/media/card/A001.mov)");
    EXPECT_EQ(error.clipItem(), clip);

    // Without a clip or a destination the placeholders stay.
    const auto bare = XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
        QStringLiteral("Destination: %destination, Source: %source"), QStringLiteral("❗️Heading."), true, nullptr,
        QUrl());
    // The check is for a null string, not merely an empty one: an empty but non-null QString would
    // fail here.
    EXPECT_TRUE(bare.sourceFile().isNull());
    EXPECT_EQ(bare.errorDescription(), "Destination: %destination, Source: %source");
    EXPECT_TRUE(bare.isFatal());
}

TEST(ErrorDomainGroup, GroupsKeepTheOrderHeadingsFirstAppear) {
    const QString a = QStringLiteral("⚠️Destination file will be overwritten.");
    const QString b = QStringLiteral("❗️Source file will be overwritten.");
    const auto first = PipelineTests::sourceClip(QStringLiteral("/m/1.mov"));
    const auto third = PipelineTests::sourceClip(QStringLiteral("/m/3.mov"));

    // The same flag is handed to each call below without being reset. It goes true, false, true,
    // false, so groupsForErrors must write its answer both ways, even for an empty list, rather
    // than just raise it.
    bool haveFatal = true;
    // The headings come as a, b, a. The third problem must join the first group instead of opening
    // a new one, giving two groups of two problems and one.
    const auto groups = XQVanoErrorDomainGroup::groupsForErrors(
        {problem(a, false, first), problem(b, true), problem(a, false, third)}, &haveFatal);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].errorDomain(), a);
    EXPECT_FALSE(groups[0].isFatal());
    // An assertion rather than an expectation, because the next lines index into the list and
    // would read past its end if it were shorter.
    ASSERT_EQ(groups[0].errors().size(), 2u);
    // Both problems under this heading have the same text, so the clip is what tells them apart
    // and shows that their order was kept.
    EXPECT_EQ(groups[0].errors()[0].clipItem(), first);
    EXPECT_EQ(groups[0].errors()[1].clipItem(), third);
    EXPECT_EQ(groups[1].errorDomain(), b);
    EXPECT_TRUE(groups[1].isFatal());
    EXPECT_TRUE(haveFatal);

    XQVanoErrorDomainGroup::groupsForErrors({problem(a, false), problem(a, false)}, &haveFatal);
    EXPECT_FALSE(haveFatal);
    // One fatal problem under a heading whose first problem is a warning still stops the batch; the group
    // keeps the flag of its first problem.
    const auto mixed = XQVanoErrorDomainGroup::groupsForErrors({problem(a, false), problem(a, true)}, &haveFatal);
    EXPECT_TRUE(haveFatal);
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_FALSE(mixed[0].isFatal());
    EXPECT_TRUE(XQVanoErrorDomainGroup::groupsForErrors({}, &haveFatal).empty());
    EXPECT_FALSE(haveFatal);
}

TEST(ErrorDomainGroup, GroupsAreEqualByHeading) {
    XQVanoErrorDomainGroup one, two, none, alsoNone;
    one.setErrorDomain(QStringLiteral("⚠️A"));
    two.setErrorDomain(QStringLiteral("⚠️A"));
    // The flag now differs between the two groups, yet they must still be equal and hash alike:
    // equality rests on the heading.
    two.setIsFatal(true);
    EXPECT_TRUE(one == two);
    EXPECT_EQ(one.hash(), two.hash());
    // Changing just the letter's case makes the groups differ, so headings are compared
    // case-sensitively.
    two.setErrorDomain(QStringLiteral("⚠️a"));
    EXPECT_FALSE(one == two);
    EXPECT_FALSE(none == alsoNone);  // groups without a heading are never equal
}

TEST(ErrorUtils, DomainsTakeTheStyleSheetsColours) {
    // The expected colours are read from the style sheet instead of being written here, so
    // changing a colour there does not break this test.
    const XQStyleController& style = XQStyleController::defaultController();
    const QString owner = QStringLiteral("XQErrorUtils");
    const QColor fatal = style.colorForSelectorObject(QStringLiteral("fatalColor"), owner);
    const QColor warning = style.colorForSelectorObject(QStringLiteral("warningColor"), owner);
    const QColor message = style.colorForSelectorObject(QStringLiteral("messageColor"), owner);
    // Without this check a missing colour would go unnoticed: it would be an invalid QColor, equal
    // to the invalid one returned for an unknown domain.
    ASSERT_TRUE(fatal.isValid() && warning.isValid() && message.isValid());
    EXPECT_NE(fatal, warning);

    // Batch and clip domains of one severity share a colour. QColor() stands for no colour,
    // expected for the silent domain, an empty one, a foreign one and a known name in the wrong
    // case.
    const struct {
        QString domain;
        QColor color;
    } cases[] = {
        {kXQVanoBatchFatal, fatal},
        {kXQVanoClipFatal, fatal},
        {kXQVanoBatchWarning, warning},
        {kXQVanoClipWarning, warning},
        {kXQVanoBatchMessage, message},
        {kXQVanoClipMessage, message},
        {kXQVanoUserSilentErrorDomain, QColor()},
        {QStringLiteral(""), QColor()},
        {QStringLiteral("xqvanoclipfatal"), QColor()},
        {QStringLiteral("NSCocoaErrorDomain"), QColor()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XQErrorUtils::displayColorForDomain(c.domain), c.color) << c.domain.toStdString();
        // The code and text are arbitrary; an error's colour must follow from its domain alone.
        EXPECT_EQ(XQErrorUtils::displayColorForError(Platform::makeError(c.domain, 1, "x")), c.color);
    }
    EXPECT_FALSE(XQErrorUtils::displayColorForError(nullptr).isValid());
}

TEST(ErrorUtils, DisplayStringColoursOnlyThePipelinesDomains) {
    const auto clipError = Platform::makeError(kXQVanoClipFatal, -13, QStringLiteral("Could not open movie file"));
    const auto shown = XQErrorUtils::displayStringForError(clipError);
    ASSERT_TRUE(shown);
    // A single run means the colour covers the whole text; it also makes the index below valid.
    ASSERT_EQ(shown->runs().size(), 1);
    EXPECT_EQ(shown->string(), "Could not open movie file");
    EXPECT_EQ(shown->runs()[0].foregroundColor, XQErrorUtils::displayColorForDomain(kXQVanoClipFatal));

    const auto platformError = Platform::makeError(QStringLiteral("NSPOSIXErrorDomain"), 2, QStringLiteral("No file"));
    const auto plain = XQErrorUtils::displayStringForError(platformError);
    ASSERT_TRUE(plain);
    // Comparing with the runs of a string built from the bare text shows that no attribute was
    // added.
    EXPECT_EQ(plain->runs(), (XQAttributedString(QStringLiteral("No file")).runs()));
    EXPECT_FALSE(plain->runs()[0].foregroundColor.isValid());
    EXPECT_FALSE(XQErrorUtils::displayStringForError(nullptr));
}

TEST(StyleController, ReadsColoursByStyleClassAndKey) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("uilayout.json"));
    QFile sheet(path);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // Each key is one case: hex with and without the hash sign, the special "#clear", then values
    // that are not colours. "Other" holds a number where an object of keys is expected.
    sheet.write(R"({"Owner": {"hash": "#FF0000", "bare": "00ff00", "clear": "#clear", "bad": "#xyz",
                              "number": 2, "word": "plain", "label.fontName": "System"}, "Other": 7})");
    // QFile buffers its writes, so the sheet must be closed before the controller reads it from
    // disk.
    sheet.close();

    const XQStyleController style(QUrl::fromLocalFile(path));
    const QString owner = QStringLiteral("Owner");
    EXPECT_EQ(style.colorForSelectorObject(QStringLiteral("hash"), owner), QColor(255, 0, 0));
    EXPECT_EQ(style.colorForSelectorObject(QStringLiteral("bare"), owner), QColor(0, 255, 0));
    // An invalid QColor has an alpha of 255, so zero here also proves that "#clear" was
    // recognised.
    EXPECT_EQ(style.colorForSelectorObject(QStringLiteral("clear"), owner).alpha(), 0);
    for (const char* key : {"bad", "number", "word", "missing"})
        EXPECT_FALSE(style.colorForSelectorObject(QString::fromLatin1(key), owner).isValid()) << key;
    EXPECT_FALSE(style.colorForSelectorObject(QStringLiteral("hash"), QStringLiteral("Other")).isValid());
    // Fonts come only from a graphical application's font database; a command-line program asks for none.
    EXPECT_FALSE(style.fontForSelectorObject(QStringLiteral("label"), owner));
    // The key that gave no colour above is still readable as a raw value.
    EXPECT_EQ(style.valueForSelectorClassName(QStringLiteral("number"), owner).toInt(), 2);

    // A missing or malformed sheet is empty.
    EXPECT_FALSE(XQStyleController(QUrl::fromLocalFile(folder.filePath(QStringLiteral("none.json"))))
                     .valueForSelectorClassName(QStringLiteral("hash"), owner)
                     .isValid());
}
