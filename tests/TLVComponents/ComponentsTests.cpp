#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <optional>

#include "TLVComponents/ColorFromHex.h"
#include "TLVComponents/Negated.h"
#include "TLVComponents/UI/Placeholder.h"
#include "tests/support/QtPrinters.h"

using namespace TLVComponents;

namespace {

struct Rgba {
    int red, green, blue, alpha;
};

}  // namespace

TEST(ColorFromHex, ReadsSixOrEightDigitsAlphaFirst) {
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const struct {
        const char16_t* text;
        std::optional<Rgba> expected;
    } cases[] = {
        {u"#FF0000", red},
        {u"FF0000", red},
        {u"ff0000", red},
        {u" #ff0000\n", red},
        {u"\t#Ff0000\r\n", red},
        {u"\u00A0FF0000\u2003", red},  // no-break and em spaces are white space too
        {u"80FF0000", Rgba{255, 0, 0, 128}},
        {u"00FF0000", Rgba{255, 0, 0, 0}},
        {u"FFFF0000", red},
        {u"#12345678", Rgba{0x34, 0x56, 0x78, 0x12}},
        {u"##00FF00", green},
        {u"00#FF#00", green},
        {u"00FF00#", green},
        // The standard parser's sign is a character of the colour: "+12345" has six.
        {u"+12345", Rgba{0x01, 0x23, 0x45, 255}},
        {u"#+12345", Rgba{0x01, 0x23, 0x45, 255}},
        {u"+1234567", Rgba{0x23, 0x45, 0x67, 0x01}},
        {u"-00000", Rgba{0, 0, 0, 255}},
        {u"-000000", std::nullopt},  // seven characters
        {u"-12345", std::nullopt},   // negative
        {u"+-1234", std::nullopt},
        {u"++1234", std::nullopt},
        {u"+", std::nullopt},
        {u"abc", std::nullopt},
        {u"#abc", std::nullopt},
        {u"12345", std::nullopt},
        {u"#12345", std::nullopt},
        {u"1234567", std::nullopt},
        {u"#1234567", std::nullopt},
        {u"123456789", std::nullopt},
        {u"#123456789", std::nullopt},
        {u"#FFFF00000000", std::nullopt},      // twelve digits
        {u"00000000000000000", std::nullopt},  // seventeen digits that fit in 64 bits
        {u"FFFFFFFFFFFFFFFFF", std::nullopt},  // seventeen that do not
        {u"", std::nullopt},
        {u"#", std::nullopt},
        {u"###", std::nullopt},
        {u"      ", std::nullopt},
        {u"\n", std::nullopt},
        {u"red", std::nullopt},
        {u"GG0000", std::nullopt},
        {u"0x00FF00", std::nullopt},
        {u"12 345", std::nullopt},  // white space inside is not trimmed
        {u"FF 0000", std::nullopt},
        {u"\uFF26\uFF26\uFF10\uFF10\uFF10\uFF10", std::nullopt},  // full-width digits
        {u"FF0000\u200B", std::nullopt},                          // a zero-width space is no white space
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Quoted as a QString: GCC 12 warns falsely (-Wrestrict) on a literal + std::string at -O2.
        SCOPED_TRACE((u'"' + text + u'"').toStdString());
        const std::optional<QColor> color = colorFromHex(text);
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (!color) continue;
        EXPECT_EQ(color->spec(), QColor::Rgb);  // sRGB
        EXPECT_EQ(color->red(), c.expected->red);
        EXPECT_EQ(color->green(), c.expected->green);
        EXPECT_EQ(color->blue(), c.expected->blue);
        EXPECT_EQ(color->alpha(), c.expected->alpha);
    }
    EXPECT_FLOAT_EQ(colorFromHex(u"80FF0000")->alphaF(), 128.0f / 255);
}

TEST(Negated, ReadsAndWritesTheOppositeThroughTheBinding) {
    bool stored = true;
    const TLVSharedModels::Binding<bool> binding([&] { return stored; }, [&](bool value) { stored = value; });
    const TLVSharedModels::Binding<bool> opposite = negated(binding);
    EXPECT_FALSE(opposite.get());
    opposite.set(true);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(opposite.get());
    // Nothing is kept: a change made elsewhere shows at the next read.
    stored = true;
    EXPECT_FALSE(opposite.get());
    opposite.set(false);
    EXPECT_TRUE(stored);
    EXPECT_TRUE(negated(opposite).get());
}

namespace {

// A view that draws only a red square in its top-left corner and leaves the rest clear.
class SquareView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 0, 10, 10, Qt::red); }
};

}  // namespace

TEST(Placeholder, LiesUnderTheViewOnlyWhileTheConditionHolds) {
    int made = 0;
    auto* view = new SquareView;
    const auto makeHint = [&made] {
        ++made;
        auto* hint = new QLabel(QStringLiteral("Search"));
        hint->setAutoFillBackground(true);
        QPalette palette = hint->palette();
        palette.setColor(QPalette::Window, Qt::green);
        hint->setPalette(palette);
        hint->setFixedSize(60, 20);
        return hint;
    };
    std::unique_ptr<PlaceholderStack> stack(placeholder(view, false, Qt::AlignLeft | Qt::AlignVCenter, makeHint));
    stack->resize(200, 40);
    stack->show();
    EXPECT_EQ(made, 0);  // not built while the condition does not hold
    EXPECT_EQ(stack->placeholderWidget(), nullptr);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 40));

    stack->setWhen(true);
    stack->setWhen(true);
    EXPECT_EQ(made, 1);
    QPointer<QWidget> hint = stack->placeholderWidget();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(hint->geometry(), QRect(0, 10, 60, 20));  // at the alignment
    EXPECT_EQ(view->geometry(), QRect(0, 0, 200, 40));  // the view still fills the stack
    // The view is drawn over the placeholder: its square covers the hint's corner, the hint shows elsewhere.
    const QImage picture = stack->grab().toImage();
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(1, 11), QColor(Qt::green));
    EXPECT_EQ(picture.pixelColor(58, 28), QColor(Qt::green));
    EXPECT_NE(picture.pixelColor(100, 25), QColor(Qt::green));

    stack->setWhen(false);
    EXPECT_EQ(hint, nullptr);  // gone, not hidden
    EXPECT_EQ(stack->placeholderWidget(), nullptr);
    EXPECT_EQ(stack->view(), view);
    EXPECT_NE(stack->grab().toImage().pixelColor(1, 11), QColor(Qt::green));

    // Made with a condition that holds, the placeholder is there from the start.
    std::unique_ptr<PlaceholderStack> shown(placeholder(new SquareView, true, Qt::AlignCenter, makeHint));
    EXPECT_EQ(made, 2);
    ASSERT_NE(shown->placeholderWidget(), nullptr);
    const QList<QWidget*> children = shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_LT(children.indexOf(shown->placeholderWidget()), children.indexOf(shown->view()));
}
