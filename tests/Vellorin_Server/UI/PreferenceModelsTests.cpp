// The models of the preference panes without widgets: what the General model shows and writes for each stored
// value, the strict job-count parser, the Advanced model's master switch that leaves the settings in effect (a
// span stays unjoined), values read only when a model is made, the Tallyport address that must be http or https,
// a write that does not reach the settings file, and a settings file that cannot be parsed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Frameworks/TLVTallyport/TLVTallyport.h"
#include "Frameworks/TLVTallyport/TallyportPreferences.h"
#include "Platform/UserDefaults.h"
#include "TLVSharedModels/Alert.h"
#include "Vellorin_Server/AdvancedPreferencesModel.h"
#include "Vellorin_Server/GeneralPreferencesModel.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"
#include "tests/PellixKit/ClipDiscovery/CardTree.h"
#include "tests/support/RecordingWorkspace.h"

using TLVSystemServicesInjection::PreferencesStore;
using Vellorin_Server::AdvancedPreferencesModel;
using Vellorin_Server::GeneralPreferencesModel;

namespace {

// Preferences in a file of the test's own, with the defaults the application registers for the General pane.
class PrivatePreferences : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<Platform::UserDefaults>(iniPath());
        defaults->registerDefaults(
            {{"maxThreadCount", 0}, {"audioBitDepth", 24}, {"writeALEFiles", false}, {"disableHardwareCodec", false}});
    }
    QString iniPath() const { return folder.filePath("Vellorin.ini"); }
    std::shared_ptr<PreferencesStore> store() const { return std::make_shared<PreferencesStore>(defaults.get()); }
    std::unique_ptr<GeneralPreferencesModel> general() const {
        return std::make_unique<GeneralPreferencesModel>(store());
    }

    QTemporaryDir folder;
    std::unique_ptr<Platform::UserDefaults> defaults;
};

}  // namespace

// What the General model shows for what is stored, and what each choice writes; the restart hint follows the
// job count the process started with.
TEST_F(PrivatePreferences, GeneralModelShowsAndWritesEachPreference) {
    {
        const auto model = general();
        EXPECT_EQ(model->parallelJobCount(), "Automatic");
        EXPECT_EQ(model->parallelJobCountOptions(), (QStringList{"Automatic", "1", "2", "4", "8"}));
        EXPECT_EQ(model->audioBitDepth(), "24bit");
        EXPECT_EQ(model->audioBitDepthOptions(), (QStringList{"24bit", "16bit"}));
        EXPECT_FALSE(model->writeALEFiles());
        EXPECT_FALSE(model->disableHardwareAcceleration()) << "the hardware switch shows ON";
        EXPECT_FALSE(model->needsRestart());
        EXPECT_FALSE(defaults->hasStoredValue("maxThreadCount")) << "made, it writes nothing";

        int hints = 0;
        QObject::connect(model.get(), &GeneralPreferencesModel::needsRestartChanged, [&] { ++hints; });
        model->setParallelJobCount("8");
        EXPECT_EQ(defaults->objectForKey("maxThreadCount").toLongLong(), 8);
        EXPECT_TRUE(model->needsRestart());
        model->setParallelJobCount("Automatic");
        EXPECT_EQ(defaults->integerForKey("maxThreadCount"), 0);
        EXPECT_FALSE(model->needsRestart());
        EXPECT_EQ(hints, 2);

        model->setAudioBitDepth("16bit");
        EXPECT_EQ(defaults->integerForKey("audioBitDepth"), 16);
        EXPECT_FALSE(model->needsRestart());
        model->setAudioBitDepth("deep");
        EXPECT_EQ(defaults->integerForKey("audioBitDepth"), 16) << "a text that is no number leaves it";
        model->setDisableHardwareAcceleration(true);
        EXPECT_TRUE(defaults->boolForKey("disableHardwareCodec")) << "the switch OFF writes YES";
        model->setDisableHardwareAcceleration(false);
        EXPECT_FALSE(defaults->boolForKey("disableHardwareCodec"));
        EXPECT_TRUE(defaults->hasStoredValue("disableHardwareCodec"));
        EXPECT_FALSE(defaults->hasStoredValue("writeALEFiles"));
        model->setWriteALEFiles(false);
        EXPECT_TRUE(defaults->hasStoredValue("writeALEFiles")) << "an unchanged value is written too";
        model->setWriteALEFiles(true);
        EXPECT_TRUE(defaults->boolForKey("writeALEFiles"));
    }

    // A launch with 2: "Automatic" writes 0 and needs a restart.
    defaults->setInteger(2, "maxThreadCount");
    auto model = general();
    EXPECT_EQ(model->parallelJobCount(), "2");
    model->setParallelJobCount("Automatic");
    EXPECT_EQ(defaults->integerForKey("maxThreadCount"), 0);
    EXPECT_TRUE(model->needsRestart());

    // Values not among the options show as their text.
    defaults->setInteger(3, "maxThreadCount");
    defaults->setInteger(32, "audioBitDepth");
    model = general();
    EXPECT_EQ(model->parallelJobCount(), "3");
    EXPECT_EQ(model->audioBitDepth(), "32bit");
    EXPECT_FALSE(model->needsRestart());

    // Nothing stored or registered under "audioBitDepth": "24bit", nothing written.
    Platform::UserDefaults bare(folder.filePath("bare.ini"));
    const GeneralPreferencesModel unregistered(std::make_shared<PreferencesStore>(&bare));
    EXPECT_EQ(unregistered.audioBitDepth(), "24bit");
    EXPECT_FALSE(bare.hasStoredValue("audioBitDepth"));
}

TEST(GeneralPreferences, JobCountFromStringIsStrict) {
    const std::vector<std::pair<QString, qint64>> cases = {
        {"Automatic", 0},
        {"4", 4},
        {"+4", 4},
        {"-1", -1},
        {"", 0},
        {"4 ", 0},
        {" 4", 0},
        {"+", 0},
        {"+-4", 0},
        {"0x10", 0},
        {QString::fromUtf8("\u0664"), 0},  // an Arabic-Indic four
        {"99999999999999999999", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GeneralPreferencesModel::jobCountFromString(text), expected) << text.toStdString();
}

// Master on, "Don't Join Spanned Files" checked, master off: the key stays YES, and the next discovery leaves a
// span of two files unjoined. The model reads its keys once: a value written elsewhere shows only in a new model.
TEST(AdvancedPreferences, TheMasterSwitchLeavesTheSettingsInEffect) {
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    {
        const AdvancedPreferencesModel model;
        for (int index = 0; index < AdvancedPreferencesModel::settingCount; ++index)
            EXPECT_FALSE(model.value(AdvancedPreferencesModel::Setting(index))) << index;
        EXPECT_FALSE(defaults.hasStoredValue("enableAdvancedSettings"));
    }
    ClipDiscoveryTest::CardTree card;
    card.files({"HDV/hdv01_1.m2t", "HDV/hdv01_2.m2t"});
    ASSERT_EQ(JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()}).size(), 1u) << "joined by default";

    AdvancedPreferencesModel model;
    model.setEnableAdvancedSettings(true);
    model.setDisableSpanDetection(true);
    model.setEnableAdvancedSettings(false);
    EXPECT_TRUE(defaults.boolForKey("disableSpanDetection"));
    EXPECT_FALSE(defaults.boolForKey("enableAdvancedSettings"));
    EXPECT_EQ(JSONClipPreparseCoderWrapper::cliplistForURLs({card.folderURL()}).size(), 2u) << "left unjoined";
    const std::vector<std::pair<AdvancedPreferencesModel::Setting, QString>> keys = {
        {AdvancedPreferencesModel::Setting::alwaysWriteVideoRangeProRes, "alwaysWriteVideoRangeProRes"},
        {AdvancedPreferencesModel::Setting::disableXVYCC, "disableXvycc"},
        {AdvancedPreferencesModel::Setting::disableH264HEVCRangeMapping, "disableRangeMapping"},
        {AdvancedPreferencesModel::Setting::disableWritingELST, "disableELST"},
        {AdvancedPreferencesModel::Setting::disableAudioTrackConsolidation, "disableAudioConsolidation"},
    };
    for (const auto& [setting, key] : keys) {
        model.setValue(setting, true);
        EXPECT_TRUE(defaults.boolForKey(key)) << key.toStdString();
        model.setValue(setting, false);
        EXPECT_FALSE(defaults.boolForKey(key)) << key.toStdString() << ": never inverted";
    }

    defaults.setBool(false, "disableSpanDetection");
    EXPECT_TRUE(model.disableSpanDetection()) << "read once, when made";
    EXPECT_FALSE(AdvancedPreferencesModel().disableSpanDetection());

    // "Learn More" without a documentation host opens nothing, whatever the master says.
    TestSupport::RecordingWorkspace workspace;
    AdvancedPreferencesModel(nullptr, &workspace).openSupportURL();
    GeneralPreferencesModel(nullptr, &workspace).openSupportURL();
    EXPECT_TRUE(workspace.opened.isEmpty());
}

// The service address is stored only as an http or https address, or empty (no service).
TEST_F(PrivatePreferences, TallyportAddressMustBeHttpOrHttps) {
    const std::vector<std::pair<QString, bool>> addresses = {
        {"https://tallyport.example.com", true},
        {"http://10.0.0.5:8080/api", true},
        {"HTTPS://Tallyport.example.com/x?y=1", true},
        {"ftp://tallyport.example.com", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"tallyport.example.com", false},
        {"https://tally port.example.com", false},
    };
    for (const auto& [address, taken] : addresses)
        EXPECT_EQ(TLVTallyport::isServiceAddress(address), taken) << address.toStdString();

    TLVTallyport::TallyportPreferencesModel model(store());
    EXPECT_FALSE(model.notifications());
    EXPECT_EQ(model.serviceAddress(), "");
    EXPECT_FALSE(model.setServiceAddress("ftp://tallyport.example.com"));
    EXPECT_FALSE(defaults->hasStoredValue(TLVTallyport::kTallyportServiceURLKey)) << "never stored";
    EXPECT_TRUE(model.setServiceAddress(" https://tallyport.example.com/api "));
    EXPECT_EQ(defaults->stringForKey(TLVTallyport::kTallyportServiceURLKey), "https://tallyport.example.com/api");
    EXPECT_TRUE(model.setServiceAddress(""));
    EXPECT_EQ(defaults->stringForKey(TLVTallyport::kTallyportServiceURLKey), "");
    model.setNotifications(true);
    EXPECT_TRUE(defaults->boolForKey("GLMDefaultsTallyportNotifications"));
}

// A value that cannot reach the settings file (its folder cannot be made: a file stands in its place) is kept for
// the run and reported once in the pane's alert; a file that cannot be parsed reads as no values and the next
// write replaces it whole.
TEST_F(PrivatePreferences, WritesThatFailAreReportedOnceAndAnUnreadableFileIsReplaced) {
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Platform::UserDefaults unwritable(folder.filePath("blocker/Vellorin.ini"));
    const auto failing = std::make_shared<PreferencesStore>(&unwritable);
    AdvancedPreferencesModel model(failing);
    int alerts = 0;
    QObject::connect(failing->alert().get(), &TLVSharedModels::AlertPresenter::detailsChanged,
                     [&](const std::optional<TLVSharedModels::AlertDetails>& details) { alerts += details ? 1 : 0; });
    model.setDisableSpanDetection(true);
    ASSERT_TRUE(failing->alert()->details());
    EXPECT_EQ(failing->alert()->details()->title(), "The setting could not be saved");
    EXPECT_TRUE(unwritable.boolForKey("disableSpanDetection")) << "in effect for this run";
    failing->alert()->setDetails(std::nullopt);
    model.setDisableWritingELST(true);
    EXPECT_EQ(alerts, 1) << "once";

    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General\nwriteALEFiles=true\nmaxThreadCount=8\n\x01\x02 = = [[[\n");
    }
    defaults = std::make_unique<Platform::UserDefaults>(iniPath());
    defaults->registerDefaults({{"maxThreadCount", 0}, {"audioBitDepth", 24}});
    const auto model2 = general();
    EXPECT_EQ(model2->parallelJobCount(), "Automatic") << "the defaults show";
    EXPECT_FALSE(model2->writeALEFiles());
    model2->setAudioBitDepth("16bit");
    QFile rewritten(iniPath());
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    EXPECT_EQ(rewritten.readAll(), "[General]\naudioBitDepth=16\n");
}
