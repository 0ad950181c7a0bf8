// The problems sheet's rules: problems grouped under their headings in first-seen order, whether any is fatal, the
// outline's shape (groups expand, problems never do), a new list replacing the old, the width rows wrap in, and
// the two return codes.
#include <gtest/gtest.h>

#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"
#include "Vano/Settings/Core/XQVanoConflictWindowController.h"

namespace {

XQVanoOutputFileError problem(const QString& heading, const QString& description) {
    return XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
        description, heading, heading.startsWith(QStringLiteral("❗️")), nullptr, QUrl());
}

}  // namespace

TEST(ProblemsSheetCore, GroupsOutlineFatalFlagAndEnds) {
    const QString a = "⚠️Destination file will be overwritten.",
                  b = "⚠️Insufficient metadata to satisfy naming scheme.";
    const QString fatal = "❗️Cannot find destination folder.";
    XQVanoConflictWindowController sheet;
    int fatalChanges = 0;
    QObject::connect(&sheet, &XQVanoConflictWindowController::haveFatalErrorsChanged, [&] { ++fatalChanges; });
    sheet.setClipErrors({problem(a, "one"), problem(b, "two"), problem(a, "three")});
    ASSERT_EQ(sheet.globalErrors().size(), 2u);
    EXPECT_EQ(sheet.rowCount(), 2);
    const QModelIndex groupA = sheet.index(0, 0), groupB = sheet.index(1, 0);
    EXPECT_EQ(sheet.data(groupA).toString(), a);
    EXPECT_EQ(sheet.data(groupB).toString(), b);
    ASSERT_EQ(sheet.rowCount(groupA), 2);
    EXPECT_EQ(sheet.data(sheet.index(0, 0, groupA)).toString(), "one");
    EXPECT_EQ(sheet.data(sheet.index(1, 0, groupA)).toString(), "three");
    EXPECT_EQ(sheet.parent(sheet.index(1, 0, groupA)), groupA);
    EXPECT_FALSE(sheet.haveFatalErrors()) << "warnings only";
    EXPECT_EQ(fatalChanges, 0);

    // A problem is a leaf: no children, no child index.
    const QModelIndex leaf = sheet.index(0, 0, groupB);
    EXPECT_TRUE(sheet.hasChildren(groupB));
    EXPECT_FALSE(sheet.hasChildren(leaf));
    EXPECT_EQ(sheet.rowCount(leaf), 0);
    EXPECT_FALSE(sheet.index(0, 0, leaf).isValid());
    EXPECT_FALSE(sheet.index(2, 0, groupA).isValid());

    // A new list replaces the groups; one fatal problem anywhere makes the sheet fatal, its group in the fatal
    // colour.
    sheet.setClipErrors({problem(b, "four"), problem(fatal, "Destination: /gone")});
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.data(sheet.index(0, 0)).toString(), b);
    EXPECT_EQ(sheet.rowCount(sheet.index(0, 0)), 1);
    EXPECT_TRUE(sheet.haveFatalErrors());
    EXPECT_EQ(fatalChanges, 1);
    EXPECT_EQ(sheet.data(sheet.index(1, 0), Qt::ForegroundRole).value<QColor>(),
              XQErrorUtils::displayColorForDomain(kXQVanoBatchFatal));
    sheet.setClipErrors({});
    EXPECT_EQ(sheet.rowCount(), 0);
    EXPECT_FALSE(sheet.haveFatalErrors());

    // Rows wrap in the column's width less their indentation (one level for a group, two for a problem) less 4.
    EXPECT_EQ(XQVanoConflictWindowController::textWidthForRow(300, 20, true), 284);
    EXPECT_EQ(XQVanoConflictWindowController::textWidthForRow(300, 20, false), 264);

    std::vector<int> ends;
    QObject::connect(&sheet, &XQVanoConflictWindowController::sheetEnded, [&](int code) { ends.push_back(code); });
    sheet.ignoreAndContinue();
    sheet.cancel();
    EXPECT_EQ(ends, (std::vector<int>{1, 0}));
}

// The sheet's buttons in the order of every confirmation: "Continue", then "Cancel" in the cancel role; each ends
// the sheet with its code, and neither reaches a sheet that has gone.
TEST(ProblemsSheetCore, ItsButtonsComeInTheOrderOfEveryConfirmation) {
    QList<TLVSharedModels::ButtonAction> buttons;
    {
        XQVanoConflictWindowController sheet;
        QList<int> ended;
        QObject::connect(&sheet, &XQVanoConflictWindowController::sheetEnded, [&](int code) { ended << code; });
        buttons = sheet.buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0].title(), "Continue");
        EXPECT_EQ(buttons[0].role(), std::nullopt);
        EXPECT_EQ(buttons[1].title(), "Cancel");
        EXPECT_EQ(buttons[1].role(), TLVSharedModels::ButtonRole::cancel);
        buttons[0].action()();
        buttons[1].action()();
        EXPECT_EQ(ended, (QList<int>{XQVanoConflictWindowController::continueReturnCode,
                                     XQVanoConflictWindowController::cancelReturnCode}));
    }
    buttons[0].action()();
    buttons[1].action()();
}
