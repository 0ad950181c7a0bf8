// The scripting settings views offscreen over a model with a fake open panel and store: the notice that takes
// every click until the user accepts, the list and the detail in each state, the files the model refuses with
// its alert, and the field that only displays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include "TLVDesignSystem/Tokens.h"
#include "TLVSystemServicesInjection/Storage/KeyValueStoring.h"
#include "ZEVEventScriptingUI/ScriptingSettingsViews.h"
#include "tests/ZEVEventScripting/ScriptingTestSupport.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestSupport.h"

using namespace ZEVEventScripting;
using ZEVEventScriptingUI::ScriptingSettingsView;

namespace {

class FixedURLProvider : public URLProvidingService {
public:
    std::optional<QUrl> selectURL(const QStringList&) override { return answer; }
    std::optional<QUrl> answer;
};

QMessageBox* visibleBox(const QWidget& view) {
    for (QMessageBox* box : view.window()->findChildren<QMessageBox*>())
        if (box->isVisible()) return box;
    return nullptr;
}

// Clicks where the user would: at the point of the view, on whatever widget is on top there (the application
// hands an ignored click on to the parents, as it does a real one).
QWidget* clickAt(QWidget& view, QPoint point) {
    QWidget* target = view.childAt(point);
    if (!target) target = &view;
    const QPointF local = target->mapFrom(&view, point);
    const QPointF global = target->mapToGlobal(local);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    return target;
}

void typeInto(QWidget& widget, const QString& text, int key = 0) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&widget, &press);
    }
    if (key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    }
}

class ScriptingViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QCoreApplication::setApplicationName(QStringLiteral("Vellorin")); }

    // A model over the fake store, and its views shown at the size the pane gives them. The file manager tells
    // whether a script's language is installed.
    void make(TLVSystemServicesInjection::FileManaging* files = nullptr) {
        view_.reset();
        model_.reset();
        model_ = std::make_shared<ScriptingSettings>(
            QList<ScriptTrigger>{ScriptTrigger(started, "Started", "GLMDefaultsStartedScript", storage),
                                 ScriptTrigger(finished, "Finished", "GLMDefaultsFinishedScript", storage)},
            urls, storage, files);
        view_ = std::make_unique<ScriptingSettingsView>(model_);
        view_->resize(663, 173);
        view_->show();
        QCoreApplication::processEvents();
    }
    ZEVEventScriptingUI::ScriptDetailView& detail() const {
        EXPECT_TRUE(view_->detailView());
        return *view_->detailView();
    }
    // Browse with the panel answering the file; the model answers on a later turn.
    void browse(const QString& path) {
        urls->answer = QUrl::fromLocalFile(path);
        detail().browseButton()->click();
        ASSERT_TRUE(TestSupport::processEventsUntil(
            [&] {
                return visibleBox(*view_) || view_->detailView()->scriptField()->text() == QFileInfo(path).fileName();
            },
            20000));
    }

    std::shared_ptr<TLVSystemServicesInjection::KeyValueStorePreview> storage =
        std::make_shared<TLVSystemServicesInjection::KeyValueStorePreview>();
    std::shared_ptr<FixedURLProvider> urls = std::make_shared<FixedURLProvider>();
    AppEvent started{"Started", "Fires when started."};
    AppEvent finished{"Finished", "Fires when a file is done.\nWith its status and paths.\nAnd nothing more."};
    std::shared_ptr<ScriptingSettings> model_;
    std::unique_ptr<ScriptingSettingsView> view_;
};

}  // namespace

// Until the user accepts, the notice covers the list and the detail, filled with the design system's colour, and
// takes every click: the list beneath does not change. "OK" is enabled only while the box is ticked; accepted, the
// choice is stored and the notice is gone for good, also from the next model's views.
TEST_F(ScriptingViews, TheNoticeTakesEveryClickUntilAccepted) {
    make();
    ZEVEventScriptingUI::ScriptResponsibilityView* notice = view_->scriptResponsibilityOverlay();
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->objectName(), "scriptResponsibilityOverlay");
    EXPECT_EQ(notice->geometry(), view_->content()->geometry());
    EXPECT_EQ(notice->grab().toImage().pixelColor(2, 2),
              TLVDesignSystem::Color::style(TLVDesignSystem::Color::Style::disabledBackgroundColorGray300));
    EXPECT_EQ(ZEVEventScriptingUI::String::scriptResponsibilityExplainer().size(), 256);
    EXPECT_EQ(ZEVEventScriptingUI::String::scriptResponsibilityExplainer().count(u'\n'), 2);
    EXPECT_FALSE(TestSupport::keepScreenshot(*view_, "scripting-notice").isEmpty());

    QListWidget* list = view_->eventList();
    const QPoint secondRow = list->viewport()->mapTo(view_.get(), list->visualItemRect(list->item(1)).center());
    const QWidget* clicked = clickAt(*view_, secondRow);
    EXPECT_TRUE(clicked == notice || notice->isAncestorOf(clicked)) << "the notice is on top";
    QCoreApplication::processEvents();
    EXPECT_EQ(model_->selectedTrigger(), model_->triggers().first()) << "the list beneath did not change";
    EXPECT_FALSE(view_->content()->isEnabled()) << "nor can the keyboard reach it";

    EXPECT_FALSE(notice->okButton()->isEnabled());
    notice->checkBox()->click();
    EXPECT_TRUE(notice->okButton()->isEnabled());
    notice->checkBox()->click();
    EXPECT_FALSE(notice->okButton()->isEnabled());
    notice->checkBox()->click();
    notice->okButton()->click();
    EXPECT_FALSE(model_->showScriptResponsibility());
    EXPECT_EQ(storage->object(kUserAcceptsResponsibilityForScriptsKey), QVariant(true));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(view_->content()->isEnabled());

    make();
    EXPECT_FALSE(view_->scriptResponsibilityOverlay()->isVisible()) << "gone for good";
}

// The list and the detail through their states: the first event's detail without a script; nothing selected; a
// row clicked, which reaches the model on the next turn; a script chosen; "Clear" on the second event only.
TEST_F(ScriptingViews, ListAndDetailFollowTheModel) {
    storage->set(true, kUserAcceptsResponsibilityForScriptsKey);
    storage->setURL(QUrl::fromLocalFile("/scripts/a.py"), "GLMDefaultsStartedScript");
    QTemporaryDir folder;
    const QString notify = folder.filePath("notify.py");
    ScriptingTestSupport::writeFile(notify, "print('done')\n");
    make();
    QListWidget* list = view_->eventList();
    EXPECT_FALSE(view_->scriptResponsibilityOverlay()->isVisible());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Started");
    EXPECT_EQ(list->item(1)->text(), "Finished");
    EXPECT_EQ(list->width(), 220);
    EXPECT_TRUE(list->alternatingRowColors());

    struct State {
        const char* name;
        std::function<void()> reach;
        bool detailShown;
        const char* info;
        const char* field;
        bool clearEnabled;
    };
    const std::vector<State> states = {
        {"first event, with a script", [] {}, true, "Fires when started.", "a.py", true},
        {"nothing selected", [&] { model_->setSelectedTrigger(std::nullopt); }, false, "", "", false},
        {"second event without a script, clicked",
         [&] {
             clickAt(*view_, list->viewport()->mapTo(view_.get(), list->visualItemRect(list->item(1)).center()));
             EXPECT_FALSE(model_->selectedTrigger()) << "not while the list reports it";
             ASSERT_TRUE(TestSupport::processEventsUntil([&] { return model_->selectedTrigger().has_value(); }));
         },
         true, "Fires when a file is done.\nWith its status and paths.", "", false},
        {"second event with a script", [&] { browse(notify); }, true,
         "Fires when a file is done.\nWith its status and paths.", "notify.py", true},
        {"second event cleared", [&] { detail().clearButton()->click(); }, true,
         "Fires when a file is done.\nWith its status and paths.", "", false},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.reach();
        QCoreApplication::processEvents();
        ASSERT_EQ(view_->detailView() != nullptr, state.detailShown);
        EXPECT_EQ(list->selectedItems().size(), state.detailShown ? 1 : 0);
        if (!state.detailShown) continue;
        EXPECT_EQ(detail().trigger(), *model_->selectedTrigger());
        EXPECT_EQ(detail().infoLabel()->text(), state.info);
        EXPECT_FALSE(detail().infoLabel()->wordWrap());
        EXPECT_EQ(detail().scriptField()->text(), state.field);
        EXPECT_EQ(detail().scriptField()->placeholderText(), "Select a script (Python)") << "what can run here";
        EXPECT_EQ(detail().clearButton()->isEnabled(), state.clearEnabled);
        EXPECT_EQ(detail().browseButton()->text(), QString("Browse") + QChar(0x2026));
    }
    EXPECT_EQ(storage->url("GLMDefaultsStartedScript"), QUrl::fromLocalFile("/scripts/a.py")) << "the other kept";
    EXPECT_FALSE(storage->url("GLMDefaultsFinishedScript"));
    browse(notify);
    EXPECT_FALSE(TestSupport::keepScreenshot(*view_, "scripting-event-with-script").isEmpty());

    // The field only displays: typing, clicking or pasting into it changes nothing.
    QLineEdit* field = detail().scriptField();
    EXPECT_EQ(field->focusPolicy(), Qt::NoFocus);
    clickAt(*view_, field->mapTo(view_.get(), field->rect().center()));
    EXPECT_FALSE(field->hasFocus());
    typeInto(*field, "other.py", Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "notify.py");
    EXPECT_EQ(storage->url("GLMDefaultsFinishedScript"), QUrl::fromLocalFile(notify));
}

// Files the model refuses: another type, a supported extension in other letters, and a language this machine
// lacks (no python3 where the shell looks; AppleScript's "/usr/bin/osascript" is never here). The alert names
// it; nothing is stored; dismissing the alert writes false back to the model.
TEST_F(ScriptingViews, RefusedFilesRaiseTheModelsAlert) {
    storage->set(true, kUserAcceptsResponsibilityForScriptsKey);
    QTemporaryDir folder;
    const QDir dir(folder.path());
    ScriptingTestSupport::NoFilesManager noInterpreter;
    struct Case {
        const char* file;
        bool withoutPython;
        const char* title;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"notes.txt", false, "Script not supported",
         "The file you selected is not supported. Supported files are Python scripts."},
        {"notify.PY", false, "Script not supported",
         "The file you selected is not supported. Supported files are Python scripts."},
        {"notify.py", true, "Scripting language not installed",
         "To use this script, please make sure that Python is installed and available in your shell environment."},
        // AppleScript cannot run here: such a file is refused as one of no language.
        {"notify.scpt", false, "Script not supported",
         "The file you selected is not supported. Supported files are Python scripts."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptingTestSupport::writeFile(dir.filePath(c.file), "print('x')\n");
        make(c.withoutPython ? &noInterpreter : nullptr);
        browse(dir.filePath(c.file));
        QMessageBox* box = visibleBox(*view_);
        ASSERT_TRUE(box);
        EXPECT_TRUE(model_->showAlert());
        EXPECT_EQ(box->text(), c.title);
        EXPECT_EQ(box->informativeText(), c.message);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), "OK");
        if (c.withoutPython) {
            EXPECT_FALSE(TestSupport::keepScreenshot(*view_, "scripting-alert").isEmpty());
        }
        box->buttons().first()->click();
        EXPECT_FALSE(visibleBox(*view_));
        EXPECT_FALSE(model_->showAlert());
        EXPECT_FALSE(storage->url("GLMDefaultsStartedScript"));
        EXPECT_EQ(detail().scriptField()->text(), "");
    }
}
