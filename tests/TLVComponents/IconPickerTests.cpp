// The icon settings and their views offscreen: the coded form and what decoding refuses; the picker's face, its
// popover's pages and grids, the search, clicks that change only what they name, the check mark on exact text;
// tiles and the image sources, local files only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPainter>
#include <QTabBar>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <memory>

#include "PellixKit/Metadata/DecodingError.h"
#include "TLVComponents/IconSettings.h"
#include "TLVComponents/Symbols.h"
#include "TLVComponents/UI/IconPickerView.h"
#include "TLVDesignSystem/Tokens.h"
#include "tests/TLVComponents/WidgetProbes.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace TLVComponents;

namespace {

IconSetting brushInRed() {
    return IconSetting(SystemImage(QStringLiteral("paintbrush.fill"), {0, 0}), HexColor("FF0000"));
}

// The three symbols of the module first, then plain names up to the count.
QList<SystemImage> someIcons(int count) {
    QList<SystemImage> icons{SystemImage(QStringLiteral("paintbrush.fill"), {0, 0}),
                             SystemImage(QStringLiteral("checkmark.circle.fill"), {0.1, 0}),
                             SystemImage(QStringLiteral("magnifyingglass"), {0, 0})};
    for (int index = icons.size(); index < count; ++index) {
        icons << SystemImage(QStringLiteral("symbol.%1").arg(index), {0, 0});
    }
    return icons;
}

QList<HexColor> someColors() {
    return {HexColor("FF0000"), HexColor("#FF0000"), HexColor("ff0000"),
            HexColor("00FF00"), HexColor("0000FF"),  HexColor("not a colour")};
}

}  // namespace

TEST(IconSettings, RoundTripsThroughJSONWithEveryKey) {
    const IconSetting setting(SystemImage(QStringLiteral("paintbrush.fill"), {0.1, -0.05}), HexColor("#3366CC"));
    const QByteArray json = QJsonDocument(setting.encoded()).toJson(QJsonDocument::Compact);
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(object.keys(), (QStringList{"color", "icon"}));
    EXPECT_EQ(object["icon"].toObject().keys(), (QStringList{"name", "offset"}));
    EXPECT_EQ(object["icon"]["offset"].toArray(), (QJsonArray{0.1, -0.05}));
    EXPECT_EQ(object["color"].toObject(), (QJsonObject{{"value", "#3366CC"}}));
    EXPECT_EQ(IconSetting::decoded(object), setting);

    // Equality: names and both offset components; colour texts exactly.
    EXPECT_NE(SystemImage("a", {0.1, 0}), SystemImage("a", {0.1, 0.2}));
    EXPECT_NE(HexColor("FF0000"), HexColor("#FF0000"));
    EXPECT_EQ(HexColor("FF0000").color(), HexColor("#FF0000").color());

    // A colour text that is no colour decodes, and draws fully transparent.
    const IconSetting odd = IconSetting::decoded(
        QJsonDocument::fromJson(
            R"({"icon":{"name":"nothing.like.this","offset":[1e308,0],"extra":1},"color":{"value":"GG0000"}})")
            .object());
    EXPECT_EQ(odd.color().color(), QColor(Qt::transparent));
    EXPECT_EQ(odd.icon().offset().width(), 1e308);
    EXPECT_TRUE(odd.icon().image().isNull());
    const QString longText(10000, u'A');
    EXPECT_EQ(IconSetting::decoded(IconSetting(SystemImage("x", {0, 0}), HexColor(longText)).encoded()).color().value(),
              longText);
    EXPECT_EQ(HexColor(longText).color(), QColor(Qt::transparent));

    // Sources: only a setting has one.
    EXPECT_EQ(ImageSource(ImageSource::Setting{setting}).setting(), setting);
    EXPECT_FALSE(ImageSource(ImageSource::SfSymbol{"paintbrush.fill"}).setting().has_value());
    EXPECT_FALSE(ImageSource(ImageSource::Asset{"lut"}).setting().has_value());
}

TEST(IconSettings, DecodingNeedsEveryKeyOfItsType) {
    struct Case {
        const char* json;
        PellixKit::DecodingError::Kind kind;
        const char* path;
    };
    const Case cases[] = {
        {R"({"icon":{"name":"a"},"color":{"value":"FF0000"}})", PellixKit::DecodingError::keyNotFound, "icon.offset"},
        {R"({"icon":{"offset":[0,0]},"color":{"value":"FF0000"}})", PellixKit::DecodingError::keyNotFound, "icon.name"},
        {R"({"icon":{"name":"a","offset":[0,0]}})", PellixKit::DecodingError::keyNotFound, "color"},
        {R"({"icon":{"name":"a","offset":[0,0]},"color":{}})", PellixKit::DecodingError::keyNotFound, "color.value"},
        {R"({"icon":{"name":7,"offset":[0,0]},"color":{"value":"FF0000"}})", PellixKit::DecodingError::typeMismatch,
         "icon.name"},
        {R"({"icon":{"name":"a","offset":[0]},"color":{"value":"FF0000"}})", PellixKit::DecodingError::dataCorrupted,
         "icon.offset"},
        {R"({"icon":{"name":"a","offset":{"width":0,"height":0}},"color":{"value":"FF0000"}})",
         PellixKit::DecodingError::typeMismatch, "icon.offset"},
        {R"({"icon":{"name":"a","offset":[0,"1"]},"color":{"value":"FF0000"}})", PellixKit::DecodingError::typeMismatch,
         "icon.offset[1]"},
        {R"({"icon":"a","color":{"value":"FF0000"}})", PellixKit::DecodingError::typeMismatch, "icon"},
        {R"({"icon":{"name":"a","offset":[0,0]},"color":{"value":null}})", PellixKit::DecodingError::typeMismatch,
         "color.value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            IconSetting::decoded(QJsonDocument::fromJson(c.json).object());
            ADD_FAILURE() << "decoded";
        } catch (const PellixKit::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.codingPath(), QString::fromLatin1(c.path));
        }
    }
    EXPECT_THROW(IconSetting::decoded(QJsonValue(3)), PellixKit::DecodingError);
    // An offset that is no number, as a coder may be handed one.
    QJsonObject icon{{"name", "a"}, {"offset", QJsonArray{std::numeric_limits<double>::quiet_NaN(), 0}}};
    const QJsonObject setting{{"icon", icon}, {"color", QJsonObject{{"value", "FF0000"}}}};
    EXPECT_NO_FATAL_FAILURE({
        try {
            const IconSetting decoded = IconSetting::decoded(setting);
            // Drawn as a tile, it leaves the symbol where it is.
            QImage tile(56, 56, QImage::Format_ARGB32_Premultiplied);
            tile.fill(Qt::transparent);
            QPainter painter(&tile);
            drawIconTile(painter, QRectF(0, 0, 56, 56), decoded, 10, 12);
        } catch (const PellixKit::DecodingError&) {
        }
    });
}

TEST(IconPicker, StartsOnTheColourPageAndNotifiesBeforeEachChange) {
    IconPicker picker(brushInRed(), IconOptions(someIcons(3), someColors()));
    EXPECT_EQ(picker.selectedTab(), IconPicker::Tab::color);
    QList<QString> seen;  // what the publisher gives, then what the model held when it gave it
    QObject::connect(&picker, &IconPicker::selectionWillChange,
                     [&] { seen << QStringLiteral("will:") + picker.selection().color().value(); });
    TLVSharedExtensions::Subscription subscription =
        picker.selectionPublisher().sink([&](const IconSetting& setting) { seen << setting.color().value(); });
    IconSetting blue = picker.selection();
    blue.setColor(HexColor("0000FF"));
    picker.setSelection(blue);
    EXPECT_EQ(seen, (QList<QString>{"FF0000", "will:FF0000", "0000FF"}));
    EXPECT_EQ(picker.selection(), blue);
}

TEST(IconPickerView, FaceOpensAPopoverWhosePagesWriteOnlyWhatTheyName) {
    IconPicker picker(brushInRed(), IconOptions(someIcons(21), someColors()));
    QWidget window;
    auto* view = new IconPickerView(&picker, &window);
    view->move(20, 20);
    window.resize(300, 120);
    window.move(400, 100);
    window.show();
    EXPECT_EQ(view->size(), QSize(66, 66));
    EXPECT_EQ(view->tile()->size(), QSize(56, 56));
    EXPECT_EQ(view->tile()->geometry(), QRect(5, 5, 56, 56));

    // The tile: the colour at 10 % under the symbol in full colour.
    const QImage face = ComponentsInput::drawingOf(*view);
    EXPECT_NEAR(face.pixelColor(8, 33).alpha(), 26, 2);
    EXPECT_EQ(face.pixelColor(8, 33).red(), 255);

    // The brush tilts only while the pointer is over the brush itself.
    ComponentsInput::hover(view->tile(), true);
    EXPECT_FALSE(view->brushHover());
    ComponentsInput::hover(view->brushSymbol(), true);
    EXPECT_TRUE(view->brushHover());
    ComponentsInput::hover(view->brushSymbol(), false);
    EXPECT_FALSE(view->brushHover());

    EXPECT_EQ(ComponentsInput::accessibleOf(view).role, QAccessible::Button);
    EXPECT_EQ(ComponentsInput::accessibleOf(view).name, QStringLiteral("Icon"));
    ComponentsInput::click(view, QPoint(30, 30));
    ASSERT_TRUE(view->showPopover());
    IconPickerPopover* popover = view->popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return popover->isVisible(); }));
    EXPECT_EQ(popover->height(), 180);
    EXPECT_EQ(popover->tabs()->width(), 180);
    EXPECT_EQ(popover->tabs()->tabText(0), QStringLiteral("Color"));
    EXPECT_EQ(popover->tabs()->tabText(1), QStringLiteral("Icon"));
    EXPECT_EQ(popover->tabs()->currentIndex(), 0);
    // Below the face, its middle under the face's middle.
    // (The offscreen platform frames windows with 2 points of its own.)
    EXPECT_NEAR(popover->geometry().top(), view->mapToGlobal(QPoint(0, 66)).y(), 2);
    EXPECT_NEAR(popover->geometry().center().x(), view->mapToGlobal(QPoint(33, 0)).x(), 2);
    TestSupport::keepScreenshot(*popover, QStringLiteral("icon-picker-colors"));

    // Four colours a row, 42 points apart (34 and the spacing), rows 40 apart (24 and 16).
    EXPECT_EQ(popover->colorCell("#FF0000").left() - popover->colorCell("FF0000").left(), 42);
    EXPECT_EQ(popover->colorCell("00FF00").top(), popover->colorCell("FF0000").top());
    EXPECT_EQ(popover->colorCell("0000FF").top() - popover->colorCell("FF0000").top(), 40);

    // A colour: only the colour changes, the popover stays, the face follows.
    const QRect green = popover->colorCell("00FF00");
    ASSERT_FALSE(green.isEmpty());
    ComponentsInput::click(popover->colorGrid()->viewport(), green.center());
    EXPECT_EQ(picker.selection().color(), HexColor("00FF00"));
    EXPECT_EQ(picker.selection().icon(), brushInRed().icon());
    EXPECT_EQ(view->tile()->setting(), picker.selection());
    EXPECT_TRUE(view->showPopover());

    // The check mark only on the exact text: not on "#00ff00" nor on "FF0000" once it is no longer chosen.
    picker.setSelection(IconSetting(picker.selection().icon(), HexColor("FF0000")));
    const auto checked = [&](const QString& value) {
        const QModelIndex index = popover->colorGrid()->indexAt(popover->colorCell(value).center());
        return index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    };
    EXPECT_TRUE(checked("FF0000"));
    EXPECT_FALSE(checked("#FF0000"));
    EXPECT_FALSE(checked("ff0000"));
    // Assistive tools read each swatch by its text, and which one is chosen.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(popover->colorGrid());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("Color"));
    QStringList checkedSwatches, named;
    for (int index = 0; index < grid->childCount(); ++index) {
        QAccessibleInterface* cell = grid->child(index);
        if (!cell) continue;
        named << cell->text(QAccessible::Name);
        if (cell->state().checked) checkedSwatches << cell->text(QAccessible::Name);
    }
    EXPECT_TRUE(named.contains("#FF0000"));
    EXPECT_EQ(checkedSwatches, QStringList{"FF0000"});
    QImage swatches = ComponentsInput::drawingOf(*popover->colorGrid()->viewport());
    const QPoint red = popover->colorCell("FF0000").center(), hashRed = popover->colorCell("#FF0000").center();
    EXPECT_NE(swatches.pixelColor(red).rgb(), swatches.pixelColor(hashRed).rgb());  // the mark: on the chosen one
    EXPECT_EQ(swatches.pixelColor(hashRed), QColor(Qt::red));

    // The icon page: the search field with more than 20 icons; an icon changes only the icon.
    popover->tabs()->setCurrentIndex(1);
    EXPECT_EQ(picker.selectedTab(), IconPicker::Tab::icon);
    ASSERT_NE(popover->searchField(), nullptr);
    EXPECT_EQ(popover->searchField()->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(popover->height(), 180);
    const QRect check = popover->iconCell("checkmark.circle.fill");
    ASSERT_FALSE(check.isEmpty());
    ComponentsInput::click(popover->iconGrid()->viewport(), check.center());
    EXPECT_EQ(picker.selection().icon(), SystemImage("checkmark.circle.fill", {0.1, 0}));
    EXPECT_EQ(picker.selection().color(), HexColor("FF0000"));
    EXPECT_TRUE(view->showPopover());

    // Plain, case-sensitive substring search, kept across openings.
    popover->searchField()->setText("fill");
    EXPECT_EQ(popover->shownIcons(), (QStringList{"paintbrush.fill", "checkmark.circle.fill"}));
    popover->searchField()->setText("Fill");
    EXPECT_TRUE(popover->shownIcons().isEmpty());
    popover->searchField()->setText(".*");
    EXPECT_TRUE(popover->shownIcons().isEmpty());
    popover->searchField()->setText("l.1");
    EXPECT_EQ(popover->shownIcons(), (QStringList{"symbol.10", "symbol.11", "symbol.12", "symbol.13", "symbol.14",
                                                  "symbol.15", "symbol.16", "symbol.17", "symbol.18", "symbol.19"}));
    popover->searchField()->setText("fill");
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
    TestSupport::keepScreenshot(*popover, QStringLiteral("icon-picker-icons"));

    // Dismissed (as a click outside does), the flag follows; opened again on the page last chosen, search kept.
    popover->close();
    EXPECT_FALSE(view->showPopover());
    ComponentsInput::click(view, QPoint(30, 30));
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_EQ(view->popover()->tabs()->currentIndex(), 1);
    EXPECT_EQ(view->popover()->searchField()->text(), QStringLiteral("fill"));
    view->popover()->searchField()->clear();
    EXPECT_EQ(view->popover()->shownIcons().size(), 21);
    EXPECT_EQ(view->popover()->shownIcons().first(), QStringLiteral("paintbrush.fill"));
    // A click on the face closes it again.
    ComponentsInput::click(view, QPoint(30, 30));
    EXPECT_FALSE(view->showPopover());
    EXPECT_EQ(view->popover(), nullptr);
}

TEST(IconPickerView, TwentyIconsNeedNoSearchAndTenThousandOpenAtOnce) {
    IconPicker twenty(brushInRed(), IconOptions(someIcons(20), someColors()));
    IconPickerView small(&twenty);
    small.setShowPopover(true);
    EXPECT_EQ(small.popover()->searchField(), nullptr);
    EXPECT_EQ(small.popover()->shownIcons().size(), 20);
    small.setShowPopover(false);

    IconPicker many(brushInRed(), IconOptions(someIcons(10000), someColors()));
    many.setSelectedTab(IconPicker::Tab::icon);
    IconPickerView large(&many);
    large.show();
    QElapsedTimer clock;
    clock.start();
    large.setShowPopover(true);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return large.popover()->isVisible(); }));
    QCoreApplication::processEvents();
    large.popover()->searchField()->setText("9999");
    EXPECT_EQ(large.popover()->shownIcons(), QStringList{"symbol.9999"});
    large.popover()->searchField()->clear();
    // Cells are drawn as they come into view: opening, searching and showing all again stay quick.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(large.popover()->shownIcons().size(), 10000);
}

TEST(IconTiles, TilesAndImageSourcesAtTheirSizes) {
    const IconSetting setting = brushInRed();
    std::unique_ptr<QWidget> list(image(ImageSource::Setting{setting}, IconUsage::list));
    std::unique_ptr<QWidget> detail(image(ImageSource::Setting{setting}, IconUsage::detail));
    EXPECT_EQ(list->size(), QSize(24, 24));
    EXPECT_EQ(detail->size(), QSize(56, 56));

    // A sheet of tiles to look at: list and detail sizes, each symbol, an offset one.
    QWidget sheet;
    auto* row = new QHBoxLayout(&sheet);
    for (const IconSetting& each :
         {setting, IconSetting(SystemImage("checkmark.circle.fill", {0, 0}), HexColor("22C55E")),
          IconSetting(SystemImage("magnifyingglass", {0.1, -0.05}), HexColor("#1D4ED8"))}) {
        row->addWidget(image(ImageSource::Setting{each}, IconUsage::list), 0, Qt::AlignBottom);
        row->addWidget(image(ImageSource::Setting{each}, IconUsage::detail), 0, Qt::AlignBottom);
    }
    sheet.show();
    TestSupport::keepScreenshot(sheet, QStringLiteral("icon-tiles"));

    // A tile whose colour is no colour shows neither tint nor symbol.
    IconTile clear(IconSetting(setting.icon(), HexColor("nothing")), 56, 10, 12);
    const QImage nothing = ComponentsInput::drawingOf(clear);
    bool blank = true;
    for (int y = 0; y < 56; ++y) {
        for (int x = 0; x < 56; ++x) blank = blank && nothing.pixelColor(x, y).alpha() == 0;
    }
    EXPECT_TRUE(blank);

    // The symbol moves by the offset times the side less the padding: a quarter moves it 11.5 points.
    const auto inkCentre = [](const QImage& picture) {
        qreal sum = 0, weight = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const int alpha = picture.pixelColor(x, y).alpha();
                if (alpha > 128) {
                    sum += x;
                    weight += 1;
                }
            }
        }
        return weight > 0 ? sum / weight : -1;
    };
    IconTile centred(setting, 56, 10, 12),
        moved(IconSetting(SystemImage("paintbrush.fill", {0.25, 0}), setting.color()), 56, 10, 12);
    EXPECT_NEAR(inkCentre(ComponentsInput::drawingOf(moved)) - inkCentre(ComponentsInput::drawingOf(centred)), 11.5,
                0.6);
    IconTile far(IconSetting(SystemImage("paintbrush.fill", {1e308, -1e308}), setting.color()), 56, 10, 12);
    EXPECT_EQ(inkCentre(ComponentsInput::drawingOf(far)), -1);  // off the tile

    // The module's symbols are the program's own pictures; unknown names draw nothing.
    for (const char* name : {"paintbrush.fill", "checkmark.circle.fill", "magnifyingglass"}) {
        EXPECT_FALSE(systemSymbol(name).isNull()) << name;
    }
    EXPECT_TRUE(systemSymbol("no.such.symbol").isNull());
    EXPECT_TRUE(systemSymbol("../images/lut").isNull());
    EXPECT_FALSE(ImageSource(ImageSource::Asset{"lut"}).image().isNull());
    EXPECT_TRUE(ImageSource(ImageSource::Asset{"no such picture"}).image().isNull());
    EXPECT_NO_THROW(ImageSource(ImageSource::ContentType{QMimeDatabase().mimeTypeForName("video/quicktime")}).image());
}

TEST(IconTiles, ADiskSourceReadsLocalImageFilesOnly) {
    QTemporaryDir folder;
    const QString png = folder.filePath("icon.png");
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(png));
    QFile text(folder.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    const QIcon fallback = systemSymbol("magnifyingglass");
    const auto shows = [](const ImageSource& source) { return source.image().pixmap(QSize(16, 16)).toImage(); };
    const QImage expectedFallback = fallback.pixmap(QSize(16, 16)).toImage();

    const QImage read = shows(ImageSource::Disk{QUrl::fromLocalFile(png), "magnifyingglass"});
    EXPECT_EQ(read.pixelColor(read.width() / 2, read.height() / 2), QColor(Qt::blue));
    std::unique_ptr<QWidget> view(
        image(ImageSource::Disk{QUrl::fromLocalFile(png), "magnifyingglass"}, IconUsage::list));
    EXPECT_EQ(view->sizeHint(), QSize(8, 4));

    // A real picture padded past the size a picture may have (sparse: nothing is written).
    const QString big = folder.filePath("big.png");
    ASSERT_TRUE(QFile::copy(png, big));
    QFile padded(big);
    ASSERT_TRUE(padded.resize(ImageSource::kMaximumImageFileSize + 1));

    for (const QUrl& url :
         {QUrl::fromLocalFile(folder.filePath("missing.png")), QUrl::fromLocalFile(text.fileName()),
          QUrl::fromLocalFile(big), QUrl::fromLocalFile(folder.path()), QUrl("https://example.invalid/icon.png"),
          QUrl("/dev/zero"), QUrl::fromLocalFile("/dev/zero")}) {
        SCOPED_TRACE(url.toString().toStdString());
        EXPECT_EQ(shows(ImageSource::Disk{url, "magnifyingglass"}), expectedFallback);
    }
}
