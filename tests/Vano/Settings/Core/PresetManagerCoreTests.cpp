// The preset manager's rules over a temporary Application Support folder: imports (and the files they refuse in one
// alert), deletion by the first selected preset, renaming that rewrites one file only, drops and drags.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "TLVSharedModels/Alert.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/Core/XQVanoPresetManagerWindowController.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedDataDir.h"

namespace PresetManagerCoreTests {

QByteArray presetJSON(const QString& name, const QString& uuid) {
    return QStringLiteral(R"({"UUID": "%1", "presetName": "%2", "videosettings": {"videocodec": "apcn"},
                             "audiosettings": {"audiocodec": "lpcm"}, "futureKey": [1, 2]})")
        .arg(uuid, name)
        .toUtf8();
}

using TestSupport::readWholeFile;
using TestSupport::writeWholeFile;

class PresetManager : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(userFolder()).isDir());
        XQVanoPresetManagerPorts ports;
        ports.alerts = alerts_;
        ports.choosePresetFiles = [this](std::function<void(const QList<QUrl>&)> completion) { completion(chosen_); };
        manager_ = std::make_unique<XQVanoPresetManagerWindowController>(std::move(ports));
    }
    static QString userFolder() { return XQVanoBatchPreset::userPresetFolder(); }
    static QString userPath(const QString& name) { return QDir(userFolder()).filePath(name); }
    QString outside(const QString& name) const { return temp_.filePath(name); }
    // The rows of the user's presets, by name.
    int rowOf(const QString& name) const {
        const auto& presets = manager_->presets();
        for (int row = 0; row < presets.size(); ++row)
            if (presets[row]->presetName() == name) return row;
        return -1;
    }
    int firstBuiltInRow() const {
        const auto& presets = manager_->presets();
        for (int row = 0; row < presets.size(); ++row)
            if (presets[row]->builtIn()) return row;
        return -1;
    }
    QStringList userNames() const {
        QStringList names;
        for (const auto& preset : manager_->presets())
            if (!preset->builtIn()) names << preset->presetName();
        return names;
    }

    QTemporaryDir temp_;
    TestSupport::ScopedDataDir data_{temp_.filePath("data")};
    QList<QUrl> chosen_;
    std::shared_ptr<TLVSharedModels::AlertPresenter> alerts_ = TLVSharedModels::AlertPresenter::make();
    std::unique_ptr<XQVanoPresetManagerWindowController> manager_;
};

}  // namespace PresetManagerCoreTests

using namespace PresetManagerCoreTests;

TEST_F(PresetManager, ImportsParseFirstAndReportWhatTheyLeaveOutInOneAlert) {
    ASSERT_TRUE(writeWholeFile(userPath("Mine.vlpreset"), presetJSON("Mine", "AAAA-1")));
    manager_->windowDidLoad();
    const qsizetype listed = manager_->presets().size();
    EXPECT_GT(firstBuiltInRow(), -1);

    // A valid file, one named as a listed preset's file, one with a listed preset's UUID, a text that is no preset,
    // a file of 33 MB and a folder with the extension.
    ASSERT_TRUE(writeWholeFile(outside("New.vlpreset"), presetJSON("New", "BBBB-2")));
    QDir().mkpath(outside("other"));
    ASSERT_TRUE(writeWholeFile(outside("other/Mine.vlpreset"), presetJSON("Mine again", "CCCC-3")));
    ASSERT_TRUE(writeWholeFile(outside("Twin.vlpreset"), presetJSON("Twin", "AAAA-1")));
    ASSERT_TRUE(writeWholeFile(outside("Notes.vlpreset"), "these are not settings"));
    {
        QFile big(outside("Big.vlpreset"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(33LL * 1024 * 1024));
    }
    QDir().mkpath(outside("Folder.vlpreset"));
    const QByteArray mine = readWholeFile(userPath("Mine.vlpreset"));

    chosen_ = {QUrl::fromLocalFile(outside("New.vlpreset")),  QUrl::fromLocalFile(outside("other/Mine.vlpreset")),
               QUrl::fromLocalFile(outside("Twin.vlpreset")), QUrl::fromLocalFile(outside("Notes.vlpreset")),
               QUrl::fromLocalFile(outside("Big.vlpreset")),  QUrl::fromLocalFile(outside("Folder.vlpreset"))};
    manager_->addItem();

    EXPECT_EQ(manager_->presets().size(), listed + 1) << "the list is read again";
    EXPECT_EQ(userNames(), QStringList({"Mine", "New"}));
    EXPECT_EQ(readWholeFile(userPath("New.vlpreset")), readWholeFile(outside("New.vlpreset"))) << "copied as it is";
    EXPECT_EQ(readWholeFile(userPath("Mine.vlpreset")), mine) << "the existing file stays untouched";
    EXPECT_EQ(QDir(userFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"Mine.vlpreset", "New.vlpreset"}))
        << "no working file is left behind";

    ASSERT_TRUE(alerts_->details().has_value());
    EXPECT_EQ(alerts_->details()->title(), "5 presets were not imported");
    const QString message = alerts_->details()->message();
    for (const char* line : {"“Mine.vlpreset”: A preset file of this name is in your presets already.",
                             "“Twin.vlpreset”: It is the preset “Mine” (the same UUID), which is listed already.",
                             "“Notes.vlpreset”: It is not a preset.", "“Big.vlpreset”: It is larger than 32 MB",
                             "“Folder.vlpreset”: It is a folder"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(line))) << message.toStdString() << "\nlacks " << line;
    EXPECT_FALSE(message.contains("New.vlpreset"));

    // A valid import alone shows nothing.
    alerts_->setDetails(std::nullopt);
    ASSERT_TRUE(writeWholeFile(outside("Third.vlpreset"), presetJSON("Third", "DDDD-4")));
    chosen_ = {QUrl::fromLocalFile(outside("Third.vlpreset"))};
    manager_->addItem();
    EXPECT_EQ(userNames(), QStringList({"Mine", "New", "Third"}));
    EXPECT_FALSE(alerts_->details().has_value());
    // A cancelled panel imports nothing.
    chosen_ = {};
    manager_->addItem();
    EXPECT_EQ(userNames().size(), 3);
}

TEST_F(PresetManager, DeletionGoesByTheFirstSelectedPresetAndRemovesOnlyTheUsers) {
    // Names sort the list: two users' presets before every built-in one, one after them all.
    ASSERT_TRUE(writeWholeFile(userPath("A.vlpreset"), presetJSON("Aardvark", "A-1")));
    ASSERT_TRUE(writeWholeFile(userPath("B.vlpreset"), presetJSON("Abacus", "B-2")));
    ASSERT_TRUE(writeWholeFile(userPath("Z.vlpreset"), presetJSON("Zebra", "Z-3")));
    manager_->windowDidLoad();
    const int a = rowOf("Aardvark");
    const int b = rowOf("Abacus");
    const int builtIn = firstBuiltInRow();
    const int z = rowOf("Zebra");
    ASSERT_TRUE(a < b && b < builtIn && builtIn < z);
    QList<bool> changes;
    QObject::connect(manager_.get(), &XQVanoPresetManagerWindowController::canDeleteSelectedItemChanged,
                     [&](bool can) { changes << can; });

    // A built-in preset first in the list's order: no deletion, whatever user preset follows it.
    manager_->tableViewSelectionDidChange({z, builtIn});
    EXPECT_FALSE(manager_->canDeleteSelectedItem());
    manager_->tableViewSelectionDidChange({a});
    EXPECT_TRUE(manager_->canDeleteSelectedItem());
    manager_->tableViewSelectionDidChange({});
    EXPECT_FALSE(manager_->canDeleteSelectedItem());
    EXPECT_EQ(changes, QList<bool>({true, false}));

    // Users first and a built-in one later: only the users' presets go.
    const qsizetype listed = manager_->presets().size();
    const QString builtInFile = manager_->presets()[builtIn]->presetPath().toLocalFile();
    manager_->tableViewSelectionDidChange({builtIn, b, a});
    EXPECT_TRUE(manager_->canDeleteSelectedItem());
    manager_->deleteItem();
    EXPECT_TRUE(QFileInfo::exists(builtInFile));
    EXPECT_FALSE(QFileInfo::exists(userPath("A.vlpreset")));
    EXPECT_FALSE(QFileInfo::exists(userPath("B.vlpreset")));
    EXPECT_EQ(userNames(), QStringList({"Zebra"}));
    EXPECT_EQ(manager_->presets().size(), listed - 2);
    EXPECT_FALSE(manager_->canDeleteSelectedItem()) << "the list was read again, nothing selected";
}

// A rename rewrites that preset's file alone and gives the file the new name, so a copy dragged out of the list
// arrives under it; a name whose file is taken gets the next free one, and no other file is ever replaced.
TEST_F(PresetManager, ARenameRewritesThatPresetsFileAloneUnderItsNewName) {
    ASSERT_TRUE(writeWholeFile(userPath("First.vlpreset"), presetJSON("First", "F-1")));
    ASSERT_TRUE(writeWholeFile(userPath("Second.vlpreset"), presetJSON("Second", "S-2")));
    manager_->windowDidLoad();
    const QByteArray second = readWholeFile(userPath("Second.vlpreset"));
    const QDateTime secondTime = QFileInfo(userPath("Second.vlpreset")).lastModified();
    XQVanoPresetListModel& model = manager_->presetController();
    const QModelIndex first = model.index(rowOf("First"));
    const QModelIndex builtIn = model.index(firstBuiltInRow());
    EXPECT_TRUE(model.flags(first) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(builtIn) & Qt::ItemIsEditable) << "built-in rows are not editable";
    EXPECT_FALSE(model.setData(builtIn, "Hijacked", Qt::EditRole));

    const XQVanoBatchPresetPtr renamed = manager_->presets().at(first.row());
    // Each rename: the name shown, the file it is in now, and no file of another preset touched.
    const struct {
        const char* name;
        QString file;
    } renames[] = {
        {"Renamed", "Renamed.vlpreset"},
        {"", "Unnamed Preset.vlpreset"},
        // Another preset's file has that name: the next free one, that file left as it is.
        {"Second", "Second 2.vlpreset"},
        // Named after the preset already: it stays where it is.
        {"Second", "Second 2.vlpreset"},
    };
    for (const auto& rename : renames) {
        SCOPED_TRACE(rename.name);
        QThread::msleep(20);
        model.setData(first, rename.name, Qt::EditRole);
        EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(),
                  QString(rename.name).isEmpty() ? "Unnamed Preset" : rename.name);
        EXPECT_EQ(renamed->presetPath().toLocalFile(), userPath(rename.file)) << "the row's drag offers this file";
        const XQVanoBatchPresetPtr reread =
            XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(userPath(rename.file)));
        ASSERT_NE(reread, nullptr);
        EXPECT_EQ(reread->presetName(), model.data(first, Qt::DisplayRole).toString());
        EXPECT_EQ(reread->UUIDString(), "F-1");
        EXPECT_EQ(readWholeFile(userPath("Second.vlpreset")), second) << "nobody edited it: never rewritten";
        EXPECT_EQ(QFileInfo(userPath("Second.vlpreset")).lastModified(), secondTime);
        EXPECT_EQ(QDir(userFolder()).entryList(QDir::Files).size(), 2) << "moved, not copied";
    }

    // The same name writes nothing.
    const QDateTime renamedTime = QFileInfo(userPath("Second 2.vlpreset")).lastModified();
    QThread::msleep(20);
    EXPECT_FALSE(model.setData(first, "Second", Qt::EditRole));
    EXPECT_EQ(QFileInfo(userPath("Second 2.vlpreset")).lastModified(), renamedTime);

    // A file that cannot be written (for any user: the folder's place is taken by a file): the error is shown, the
    // name shown stays the stored one.
    ASSERT_TRUE(QDir().rename(userFolder(), outside("moved")));
    ASSERT_TRUE(writeWholeFile(userFolder(), "not a folder"));
    EXPECT_FALSE(model.setData(first, "Nowhere", Qt::EditRole));
    ASSERT_TRUE(alerts_->details().has_value());
    EXPECT_EQ(alerts_->details()->message(),
              QStringLiteral("Could not write preset to file %1").arg(userPath("Second 2.vlpreset")));
    EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), "Second");
}

TEST_F(PresetManager, DropsTakeLowerCasePresetFilesAndDragsOfferCopiesOfTheFiles) {
    manager_->windowDidLoad();
    ASSERT_TRUE(writeWholeFile(outside("Drop.vlpreset"), presetJSON("Dropped", "D-1")));
    ASSERT_TRUE(writeWholeFile(outside("Capital.VLPRESET"), presetJSON("Capital", "C-1")));
    ASSERT_TRUE(writeWholeFile(outside("clip.mov"), "movie"));
    const QUrl preset = QUrl::fromLocalFile(outside("Drop.vlpreset"));
    const QUrl capital = QUrl::fromLocalFile(outside("Capital.VLPRESET"));
    const QUrl movie = QUrl::fromLocalFile(outside("clip.mov"));
    const QUrl remote(QStringLiteral("https://example.invalid/Remote.vlpreset"));

    EXPECT_EQ(manager_->validateDrop({movie, preset}), Qt::CopyAction);
    EXPECT_EQ(manager_->validateDrop({movie}), Qt::IgnoreAction);
    EXPECT_EQ(manager_->validateDrop({capital}), Qt::IgnoreAction) << "the extension exactly, in lower case";
    EXPECT_EQ(manager_->validateDrop({remote}), Qt::IgnoreAction) << "local files only";

    XQVanoPresetListModel& model = manager_->presetController();
    QMimeData dropped;
    dropped.setUrls({movie, capital, preset});
    EXPECT_TRUE(model.canDropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
    EXPECT_TRUE(model.dropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
    EXPECT_EQ(userNames(), QStringList({"Dropped"})) << "only the preset";
    EXPECT_FALSE(alerts_->details().has_value());
    QMimeData movieOnly;
    movieOnly.setUrls({movie});
    EXPECT_FALSE(model.canDropMimeData(&movieOnly, Qt::CopyAction, -1, -1, {}));

    // Out: the files themselves, copy only; built-in rows carry the lock.
    const int user = rowOf("Dropped");
    const int builtIn = firstBuiltInRow();
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction);
    EXPECT_EQ(model.mimeTypes(), QStringList({"text/uri-list"}));
    std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(user), model.index(builtIn)}));
    ASSERT_EQ(dragged->urls().size(), 2);
    EXPECT_EQ(dragged->urls()[0], manager_->presets()[builtIn]->presetPath()) << "in row order";
    EXPECT_EQ(dragged->urls()[1], QUrl::fromLocalFile(userPath("Drop.vlpreset")));
    EXPECT_FALSE(model.data(model.index(builtIn), Qt::DecorationRole).value<QImage>().isNull());
    EXPECT_FALSE(model.data(model.index(user), Qt::DecorationRole).isValid());

    int ended = 0;
    QObject::connect(manager_.get(), &XQVanoPresetManagerWindowController::endSheetRequested,
                     [&](int code) { ended = code; });
    manager_->ok();
    EXPECT_EQ(ended, -1002);
}
