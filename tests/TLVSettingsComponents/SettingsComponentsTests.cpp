/*
 * Tests the settings components from their models up to a whole section. Most widget tests build a
 * widget, show it and let pending events run through layOut, and only then measure parts in the
 * coordinates of an ancestor. Footer buttons are recognised by their object name, which holds the
 * action's title, and their visual order is read from their x positions. Counters and lists
 * captured by the closures record which actions ran, so they are declared before the widgets that
 * hold those closures.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "ScriptingLikeSection.h"
#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVSettingsComponents/SettingsFooter.h"
#include "TLVSettingsComponents/SettingsHeader.h"
#include "TLVSettingsComponents/UI/FeatureSettingsView.h"
#include "TLVSettingsComponents/UI/LabelValueRow.h"
#include "TLVSettingsComponents/UI/SettingsFooterView.h"
#include "TLVSettingsComponents/UI/SettingsHeaderView.h"
#include "tests/support/Palettes.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"

using namespace TLVSettingsComponents;
using ScriptingLikeSection::buttonTitled;
using TLVSharedModels::ButtonAction;
using TLVSharedModels::ButtonRole;

// Test failures print a rectangle through this overload. It is found by argument-dependent lookup,
// so it has to stand in the global namespace, where QRect is declared, and not in the unnamed one
// below.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << ',' << r.y() << ' ' << r.width() << " x " << r.height();
}
// Includes the alpha, so two colours that differ only in opacity print differently.
inline void PrintTo(const QColor& c, std::ostream* out) { *out << c.name(QColor::HexArgb).toStdString(); }

namespace {

// Where a widget lies in one of its ancestors.
QRect placeIn(const QWidget* widget, const QWidget* ancestor) {
    // mapTo requires a real ancestor in the parent chain. QRect's right() and bottom() name the
    // last pixel inside, hence the + 1 and - 1 in the tests: a part at 0 that is 640 wide has its
    // right at 639.
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// x() is relative to each button's own parent, so the order is meaningful for buttons that share
// one parent, as in a footer.
QStringList titlesLeftToRight(const QWidget& parent) {
    QList<QPushButton*> buttons = parent.findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList titles;
    for (QPushButton* button : buttons) titles << button->objectName();
    return titles;
}

// Needs the whole text to match, so a label lacking its colon is not found. Returns null when
// nothing matches.
QLabel* labelShowing(const QWidget& parent, const QString& text) {
    for (QLabel* label : parent.findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

// Positions are settled only once the widget is shown and its pending events are handled, so this
// comes before any measuring.
void layOut(QWidget& widget) {
    widget.show();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(SettingsModels, HeadersHoldPresentersOfTheirOwnSharedByTheirCopies) {
    const SettingsHeader first(QStringLiteral("Scripting"), QStringLiteral("Add automation to events."));
    const SettingsHeader second(QStringLiteral("Scripting"), QStringLiteral("Add automation to events."));
    ASSERT_NE(first.alertPresenter(), nullptr);
    ASSERT_NE(second.alertPresenter(), nullptr);
    EXPECT_NE(first.alertPresenter(), second.alertPresenter());
    EXPECT_FALSE(first.alertPresenter()->details().has_value());

    const SettingsHeader copy = first;
    EXPECT_EQ(copy.alertPresenter(), first.alertPresenter());
    // The error goes in through the copy and must be seen through the original, but not through
    // the second header, although that one was built from equal texts.
    copy.alertPresenter()->showError(Platform::Error("Scripting", 2));
    EXPECT_TRUE(first.alertPresenter()->details().has_value());
    EXPECT_FALSE(second.alertPresenter()->details().has_value());

    // The views show the header without presenting its alert.
    SettingsHeaderView view(copy);
    // The view is built while the presenter already holds an error, so a view that presented
    // alerts would have one to show here.
    EXPECT_EQ(view.model().alertPresenter(), first.alertPresenter());
    layOut(view);
    // An alert would appear as a top-level window of its own, so no visible one but the view may
    // exist.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->isVisible() && top != &view) << top->metaObject()->className();
    }
}

TEST(SettingsModels, PreviewValues) {
    int logsShown = 0, urlsOpened = 0;
    SettingsFooter footer = SettingsFooter::forPreview([&](const QUrl&) { ++urlsOpened; }, [&] { ++logsShown; });
    ASSERT_EQ(footer.actions().size(), 2);
    EXPECT_EQ(footer.actions()[0].title(), "Show Log");
    EXPECT_EQ(footer.actions()[1].title(), "Learn More");
    EXPECT_EQ(footer.actions()[1].title(), String::learnMore());
    EXPECT_EQ(footer.actions()[0].role(), std::nullopt);
    EXPECT_EQ(footer.actions()[1].role(), std::nullopt);
    // "Learn More" runs first, while the log counter is still 0, so a closure wired to the wrong
    // button would show up.
    footer.actions()[1].action()();
    EXPECT_EQ(logsShown, 0);
    footer.actions()[0].action()();
    EXPECT_EQ(logsShown, 1);
    EXPECT_EQ(urlsOpened, 0);
    // Replaces the list and does not append to it: two actions become one.
    footer.setActions({buttonActionForPreview()});
    EXPECT_EQ(footer.actions().size(), 1);

    const ButtonAction action = buttonActionForPreview();
    EXPECT_EQ(action.title(), "forPreview");
    EXPECT_EQ(action.role(), std::nullopt);
    action.action()();  // does nothing, and does not fail

    const TLVSharedModels::AlertDetails details = alertDetailsForPreview();
    EXPECT_EQ(details.title(), "PreviewTitle");
    EXPECT_EQ(details.message(), "PreviewMessage");
    ASSERT_EQ(details.buttons().size(), 1);
    EXPECT_EQ(details.buttons()[0].title(), "forPreview");
    // No value at all is expected, which is different from a value of false.
    EXPECT_FALSE(details.isSuppressed().has_value());

    const TLVSharedModels::AlertDetails empty = alertDetailsEmpty();
    EXPECT_TRUE(empty.title().isEmpty());
    EXPECT_TRUE(empty.message().isEmpty());
    EXPECT_TRUE(empty.buttons().isEmpty());
    EXPECT_FALSE(empty.isSuppressed().has_value());
}

TEST(LabelValueRow, LabelsEndInOneColonAndValuesLineUp) {
    QWidget form;
    form.resize(520, 300);
    QFont surroundings = form.font();
    // Set before the rows are made and unlike the 13 of the body font, so a label that chose its
    // own size would be noticed.
    surroundings.setPixelSize(15);
    form.setFont(surroundings);
    auto* column = new QVBoxLayout(&form);
    // A colon is added only where the text does not already end in one: "Name" gains it, "Name:"
    // and "Ratio::" stay as they are, and an empty title becomes a lone colon. Markup is shown as
    // typed.
    const struct {
        QString given;
        QString shown;
    } labels[] = {
        {"Name", "Name:"},
        {"Name:", "Name:"},
        {"", ":"},
        {"Ratio::", "Ratio::"},
        {"<b>Bold</b>", "<b>Bold</b>:"},
        {"A label far longer than the column it is given", "A label far longer than the column it is given:"},
    };
    QList<LabelValueRow*> rows;
    for (const auto& label : labels) {
        int made = 0;
        // The row calls the factory for its value widget while it is being constructed, and
        // exactly once, as the count checked right after shows. The form is the parent and deletes
        // the rows.
        rows << new LabelValueRow(
            label.given, Qt::AlignVCenter, 120,
            [&made] {
                ++made;
                return new QLineEdit;
            },
            &form);
        EXPECT_EQ(made, 1);
        column->addWidget(rows.last());
    }
    int made = 0;
    auto* fixedWidth = new LabelValueRow(
        QStringLiteral("Fixed"), Qt::AlignTop, 120,
        [&made] {
            ++made;
            auto* value = new QLabel(QStringLiteral("80 wide"));
            value->setFixedWidth(80);
            return value;
        },
        &form);
    EXPECT_EQ(made, 1);
    column->addWidget(fixedWidth);
    rows << fixedWidth;
    layOut(form);

    for (std::size_t index = 0; index < std::size(labels); ++index) {
        SCOPED_TRACE(labels[index].given.toStdString());
        const LabelValueRow& row = *rows[static_cast<qsizetype>(index)];
        EXPECT_EQ(row.title(), labels[index].shown);
        QLabel* label = labelShowing(row, labels[index].shown);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->font().pixelSize(), 15);  // the surroundings' font
        // The mask strips the vertical part, which the alignment flags carry as well.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignTrailing);
        EXPECT_EQ(label->width(), 120);  // a long label does not widen its column
        // The value column starts after the 120 of the label and a gap of 8, whatever the label's
        // length.
        EXPECT_EQ(placeIn(row.content(), &row).x(), 120 + 8);
    }
    // A value that does not grow stays at the leading edge of its column.
    EXPECT_EQ(fixedWidth->titleWidth(), 120);
    // 128 is 120 + 8. The height depends on the font and style, so it is taken from the widget and
    // only the other three numbers are tested.
    EXPECT_EQ(placeIn(fixedWidth->content(), fixedWidth), QRect(128, 0, 80, fixedWidth->content()->height()));
    // One that may grow takes the rest of the row.
    EXPECT_GT(rows[0]->content()->width(), 300);
    EXPECT_FALSE(TestSupport::keepScreenshot(form, QStringLiteral("label-value-rows-offscreen")).isEmpty());
}

TEST(SettingsFooterView, ButtonsInOrderAtTheTrailingEdgeAllAlike) {
    QStringList clicks;
    // Each action keeps its own copy of the title but refers to the shared list, which therefore
    // has to outlive the section.
    const auto recording = [&clicks](const QString& title, std::optional<ButtonRole> role) {
        return ButtonAction(
            title, [&clicks, title] { clicks << title; }, role);
    };
    FeatureSettingsView section(
        SettingsHeader(QStringLiteral("Output"), QStringLiteral("Where converted clips go.")), new QWidget,
        SettingsFooter({recording("Remove All", ButtonRole::destructive), recording("Revert", ButtonRole::cancel),
                        recording("Save & Close", std::nullopt)}));
    section.resize(640, 300);
    layOut(section);
    SettingsFooterView& footer = *section.footerView();
    EXPECT_EQ(titlesLeftToRight(footer), (QStringList{"Remove All", "Revert", "Save & Close"}));
    EXPECT_EQ(footer.height(), 20);
    QPushButton* last = buttonTitled(footer, "Save & Close");
    ASSERT_NE(last, nullptr);
    // The last button is flush with the trailing side of the section's padding.
    EXPECT_EQ(placeIn(last, &section).right(), section.width() - 20 - 1);
    for (QPushButton* button : footer.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(placeIn(button, &footer).top(), 0);
        EXPECT_EQ(button->height(), 20);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
        EXPECT_TRUE(button->shortcut().isEmpty());  // "&" is shown, not taken as a shortcut mark
        button->click();
    }
    // The clicks follow the order in which findChildren returns the buttons, not their x
    // positions, so this shows that each button runs its own action.
    EXPECT_EQ(clicks, (QStringList{"Remove All", "Revert", "Save & Close"}));
    // Right to left, the trailing edge is the left one.
    section.setLayoutDirection(Qt::RightToLeft);
    // The new direction moves the buttons only when the layout runs again, so the events are
    // handled before measuring.
    QCoreApplication::processEvents();
    EXPECT_EQ(titlesLeftToRight(footer), (QStringList{"Save & Close", "Revert", "Remove All"}));
    EXPECT_EQ(placeIn(last, &section).left(), 20);

    // A destructive or cancelling button is drawn exactly as a plain one.
    const auto picture = [](std::optional<ButtonRole> role) {
        SettingsFooterView alone(SettingsFooter({ButtonAction(
            "Delete", [] {}, role)}));
        alone.resize(200, 30);
        layOut(alone);
        return alone.grab().toImage();
    };
    const QImage plain = picture(std::nullopt);
    EXPECT_EQ(picture(ButtonRole::destructive), plain);
    EXPECT_EQ(picture(ButtonRole::cancel), plain);

    // A footer without actions is an empty row that still takes its 20 in a section.
    auto* content = new QWidget;
    // A fixed height keeps the content from taking up the spare room in the 400 high section, so
    // the footer is measured against a known neighbour.
    content->setFixedHeight(100);
    FeatureSettingsView empty(SettingsHeader(QStringLiteral("Output"), QStringLiteral("Where converted clips go.")),
                              content, SettingsFooter({}));
    empty.resize(640, 400);
    layOut(empty);
    EXPECT_TRUE(empty.footerView()->findChildren<QPushButton*>().isEmpty());
    const QRect emptyFooter = placeIn(empty.footerView(), &empty);
    EXPECT_EQ(emptyFooter.height(), 20);
    EXPECT_EQ(emptyFooter.top(), placeIn(content, &empty).bottom() + 1 + 20);
}

TEST(FeatureSettingsView, PartsAreTwentyApartAndTwentyFromTheEdges) {
    int logsShown = 0;
    // The section is made without a parent, so the pointer owns it and deletes its children along
    // with it.
    std::unique_ptr<FeatureSettingsView> section(ScriptingLikeSection::make([&logsShown] { ++logsShown; }));
    layOut(*section);
    const QRect header = placeIn(section->headerView(), section.get());
    const QRect content = placeIn(section->content(), section.get());
    const QRect footer = placeIn(section->footerView(), section.get());
    EXPECT_EQ(header.topLeft(), QPoint(20, 20));
    EXPECT_EQ(content.top(), header.bottom() + 1 + 20);
    EXPECT_EQ(footer.top(), content.bottom() + 1 + 20);
    // In a section 420 high the footer ends at 399, since 399 + 1 + 20 = 420. The real height is
    // used, because a layout may enlarge the widget.
    EXPECT_EQ(footer.bottom() + 1 + 20, section->height());
    EXPECT_EQ(footer.height(), 20);
    for (const QRect& part : {header, content, footer}) {
        EXPECT_EQ(part.left(), 20);
        EXPECT_EQ(part.right() + 1 + 20, section->width());
    }

    // The header: title in the large-title font, the description 5 under it in the body font and the secondary
    // colour, and the divider 20 under that.
    QLabel* title = labelShowing(*section, "Scripting");
    QLabel* description = labelShowing(*section, "Add automation to events for an even more powerful workflow.");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(title->font().pixelSize(), 26);
    EXPECT_EQ(description->font().pixelSize(), 13);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(placeIn(title, section.get()).left(), 20);
    EXPECT_EQ(placeIn(description, section.get()).top(), placeIn(title, section.get()).bottom() + 1 + 5);
    EXPECT_EQ(header.bottom() + 1, placeIn(description, section.get()).bottom() + 1 + 20 + 1);  // 1-point divider
    using TLVDesignSystem::Color;
    EXPECT_EQ(description->palette().color(QPalette::WindowText), Color::style(Color::Style::textSecondary));
    EXPECT_FALSE(TestSupport::keepScreenshot(*section, QStringLiteral("settings-section-offscreen")).isEmpty());

    // "Show Log" runs its closure; "Learn More" does nothing.
    buttonTitled(*section, "Learn More")->click();
    EXPECT_EQ(logsShown, 0);
    buttonTitled(*section, "Show Log")->click();
    EXPECT_EQ(logsShown, 1);
    EXPECT_EQ(titlesLeftToRight(*section->footerView()), (QStringList{"Show Log", "Learn More"}));

    // The description asks for its colour again when the application's palette turns dark.
    const QColor light = description->palette().color(QPalette::WindowText);
    {
        TestSupport::ScopedApplicationPalette dark(TLVDesignSystem::darkPalette());
        // Delivers the palette change to the description before its colour is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(description->palette().color(QPalette::WindowText), Color::style(Color::Style::textSecondary));
        // The comparison above looks up its expected colour at the same moment, so this one makes
        // sure that the colour really moved.
        EXPECT_NE(description->palette().color(QPalette::WindowText), light);
        // The label's own text colour must not freeze the rest of its palette: the window role has
        // to follow the application.
        EXPECT_EQ(description->palette().color(QPalette::Window),
                  TLVDesignSystem::darkPalette().color(QPalette::Window));
    }
    // The scoped palette ended with the block, and handling the events lets the description return
    // to its light colour.
    QCoreApplication::processEvents();
    EXPECT_EQ(description->palette().color(QPalette::WindowText), light);
}
