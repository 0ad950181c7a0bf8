// The button styles drawn offscreen: sizes, fills, text colours and the pressed and disabled looks, read back
// from pictures over a grey backdrop. Titles of full blocks ("█") give solid pixels of the text colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "TLVDesignSystem/Appearance.h"
#include "TLVDesignSystem/ButtonStyles.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVDesignSystem/UI/StyledButton.h"
#include "tests/support/Palettes.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Screenshot.h"

using namespace TLVDesignSystem;

namespace {

// Mid-grey lets both white and black tints show: white at 0.1 over it gives 141 in each channel,
// black at 0.1 gives 115.
const QColor kBackdrop(128, 128, 128);
// An odd number of blocks puts solid glyph, not the seam between two glyphs, under the middle of a
// centred title, where textAt reads.
const QString kBlocks = QStringLiteral("███");
constexpr qreal kNaN = std::numeric_limits<qreal>::quiet_NaN();
constexpr qreal kInfinity = std::numeric_limits<qreal>::infinity();

// The opacity multiplies the alpha the colour already has, so fading twice compounds: 0.5 and then
// 0.5 leaves 0.25.
QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// The colour of `top` laid over an opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    // The weights come from the alpha of the top colour alone, which is why the bottom must be
    // opaque. White at 0.1 over 128 is 25.5 + 115.2, rounded to 141. The result is opaque, so
    // calls can be nested to stack layers from the bottom up.
    const auto mix = [&](float t, float b) {
        return static_cast<int>(std::lround(255 * (t * top.alphaF() + b * (1 - top.alphaF()))));
    };
    return QColor(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance) {
    // The channel that is furthest off decides, so a shift of hue is not averaged away. Alpha is
    // not compared: the pictures lie over an opaque backdrop and the expected colours are
    // flattened with over().
    const int worst = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not within " << tolerance << " of "
                                         << expected.name().toStdString();
}

// A button laid out in a row of the given width, as a pane would place it.
struct Placed {
    // The row owns the button: adding it to the row's layout makes it a child, so the raw pointer
    // is good for as long as this object lives. Tests may read a temporary Placed within one
    // expression, but must not keep its button.
    std::unique_ptr<QWidget> row = std::make_unique<QWidget>();
    StyledButton* button;

    Placed(ButtonStyle style, const QString& title, int width, bool enabled = true, bool pressed = false)
        : button(new StyledButton(title, std::move(style))) {
        auto* layout = new QHBoxLayout(row.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(button);
        row->resize(width, 60);
        row->setEnabled(enabled);  // a disabled container disables the button
        // The row is never shown, so no event would run the layout; activating it gives the button
        // its final size before anything is measured or drawn.
        layout->activate();
        button->setDown(pressed);
    }

    QImage picture() const {
        QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(kBackdrop);
        // Without render flags the button's own painting goes straight over the backdrop. The
        // default flags would also draw the window background and hide what shows through
        // translucent fills and rounded corners.
        button->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

// A fill probe left of the label, clear of the rounded corners; the text probe at the middle.
QColor fillAt(const QImage& picture) { return picture.pixelColor(8, picture.height() / 2); }
// Picture pixels equal layout points here, as the image keeps a device pixel ratio of 1, so the
// fixed probe coordinates in the tests hold on any screen.
QColor textAt(const QImage& picture) { return picture.pixelColor(picture.width() / 2, picture.height() / 2); }

// The gradient's colour at a row, top colour first.
QColor gradientAt(const QColor& top, const QColor& bottom, int y, int height) {
    // Half a row is added because a pixel shows the colour at its centre: row 14 of 28 is 14.5 /
    // 28, about 0.52 of the way down, and not exactly the middle.
    const qreal t = (y + 0.5) / height;
    return QColor::fromRgbF(static_cast<float>(top.redF() + (bottom.redF() - top.redF()) * t),
                            static_cast<float>(top.greenF() + (bottom.greenF() - top.greenF()) * t),
                            static_cast<float>(top.blueF() + (bottom.blueF() - top.blueF()) * t));
}

// What a whole button drawn at this opacity leaves over the backdrop: white at 0.9 becomes 229.5 +
// 12.8, so 242.
QColor faded(const QColor& color, qreal opacity) { return over(withAlpha(color, opacity), kBackdrop); }

}  // namespace

TEST(ButtonStyles, PrimaryFillsTheWidthAtItsHeight) {
    const QColor light = Color::style(Color::Style::primaryButtonLight);
    const QColor dark = Color::style(Color::Style::primaryButtonDark);
    const QColor white(Qt::white), pressedOverlay = withAlpha(Qt::white, 0.2);
    const QColor faint = over(withAlpha(Qt::white, 0.1), kBackdrop);
    // The disabled text is translucent and takes up the fill beneath it, so it is computed over
    // the flattened fill: black at 0.35 over 141 gives 92.
    const QColor faintText = over(withAlpha(Qt::black, 0.35), faint);
    const auto gradient = [&](int y, int height) { return gradientAt(light, dark, y, height); };
    // The fill is a function of row and height because the gradient changes with both; flat fills
    // ignore them. For the disabled, pressed case the fill goes from 141 to 164 under the white
    // overlay and to 160 at 0.9 over the backdrop. White text is unchanged by a white overlay, so
    // the pressed case expects it just faded. The functions refer to the colours above and must
    // not outlive this test.
    const struct {
        const char* name;
        ButtonSize size;
        int width;
        bool enabled, pressed;
        int height;
        std::function<QColor(int y, int height)> fill;
        QColor text;
        int tolerance;
    } cases[] = {
        {"normal at rest", ButtonSize::normal, 300, true, false, 28, gradient, white, 3},
        {"small, narrow", ButtonSize::small, 90, true, false, 24, gradient, white, 3},
        {"wide", ButtonSize::normal, 1200, true, false, 28, gradient, white, 3},
        // Pressed: the white overlay, then the whole at 0.9 over what lies behind.
        {"pressed", ButtonSize::normal, 300, true, true, 28,
         [&](int y, int h) { return faded(over(pressedOverlay, gradient(y, h)), 0.9); }, faded(white, 0.9), 3},
        // Disabled: the faint flat fill (the shadows of a translucent body shift it a little), never the gradient.
        {"disabled", ButtonSize::normal, 300, false, false, 28, [&](int, int) { return faint; }, faintText, 6},
        {"disabled, pressed", ButtonSize::small, 300, false, true, 24,
         [&](int, int) { return faded(over(pressedOverlay, faint), 0.9); }, faded(over(pressedOverlay, faintText), 0.9),
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Placed placed(PrimaryButtonStyle{c.size}, kBlocks, c.width, c.enabled, c.pressed);
        EXPECT_EQ(placed.button->size(), QSize(c.width, c.height));
        const QImage picture = placed.picture();
        EXPECT_TRUE(near(fillAt(picture), c.fill(picture.height() / 2, c.height), c.tolerance));
        EXPECT_TRUE(near(textAt(picture), c.text, c.tolerance));
        if (c.enabled && !c.pressed) {
            // The rounded corner leaves the backdrop; the gradient runs from top to bottom.
            EXPECT_EQ(picture.pixelColor(0, 0), kBackdrop);
            // The middle row hardly tells a gradient from its reverse, 0.52 against 0.48 of the
            // way, so the rows next to both edges are read too: for a height of 28 they lie at
            // about 0.05 and 0.95.
            EXPECT_TRUE(near(picture.pixelColor(8, 1), gradient(1, c.height), 3));
            EXPECT_TRUE(near(picture.pixelColor(8, c.height - 2), gradient(c.height - 2, c.height), 3));
        }
    }
}

TEST(ButtonStyles, SecondaryTintFollowsTheScheme) {
    const struct {
        const char* name;
        bool dark, enabled, pressed;
    } cases[] = {
        {"light", false, true, false},
        {"dark", true, true, false},
        {"light, disabled", false, false, false},
        {"dark, disabled", true, false, false},
        {"light, pressed", false, true, true},
        {"dark, pressed", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the button, so the button is made, drawn and destroyed under the dark
        // palette. The palette object goes at the end of each turn, and the assertion below also
        // checks that a light case following a dark one really starts light.
        std::optional<TestSupport::ScopedApplicationPalette> palette;
        if (c.dark) palette.emplace(TLVDesignSystem::darkPalette());
        ASSERT_EQ(colorScheme(), c.dark ? ColorScheme::dark : ColorScheme::light);
        const Placed placed(SecondaryButtonStyle{ButtonSize::normal}, kBlocks, 240, c.enabled, c.pressed);
        EXPECT_EQ(placed.button->height(), 28);
        const QImage picture = placed.picture();
        const QColor tint = withAlpha(c.dark ? Qt::white : Qt::black, 0.1);
        const QColor label = withAlpha(c.dark ? Qt::white : Qt::black, c.enabled ? 0.85 : 0.35);
        // The label is laid over the tinted fill, not over the bare backdrop. In the light scheme
        // the fill is 115 and the enabled label, black at 0.85, comes to 17.
        QColor fill = over(tint, kBackdrop), text = over(label, fill);
        if (c.pressed) {
            // The whole at 0.9 first, then the white overlay over it.
            fill = over(withAlpha(Qt::white, 0.2), over(withAlpha(fill, 0.9), kBackdrop));
            text = over(withAlpha(Qt::white, 0.2), over(withAlpha(text, 0.9), kBackdrop));
        }
        // For the light pressed case this order gives 116 and then 144; with the overlay first it
        // would be about 142. Both lie within the tolerance of 6, so the order is checked on the
        // layers themselves below.
        EXPECT_TRUE(near(fillAt(picture), fill, 6));
        EXPECT_TRUE(near(textAt(picture), text, 6));
    }
    // The pixels barely tell the two orders apart: the secondary style fades before its overlay, the primary after.
    const auto opacityBeforeOverlay = [](const ButtonBody& body) {
        // The argument is there for its type alone, which picks the layer kind to look for. The
        // first layer of that kind is found; an absent kind yields the end and so counts as coming
        // after every layer.
        const auto at = [&](auto kind) {
            return std::find_if(body.layers.begin(), body.layers.end(), [&](const ButtonLayer& layer) {
                return std::holds_alternative<decltype(kind)>(layer);
            });
        };
        return at(ButtonOpacity{}) < at(ButtonOverlay{});
    };
    EXPECT_TRUE(opacityBeforeOverlay(SecondaryButtonStyle{ButtonSize::normal}.makeBody(true, {})));
    EXPECT_FALSE(opacityBeforeOverlay(PrimaryButtonStyle{ButtonSize::normal}.makeBody(true, {})));
}

TEST(ButtonStyles, ActionButtonsTakeTheirOpacityAndWidth) {
    const QColor blue = Color::blue(Color::Blue::blue700);
    const QString title = QStringLiteral("Go");
    // The width the button asks for when it has no limit. It serves as the expected width of the
    // unlimited rows below and is itself checked against the font's metrics after them.
    const int content = Placed(PrimaryActionButtonStyle{30, std::nullopt, 1}, title, 400).button->sizeHint().width();
    // Pressing multiplies the opacity by 1.3: 0.5 becomes 0.65, while 0.8 becomes 1.04 and draws
    // as fully opaque. Results of zero or less leave the bare backdrop.
    const struct {
        const char* name;
        qreal opacity;
        bool pressed;
        QColor fill;
    } opacities[] = {
        {"0.5 at rest", 0.5, false, faded(blue, 0.5)},
        {"0.5 pressed is 0.65", 0.5, true, faded(blue, 0.65)},
        {"0.8 pressed passes 1.04 on", 0.8, true, blue},
        {"1.3 at rest", 1.3, false, blue},
        {"0", 0, false, kBackdrop},
        {"negative", -0.5, true, kBackdrop},
        {"NaN counts as 1", kNaN, false, blue},
    };
    for (const auto& c : opacities) {
        SCOPED_TRACE(c.name);
        const Placed placed(PrimaryActionButtonStyle{30, std::nullopt, c.opacity}, title, 400, true, c.pressed);
        EXPECT_EQ(placed.button->height(), 30);
        EXPECT_TRUE(near(fillAt(placed.picture()), c.fill, 2));
    }
    // A picture cannot tell 1.04 from 1, so the value passed on is read from the body. The
    // assertion on the first layer comes first because std::get throws when the variant holds
    // another kind.
    const ButtonBody pressed = PrimaryActionButtonStyle{30, std::nullopt, 0.8}.makeBody(true, ButtonEnvironment{});
    ASSERT_TRUE(std::holds_alternative<ButtonBackground>(pressed.layers.front()));
    EXPECT_DOUBLE_EQ(std::get<ButtonBackground>(pressed.layers.front()).opacity, 0.8 * 1.3);

    // A positive limit lets the button grow to the smaller of limit and offer: 200 of 400 gives
    // 200, 200 of 150 gives 150. Without a usable limit it keeps its content width however much is
    // offered.
    const struct {
        const char* name;
        std::optional<qreal> maxWidth;
        int offered;
        int width;
    } widths[] = {
        {"no limit: the label's width", std::nullopt, 400, content},
        {"grows up to the limit", 200, 400, 200},
        {"takes less when offered less", 200, 150, 150},
        {"infinity takes all", kInfinity, 400, 400},
        {"0 limits nothing", 0, 400, content},
        {"negative limits nothing", -20, 400, content},
    };
    for (const auto& c : widths) {
        SCOPED_TRACE(c.name);
        for (const ButtonStyle& style : {ButtonStyle{PrimaryActionButtonStyle{30, c.maxWidth, 1}},
                                         ButtonStyle{SecondaryActionButtonStyle{30, c.maxWidth, 1}}}) {
            EXPECT_EQ(Placed(style, title, c.offered).button->width(), c.width);
        }
    }
    EXPECT_EQ(content, qCeil(QFontMetricsF(Font::body()).horizontalAdvance(title) + 32));

    // Disabled: the faint neutral fill and the neutral text; the secondary one keeps its gradient at 60 %.
    const Placed primary(PrimaryActionButtonStyle{30, 200, 0.5}, kBlocks, 400, false);
    const QImage primaryPicture = primary.picture();
    // The 0.5 given to the style plays no part once it is disabled: the fill is expected at 0.1
    // and the text at its full neutral colour.
    const QColor faint = over(withAlpha(Color::neutral(Color::Neutral::neutral200), 0.1), kBackdrop);
    EXPECT_TRUE(near(fillAt(primaryPicture), faint, 2));
    EXPECT_TRUE(near(textAt(primaryPicture), Color::neutral(Color::Neutral::neutral400), 2));
    const Placed secondary(SecondaryActionButtonStyle{30, 200, 1}, kBlocks, 400, false);
    const QImage secondaryPicture = secondary.picture();
    // Row 15 of 30 is the row that fillAt and textAt read at this height.
    const QColor gradientMiddle = gradientAt(Color::style(Color::Style::secondaryButtonLight),
                                             Color::style(Color::Style::secondaryButtonDark), 15, 30);
    EXPECT_TRUE(near(fillAt(secondaryPicture), faded(gradientMiddle, 0.6), 3));
    // The text is faded over the backdrop, not over the gradient: the button is drawn opaque and
    // then faded as a whole, so no gradient shows through the letters.
    EXPECT_TRUE(near(textAt(secondaryPicture), faded(Color::neutral(Color::Neutral::neutral950), 0.6), 3));
}

TEST(ButtonStyles, SmallButtonLabelColoursInBothSchemes) {
    QPixmap square(32, 32);
    // A solid black icon shows that the label colours it: the expected neutral colours cannot come
    // from the pixmap itself.
    square.fill(Qt::black);
    const QIcon icon(square);
    using N = Color::Neutral;
    const struct {
        const char* name;
        bool dark, enabled;
        N fill, icon, title;
        qreal fillOpacity, labelOpacity;
    } cases[] = {
        {"light", false, true, N::neutral500, N::neutral200, N::neutral100, 1, 1},
        {"dark", true, true, N::neutral500, N::neutral200, N::neutral100, 1, 1},
        {"light, disabled", false, false, N::neutral200, N::neutral950, N::neutral950, 0.2, 0.2},
        {"dark, disabled", true, false, N::neutral200, N::neutral100, N::neutral50, 0.2, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TestSupport::ScopedApplicationPalette> palette;
        if (c.dark) palette.emplace(TLVDesignSystem::darkPalette());
        Placed placed(SmallSecondaryActionButtonStyle{}, kBlocks, 400, c.enabled);
        placed.button->setIcon(icon);
        // The first layout ran before the button had its icon, so the row is laid out again to
        // make room for it.
        placed.row->layout()->activate();
        const QImage picture = placed.picture();
        EXPECT_EQ(placed.button->height(), 24);
        // Here fill and label carry separate opacities, so the label is blended over the flattened
        // fill, unlike the disabled secondary action button that fades as one.
        const QColor fill = over(withAlpha(Color::neutral(c.fill), c.fillOpacity), kBackdrop);
        // Read 3 points in, before the icon that spans 6 to 18; the usual fill probe at 8 would
        // hit the icon.
        EXPECT_TRUE(near(picture.pixelColor(3, 12), fill, 2));
        // The icon leads at 6 points in; the title follows 6 points after it (the icon is 12 points wide).
        EXPECT_TRUE(
            near(picture.pixelColor(6 + 6, 12), over(withAlpha(Color::neutral(c.icon), c.labelOpacity), fill), 2));
        // This is x = 27, three points into the title and so inside its first solid block.
        EXPECT_TRUE(near(picture.pixelColor(6 + 12 + 6 + 3, 12),
                         over(withAlpha(Color::neutral(c.title), c.labelOpacity), fill), 2));
        // No pressed look.
        placed.button->setDown(true);
        EXPECT_EQ(placed.picture(), picture);
        // In a right-to-left layout the icon leads on the right.
        placed.button->setLayoutDirection(Qt::RightToLeft);
        // Mirrored, the icon spans from 18 to 6 points before the right edge, so 12 before the
        // edge is its middle. The button is still down, which the comparison above has shown to
        // change nothing.
        const QImage mirrored = placed.picture();
        EXPECT_TRUE(near(mirrored.pixelColor(mirrored.width() - 12, 12),
                         over(withAlpha(Color::neutral(c.icon), c.labelOpacity), fill), 2));
    }
}

TEST(ButtonStyles, LabelsOfAnyLength) {
    const QString longTitle(10000, u'W');
    const QString rightToLeft = QStringLiteral("שלום עולם");
    const ButtonStyle styles[] = {PrimaryButtonStyle{ButtonSize::normal}, SecondaryButtonStyle{ButtonSize::small},
                                  PrimaryActionButtonStyle{32, 240, 1}, SecondaryActionButtonStyle{32, std::nullopt, 1},
                                  SmallSecondaryActionButtonStyle{}};
    for (const ButtonStyle& style : styles) {
        for (const QString& title : {longTitle, QString(), rightToLeft, QStringLiteral("Save & Close")}) {
            SCOPED_TRACE(title.left(20).toStdString());
            const Placed placed(style, title, 300);
            // The height comes from the style's body, never from the title, so an empty title and
            // one of 10,000 characters must give the same height.
            const int height = qCeil(makeBody(style, false, {}).height);
            EXPECT_EQ(placed.button->height(), height);
            EXPECT_LE(placed.button->width(), 300);
            // An image of empty size is null, so this also fails if a button without a title
            // collapses to nothing.
            EXPECT_FALSE(placed.picture().isNull());
            // "&" is a character: the title stays as given, and assistive tools read it so.
            EXPECT_EQ(placed.button->title(), title);
        }
    }
    // A 10,000-character title is cut: the button does not ask for more than a window can give it.
    EXPECT_LE(StyledButton(longTitle, PrimaryActionButtonStyle{32, 240, 1}).sizeHint().width(), 240);
    // The minimum must stay small as well, since a layout does not squeeze a widget below it and a
    // long title would otherwise force its window wide.
    EXPECT_LE(StyledButton(longTitle, PrimaryButtonStyle{ButtonSize::normal}).minimumSizeHint().width(), 64);
}

TEST(ButtonStyles, EveryStyleInBothSchemes) {
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("Button styles"));
    auto* columns = new QHBoxLayout(&panel);
    QPixmap square(32, 32);
    square.fill(Qt::black);
    for (const bool enabled : {true, false}) {
        auto* column = new QVBoxLayout;
        const auto add = [&](StyledButton* button) {
            // Each button is disabled by itself, not through the panel, so one picture holds both
            // looks side by side.
            button->setEnabled(enabled);
            column->addWidget(button);
            return button;
        };
        add(new StyledButton(QStringLiteral("Continue"), PrimaryButtonStyle{ButtonSize::normal}));
        add(new StyledButton(QStringLiteral("Skip"), SecondaryButtonStyle{ButtonSize::small}));
        add(new StyledButton(QStringLiteral("Convert"), PrimaryActionButtonStyle{32, 200, 0.9}));
        add(new StyledButton(QStringLiteral("Cancel"), SecondaryActionButtonStyle{32, std::nullopt, 1}));
        add(new StyledButton(QStringLiteral("Reveal"), SmallSecondaryActionButtonStyle{}))->setIcon(QIcon(square));
        // The column had no widget of its own until now; adding it to the panel's layout makes its
        // buttons children of the panel, which deletes them.
        columns->addLayout(column);
    }
    panel.resize(480, 220);
    EXPECT_FALSE(TestSupport::keepScreenshot(panel, QStringLiteral("button-styles-light")).isEmpty());
    // The same panel is kept for the second picture, so its existing buttons have to follow a
    // change of palette and are not built anew for it.
    const TestSupport::ScopedApplicationPalette palette(TLVDesignSystem::darkPalette());
    QCoreApplication::processEvents();  // the window takes the new palette
    EXPECT_FALSE(TestSupport::keepScreenshot(panel, QStringLiteral("button-styles-dark")).isEmpty());
}
