// The styled progress bar's share and colours, the feature library sheet's filling and confirming, the
// progress list's "Show in Finder..." over each kind of entry, and the plain progress entry.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <thread>

#include "FakePorts.h"
#include "Vano/MainWindow/Core/XQStyledProgressLook.h"
#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/Core/XQVanoLibraryManagerController.h"
#include "Vano/MainWindow/Core/XQVanoProgressSidebarMenu.h"
#include "tests/support/QtPrinters.h"

using TLVSystemServicesInjection::SystemWorkspace;

namespace {

using RecordingWorkspace = FakePorts::Workspace;

// Adds nothing to XQVanoFileConverter, so its dynamic type is the one difference. The menu test
// gives it a destination that exists on disk and still expects a disabled item, which shows that
// the choice depends on the kind of entry and not just on the destination.
class SpecialConverter : public XQVanoFileConverter {};

// Stands in for the window a sheet belongs to. It has to be a QObject as well as an
// XQVanoSheetParent because setDelegate() takes both. Keeping a list of codes rather than the last
// one lets a test catch a sheet that ends twice.
class RecordingSheetParent : public QObject, public XQVanoSheetParent {
public:
    QList<int> codes;
    void endSheet(QObject*, int returnCode) override { codes << returnCode; }
};

const QColor kBlueFill = QColor::fromRgbF(0.5f, 0.7f, 1.0f), kBlueOutline = QColor::fromRgbF(0.2f, 0.3f, 0.7f);
const QColor kGreenFill = QColor::fromRgbF(0.5f, 1.0f, 0.5f), kGreenOutline = QColor::fromRgbF(0.2f, 0.7f, 0.3f);
const QColor kGreyFill = QColor::fromRgbF(0.6f, 0.6f, 0.6f), kGreyOutline = QColor::fromRgbF(0.4f, 0.4f, 0.4f);

}  // namespace

TEST(StyledProgress, ShareAndColours) {
    const QColor red = QColor::fromRgbF(0.8f, 0.0f, 0.0f);
    // The expected outline of an overload colour lies a tenth of the way from the fill to white:
    // 0.8 + 0.1 * (1 - 0.8) = 0.82 for red, and 0 + 0.1 * 1 = 0.1 for green and blue.
    const QColor redOutline = QColor::fromRgbF(0.82f, 0.1f, 0.1f);
    const struct {
        const char* name;
        bool enabled;
        QColor overload;
        double value, minimum, maximum;
        // The share is (value - minimum) / (maximum - minimum), held between 0 and 1: 75 in
        // 50..150 gives 25 / 100 = 0.25, while 180 would give 1.3 and ends at 1. Equal or reversed
        // bounds have no usable span, so the cases expect 0 and the unfinished blue rather than
        // green.
        double fraction;
        QColor fill, outline;
    } cases[] = {
        {"99.9 % stays blue", true, {}, 0.999, 0, 1, 0.999, kBlueFill, kBlueOutline},
        {"exactly full turns green", true, {}, 100, 0, 100, 1, kGreenFill, kGreenOutline},
        {"disabled is grey whatever its value", false, {}, 100, 0, 100, 1, kGreyFill, kGreyOutline},
        {"an overload colour wins over full", true, red, 100, 0, 100, 1, red, redOutline},
        {"an overload colour wins over disabled", false, red, 10, 0, 100, 0.1, red, redOutline},
        {"the share counts from the minimum", true, {}, 75, 50, 150, 0.25, kBlueFill, kBlueOutline},
        {"at the minimum it is empty", true, {}, 50, 50, 150, 0, kBlueFill, kBlueOutline},
        {"past the maximum it is full", true, {}, 180, 50, 150, 1, kGreenFill, kGreenOutline},
        {"below the minimum it is empty", true, {}, -5, 0, 1, 0, kBlueFill, kBlueOutline},
        {"equal bounds draw an empty bar", true, {}, 5, 5, 5, 0, kBlueFill, kBlueOutline},
        {"reversed bounds draw an empty bar", true, {}, 5, 10, 0, 0, kBlueFill, kBlueOutline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto look = XQStyledProgressLook::lookFor(c.enabled, c.overload, c.value, c.minimum, c.maximum);
        EXPECT_DOUBLE_EQ(look.fraction, c.fraction);
        // Comparing through rgba() brings both colours to eight bits per channel, so tiny
        // differences in how a float channel was computed do not matter.
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(look.outline.rgba(), c.outline.rgba());
    }
}

TEST(LibrarySheet, FillsInTheFixedOrderAndHandsBackWhatIsOn) {
    const QString lut = "com.vuvezezovuzu.vellorin.lutenable", overlay = "com.vuvezezovuzu.vellorin.overlay",
                  mirror = "com.vuvezezovuzu.vellorin.folderhierarchy", retime = "com.vuvezezovuzu.vellorin.retiming";
    const struct {
        const char* name;
        // No value means that setEnabledItemIDs() is not called at all, which is a different path
        // from passing an empty list. Both must leave the nine items off.
        std::optional<QStringList> given;
        QStringList switchOn;  // by the user, in this order
        QStringList switchOff;
        QStringList handedBack;
    } cases[] = {
        {"none given: nine off, confirming hands back none", std::nullopt, {}, {}, {}},
        {"the fixed order, not the order of the clicks",
         QStringList(),
         {mirror, lut, overlay},
         {},
         {overlay, lut, mirror}},
        {"given ones start on", QStringList{retime, lut}, {}, {retime}, {lut}},
        {"an unknown identifier is left out", QStringList{"elsewhere", lut}, {}, {}, {lut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XQVanoCollectionViewModel browser;
        browser.registerViewControllerClass<XQVanoCollectionItemViewController>(XQVanoLibraryItem::staticMetaObject);
        RecordingSheetParent parent;
        XQVanoLibraryManagerController sheet;
        sheet.setDelegate(&parent, &parent);
        sheet.setLibraryBrowser(&browser);
        // The identifiers go in before windowDidLoad(), because the items are expected to be on or
        // off as soon as the sheet has filled itself.
        if (c.given) sheet.setEnabledItemIDs(*c.given);
        sheet.windowDidLoad();
        const auto items = sheet.libraryItems();
        // This has to stop the case when it fails: first() and last() below may not be called on
        // an empty list.
        ASSERT_EQ(items.size(), 9);
        EXPECT_EQ(items.first()->itemID(), overlay);
        EXPECT_EQ(items.last()->itemID(), mirror);
        EXPECT_EQ(browser.itemCount(), 9);
        EXPECT_TRUE(sheet.libraryItemsController().selectionIndexes().isEmpty());
        for (const auto& item : items) {
            // Without a given list the left side of && is already false, so the optional is not
            // dereferenced. "elsewhere" matches none of the nine items and therefore switches
            // nothing on.
            EXPECT_EQ(item->enabled(), c.given && c.given->contains(item->itemID())) << item->itemID().toStdString();
        }
        // Gives a null pointer for an identifier the sheet does not hold, and the loops below
        // dereference the result directly. New cases may therefore name only identifiers of the
        // sheet in switchOn and switchOff.
        const auto byID = [&](const QString& id) {
            for (const auto& item : items) {
                if (item->itemID() == id) return item;
            }
            return XQVanoLibraryItemPtr();
        };
        for (const QString& id : c.switchOn) byID(id)->setEnabled(true);
        for (const QString& id : c.switchOff) byID(id)->setEnabled(false);
        sheet.add();
        EXPECT_EQ(sheet.enabledItemIDs(), c.handedBack);
        // Comparing the whole list checks two things at once: the code is -1002, and the parent
        // was told of the end exactly once.
        EXPECT_EQ(parent.codes, QList<int>{-1002});
    }
    // With its parent window gone, confirming still collects and ends nothing.
    XQVanoLibraryManagerController orphan;
    {
        RecordingSheetParent parent;
        orphan.setDelegate(&parent, &parent);
    }
    // The inner block has destroyed the parent by now while the sheet lives on. The sheet must
    // notice this by itself, as nobody called setDelegate() again, and delegate() must read null
    // instead of pointing at the dead object.
    orphan.windowDidLoad();
    orphan.add();
    EXPECT_EQ(orphan.delegate(), nullptr);
}

TEST(ProgressSidebarMenu, ShowInFinderOverEachKindOfEntry) {
    QTemporaryDir dir;
    const QString written = dir.filePath("written.mov");
    // Creates an empty file; the temporary QFile closes it at the end of the statement. Its
    // existence is what separates this case from "later.mov", which is never created and so leads
    // to the folder being opened.
    QFile(written).open(QIODevice::WriteOnly);
    const auto converterTo = [](const QString& path) {
        auto converter = std::make_shared<XQVanoFileConverter>();
        converter->setDestinationURL(QUrl::fromLocalFile(path));
        return converter;
    };
    auto special = std::make_shared<SpecialConverter>();
    special->setDestinationURL(QUrl::fromLocalFile(written));
    const struct {
        const char* name;
        Platform::ObjectPtr entry;
        bool enabled;
        QList<QList<QUrl>> revealed;
        QList<QUrl> opened;
    } cases[] = {
        {"a written output is shown selected", converterTo(written), true, {{QUrl::fromLocalFile(written)}}, {}},
        {"a missing output opens its folder",
         converterTo(dir.filePath("later.mov")),
         true,
         {},
         {QUrl::fromLocalFile(dir.path())}},
        {"other work", std::make_shared<XQVanoGenericItemProgress>(), false, {}, {}},
        {"a kind of conversion of its own", special, false, {}, {}},
        {"empty space", nullptr, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWorkspace workspace;
        // The caller owns the returned item, hence the unique_ptr. An item comes back for a null
        // entry too, just disabled. The workspace is declared first so that it outlives the item,
        // whose action uses it.
        std::unique_ptr<XQVanoBlockMenuItem> item(XQVanoProgressSidebarMenu::showInFinderItem(c.entry, workspace));
        EXPECT_EQ(item->text(), "Show in Finder...");
        EXPECT_TRUE(item->shortcut().isEmpty());
        EXPECT_EQ(item->isEnabled(), c.enabled);
        if (c.enabled) item->trigger();
        EXPECT_EQ(workspace.revealed, c.revealed);
        EXPECT_EQ(workspace.opened, c.opened);
    }
}

TEST(GenericItemProgress, APlainHolderThatAnnouncesItsChanges) {
    XQVanoGenericItemProgress entry;
    EXPECT_EQ(entry.progressType(), 0);
    EXPECT_EQ(entry.status(), 0);
    EXPECT_EQ(entry.progress(), 0.0f);
    EXPECT_EQ(entry.error(), nullptr);
    EXPECT_TRUE(entry.progressLabelString().isNull());
    EXPECT_TRUE(entry.batchID().isNull());
    EXPECT_TRUE(entry.tolvaneTallyportTransferID().isNull());

    int statusChanges = 0, errorChanges = 0;
    // Connected without a context object, these lambdas run on whichever thread emits the signal.
    // The counters are therefore checked before the writer thread starts and are not read
    // afterwards.
    QObject::connect(&entry, &XQVanoGenericItemProgress::statusChanged, [&] { ++statusChanges; });
    QObject::connect(&entry, &XQVanoGenericItemProgress::errorChanged, [&] { ++errorChanges; });
    XQVanoBatchItemProgress& asEntry = entry;
    asEntry.setStatus(1);
    // Setting the same status again must stay silent: the two calls have to add up to a single
    // statusChanged.
    asEntry.setStatus(1);
    asEntry.setProgressType(1);
    asEntry.setProgress(0.25f);
    const auto error = Platform::makeError(QStringLiteral("XQVanoClipFatal"), -1, QStringLiteral("No"));
    asEntry.setError(error);
    asEntry.setProgressLabelString(QStringLiteral("Preparing clips"));
    const QUuid batch = QUuid::createUuid();
    asEntry.setBatchID(batch);
    EXPECT_EQ(statusChanges, 1);
    EXPECT_EQ(errorChanges, 1);
    EXPECT_EQ(entry.status(), 1);
    EXPECT_EQ(entry.progressType(), 1);
    EXPECT_EQ(entry.progress(), 0.25f);
    EXPECT_EQ(entry.error(), error);  // held, not copied
    // Reads by name through Qt's meta-object system. If the name were not a property, property()
    // would give an invalid QVariant, whose string is empty, and the comparison would fail.
    EXPECT_EQ(entry.property("progressLabelString").toString(), "Preparing clips");
    EXPECT_EQ(entry.batchID(), batch);

    // A conversion's queue writes while the main thread reads.
    std::thread writer([&] {
        // The last turn has i = 499 and leaves the label "499", which is checked after the join.
        // Status runs through 0 to 4, and the error alternates between a shared object and null,
        // so the reader meets its pointer being replaced.
        for (int i = 0; i < 500; ++i) {
            asEntry.setStatus(i % 5);
            asEntry.setProgress(float(i) / 500);
            asEntry.setError(i % 2 ? error : nullptr);
            asEntry.setProgressLabelString(QString::number(i));
        }
    });
    // EXPECT rather than ASSERT matters here: returning from the test before join() would destroy
    // a joinable std::thread, and that terminates the process.
    for (int i = 0; i < 500; ++i) {
        EXPECT_LE(entry.status(), 4);
        (void)entry.error();
        (void)entry.progressLabelString();
    }
    writer.join();
    EXPECT_EQ(entry.progressLabelString(), "499");
}
