// The problems sheet over a window, offscreen: a fatal and a warning group, "Continue" off while a problem is
// fatal, long descriptions that take more lines in a narrower sheet, and the return code each button gives.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeView>

#include "Vano/Settings/XQVanoConflictWindow.h"
#include "tests/support/Screenshot.h"

namespace {

// The heading's leading ❗️ alone decides whether the problem is fatal. The factory takes the
// description before the heading, the reverse of this helper's order.
XQVanoOutputFileError problem(const QString& heading, const QString& description) {
    return XQVanoOutputFileError::errorWithDescriptionDomainFatalClipDestination(
        description, heading, heading.startsWith(QStringLiteral("❗️")), nullptr, QUrl());
}

}  // namespace

TEST(ProblemsSheet, ShowsGroupsRewrapsOnResizeAndEndsWithItsButtons) {
    QWidget window;
    window.resize(700, 500);
    window.show();
    XQVanoProblemsSheet sheets(&window);
    const QString longText =
        "Destination: /media/archive/projects/2024/documentary/day-03/camera-b/card-07/A007C012_240302_R2KQ.mov, a "
        "name that is long enough to wrap in any sheet of ordinary width";
    // The code picks the case: 0 adds a fatal problem and ends with Cancel, 1 has warnings only
    // and ends with Continue. Both passes share one sheets object, so the second also begins a
    // sheet after an earlier one ended.
    for (const int returnCode : {0, 1}) {
        SCOPED_TRACE(returnCode);
        const bool withFatal = returnCode == 0;
        // Both warnings have the same heading and so share one top-level row: one row here, two
        // once the fatal problem is added.
        XQVanoOutputFileErrors errors = {
            problem("⚠️Destination file will be overwritten.", longText),
            problem("⚠️Destination file will be overwritten.", "Destination: /out/b.mov")};
        if (withFatal)
            errors.insert(errors.begin(), problem("❗️Cannot write to destination folder.", "Destination: /out"));
        // Neither button's code, so a callback that never ran fails the comparison at the end.
        int ended = -1;
        sheets.beginProblemsSheet(errors, [&](int code) { ended = code; });
        XQVanoConflictWindow* sheet = sheets.currentSheet();
        ASSERT_TRUE(sheet);
        QApplication::processEvents();
        QTreeView* outline = sheet->errorOutline();
        ASSERT_EQ(outline->model()->rowCount(), withFatal ? 2 : 1);
        EXPECT_EQ(sheet->continueButton()->isEnabled(), !withFatal);
        if (withFatal) TestSupport::keepScreenshot(*sheet, "problems-sheet-fatal-and-warning");

        // Narrower, the long description takes more lines.
        const QModelIndex warnings = outline->model()->index(withFatal ? 1 : 0, 0);
        const QModelIndex longRow = outline->model()->index(0, 0, warnings);
        // A row under a collapsed parent has an empty visual rectangle, which would make the
        // heights below meaningless.
        ASSERT_TRUE(outline->isExpanded(warnings));
        sheet->resize(900, 320);
        // The resize has to reach the outline's layout before the row is measured.
        QApplication::processEvents();
        const int wide = outline->visualRect(longRow).height();
        sheet->resize(330, 320);
        QApplication::processEvents();
        const int narrow = outline->visualRect(longRow).height();
        EXPECT_GT(narrow, wide);

        (withFatal ? sheet->cancelButton() : sheet->continueButton())->click();
        // No events are processed after the click, so the callback must have run within it.
        EXPECT_EQ(ended, returnCode);
        EXPECT_FALSE(sheet->isVisible());
    }
}
