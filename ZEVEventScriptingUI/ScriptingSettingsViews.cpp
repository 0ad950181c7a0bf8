/*
 * Shows the scripting settings model and passes the user's actions back to it.
 * ScriptingSettingsView reads the model afresh in its show functions, which run once at
 * construction and then on the model's change signals; list selections, the notice's OK and a
 * closed alert travel the other way as calls on the model. While the view updates the list from
 * the model it blocks the list's signals, so its own changes are not reported back as the user's.
 * The detail is replaced rather than updated whenever the selection or the triggers are announced
 * as changed.
 */
#include "ZEVEventScriptingUI/ScriptingSettingsViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Platform/Error.h"
#include "TLVDesignSystem/Tokens.h"
#include "TLVSharedExtensions/Task.h"
#include "TLVSharedModels/SharedTexts.h"
#include "TLVSharedModels/UI/AlertPresentation.h"

namespace ZEVEventScriptingUI {
namespace {

using ZEVEventScripting::ScriptingSettings;
using ZEVEventScripting::ScriptTrigger;

QString translated(const char* text, const char* comment) {
    return QCoreApplication::translate("Localizable", text, comment);
}

constexpr int kListWidth = 220;

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

}  // namespace

const QString& String::clear() {
    // Built at the first call, so the translator has to be installed before then; one installed
    // later does not change it. The same holds for the texts below.
    static const QString text = translated("Clear", "Clear selection");
    return text;
}

const QString& String::browse() {
    static const QString text = translated("Browse", "Browse for a file");
    return text;
}

const QString& String::scriptResponsibilityExplainer() {
    static const QString text = translated(
        "Scripting is a very powerful feature, but potentially destructive if you don't know what you're doing.\n"
        "Do not use it unless you really know what you can and can't do.\n"
        "We don't offer support or assume responsibility for problems with or due to your scripts.",
        "Explains the risks of using scripting");
    return text;
}

const QString& String::confirmResponsibility() {
    static const QString text =
        translated("Yes, I understand I'm solely responsible", "Confirm text for Responsibility");
    return text;
}

ScriptDetailView::ScriptDetailView(ScriptTrigger trigger, ScriptingSettings& settings, QWidget* parent)
    : QWidget(parent), trigger_(std::move(trigger)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 0, 0);
    column->setSpacing(15);

    // At its natural size: two lines at most, neither wrapped to the column nor squeezed.
    info_ = plainLabel(trigger_.event().info().split(u'\n').mid(0, 2).join(u'\n'), this);
    info_->setWordWrap(false);
    info_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(info_, 0, Qt::AlignLeading);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The field only displays: it takes no focus and no click, so nothing can be typed or pasted into it.
    field_ = new QLineEdit(this);
    field_->setReadOnly(true);
    field_->setFocusPolicy(Qt::NoFocus);
    field_->setAttribute(Qt::WA_TransparentForMouseEvents);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    field_->setPlaceholderText(ZEVEventScripting::ScriptingTexts::selectionFieldDescription());
    field_->setText(trigger_.fileName());
    field_->setAccessibleName(QCoreApplication::translate("ZEVEventScriptingUI", "Script"));
    row->addWidget(field_, 1, Qt::AlignVCenter);
    // The ellipsis (U+2026) is added after translation, so a translated "Browse" should not bring
    // its own.
    browse_ = new QPushButton(String::browse() + QChar(0x2026), this);
    browse_->setAccessibleName(browse_->text());
    browse_->setAutoDefault(false);
    browse_->setFixedHeight(20);
    row->addWidget(browse_, 0, Qt::AlignVCenter);
    controls->addLayout(row);
    clear_ = new QPushButton(String::clear(), this);
    clear_->setAccessibleName(String::clear());
    clear_->setAutoDefault(false);
    // Read once: the view has no update of its own, so a change of the script shows up only
    // through a new ScriptDetailView from showSelection.
    clear_->setEnabled(!trigger_.clearDisabled());
    controls->addWidget(clear_, 0, Qt::AlignLeading);
    column->addLayout(controls);
    column->addStretch();

    // The task returns at once; the model shows the panel, checks the file, and stores it or raises its alert.
    connect(browse_, &QPushButton::clicked, this, [model = QPointer<ScriptingSettings>(&settings), shown = trigger_] {
        // model is a QPointer, so a task that runs after the model is gone gets a finished future
        // instead of a dangling call. An error that reaches the handler ends there silently.
        TLVSharedExtensions::Task::doTask(
            std::nullopt, [model, shown] { return model ? model->browse(shown) : QtFuture::makeReadyFuture(); },
            [](const Platform::Error&) { return QtFuture::makeReadyFuture(); });
    });
    connect(clear_, &QPushButton::clicked, &settings, &ScriptingSettings::clear);
}

ScriptResponsibilityView::ScriptResponsibilityView(std::function<void()> confirm, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(100, 0, 100, 0);
    outer->addStretch();
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    QLabel* explainer = plainLabel(String::scriptResponsibilityExplainer(), this);
    explainer->setWordWrap(true);
    column->addWidget(explainer);
    auto* row = new QHBoxLayout;
    check_ = new QCheckBox(String::confirmResponsibility(), this);
    check_->setAccessibleName(String::confirmResponsibility());
    row->addWidget(check_, 0, Qt::AlignVCenter);
    row->addStretch();
    ok_ = new QPushButton(TLVSharedModels::String::ok(), this);
    ok_->setAccessibleName(TLVSharedModels::String::ok());
    ok_->setAutoDefault(false);
    // toggled is emitted only on a change, so the state matching the unticked box has to be set by
    // hand here.
    ok_->setEnabled(false);
    row->addWidget(ok_, 0, Qt::AlignVCenter);
    column->addLayout(row);
    outer->addLayout(column);
    outer->addStretch();

    connect(check_, &QCheckBox::toggled, ok_, &QPushButton::setEnabled);
    connect(ok_, &QPushButton::clicked, this, [confirm = std::move(confirm)] { confirm(); });
}

bool ScriptResponsibilityView::isChecked() const { return check_->isChecked(); }

void ScriptResponsibilityView::paintEvent(QPaintEvent*) {
    // Asked at each paint: the token follows the application palette's appearance.
    QPainter(this).fillRect(
        rect(), TLVDesignSystem::Color::style(TLVDesignSystem::Color::Style::disabledBackgroundColorGray300));
}

// What lies beneath gets no click: the notice takes every click aimed at it, on or off its own controls.
void ScriptResponsibilityView::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Accepting an event stops Qt from passing it on to the parent widget, which QWidget's own
// handlers would allow.
void ScriptResponsibilityView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ScriptResponsibilityView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ScriptResponsibilityView::wheelEvent(QWheelEvent* event) { event->accept(); }

// Unticking a ticked box emits toggled, which disables OK as well. A show event also comes when
// the window itself is shown again, so a tick made before it was hidden is lost too.
void ScriptResponsibilityView::showEvent(QShowEvent* event) {
    // Each time the notice comes up it asks anew.
    check_->setChecked(false);
    QWidget::showEvent(event);
}

// The model must not be null: model_ is bound to *modelOwner_ at once. modelOwner_ has to stay
// declared before model_, as members are initialised in the order of declaration.
ScriptingSettingsView::ScriptingSettingsView(std::shared_ptr<ScriptingSettings> model, QWidget* parent)
    : QWidget(parent),
      modelOwner_(std::move(model)),
      model_(*modelOwner_),
      alertPresenter_(TLVSharedModels::AlertPresenter::make()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    auto* columns = new QHBoxLayout(content_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    list_ = new QListWidget(content_);
    list_->setObjectName(QStringLiteral("eventList"));
    list_->setAccessibleName(QCoreApplication::translate("ZEVEventScriptingUI", "Events"));
    list_->setFixedWidth(kListWidth);
    list_->setAlternatingRowColors(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    columns->addWidget(list_);
    detailColumn_ = new QWidget(content_);
    auto* detailLayout = new QVBoxLayout(detailColumn_);
    detailLayout->setContentsMargins(0, 10, 0, 0);
    columns->addWidget(detailColumn_, 1);
    layout->addWidget(content_);

    // No layout places the notice, so resizeEvent and showResponsibility give it the geometry of
    // content_. It is a sibling of content_, not a child, so disabling content_ leaves its
    // controls usable.
    overlay_ = new ScriptResponsibilityView(
        [model = QPointer<ScriptingSettings>(&model_)] {
            if (model) model->acceptScriptResponsibility();
        },
        this);
    overlay_->setObjectName(QStringLiteral("scriptResponsibilityOverlay"));

    TLVSharedModels::alert(*this, alertPresenter_);
    connect(alertPresenter_.get(), &TLVSharedModels::AlertPresenter::detailsChanged, this,
            [this](const std::optional<TLVSharedModels::AlertDetails>& details) {
                // The box ended: the alert is over for the model too.
                if (!details) model_.setShowAlert(false);
            });

    // A selection reaches the model on the next turn of the event loop, never while the list reports it.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // The trigger is copied out now; by the time the queued call runs, the rows may have been
        // rebuilt. List rows match indexes in triggers() because showTriggers adds them in that
        // order.
        const QList<QListWidgetItem*> selected = list_->selectedItems();
        std::optional<ScriptTrigger> chosen;
        if (!selected.isEmpty()) {
            const int row = list_->row(selected.first());
            if (row >= 0 && row < model_.triggers().size()) chosen = model_.triggers().at(row);
        }
        // With no row selected, an empty optional is passed on. Naming this as the context drops
        // the call if the view is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, chosen] { model_.setSelectedTrigger(chosen); }, Qt::QueuedConnection);
    });
    connect(&model_, &ScriptingSettings::triggersChanged, this, &ScriptingSettingsView::showTriggers);
    connect(&model_, &ScriptingSettings::selectedTriggerChanged, this, &ScriptingSettingsView::showSelection);
    connect(&model_, &ScriptingSettings::showScriptResponsibilityChanged, this,
            &ScriptingSettingsView::showResponsibility);
    connect(&model_, &ScriptingSettings::showAlertChanged, this, &ScriptingSettingsView::showAlert);
    connect(&model_, &ScriptingSettings::alertChanged, this, &ScriptingSettingsView::showAlert);

    // The signals tell only of later changes, so the present state is loaded by hand. showTriggers
    // ends with showSelection, which needs no call of its own.
    showTriggers();
    showResponsibility();
    showAlert();
}

ScriptingSettingsView::~ScriptingSettingsView() = default;

void ScriptingSettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(content_->geometry());
}

void ScriptingSettingsView::showTriggers() {
    {
        // Clearing the list drops its selection; were that reported, the handler would queue an
        // empty selection for the model and the user's choice would be lost.
        const QSignalBlocker quiet(list_);
        list_->clear();
        // Titles as the events carry them, already translated.
        for (const ScriptTrigger& trigger : model_.triggers()) {
            auto* item = new QListWidgetItem(trigger.event().title(), list_);
            item->setData(Qt::AccessibleTextRole, trigger.event().title());
        }
    }
    showSelection();
}

void ScriptingSettingsView::showSelection() {
    const std::optional<ScriptTrigger>& selected = model_.selectedTrigger();
    const QList<ScriptTrigger>& triggers = model_.triggers();
    // With two triggers and the second selected, row is 1. Nothing selected, or a trigger no
    // longer in the list, gives -1, and then neither a row nor a detail is shown.
    const qsizetype row = selected ? triggers.indexOf(*selected) : -1;
    {
        const QSignalBlocker quiet(list_);
        list_->clearSelection();
        if (row >= 0) {
            list_->setCurrentRow(int(row), QItemSelectionModel::ClearAndSelect);
        } else {
            // clearSelection leaves the current item as it is, so that is reset too.
            list_->setCurrentRow(-1, QItemSelectionModel::Clear);
        }
    }
    // Built anew from the trigger as the model now holds it. The old one may be running the click that changed
    // the model, so it goes once that click is over.
    if (detail_) {
        // deleteLater acts only once control is back in the event loop; hidden now, the old detail
        // does not stand beside the new one until then.
        detail_->hide();
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (row < 0) return;
    detail_ = new ScriptDetailView(triggers.at(row), model_, detailColumn_);
    detailColumn_->layout()->addWidget(detail_);
    // Tab goes from the list into the detail, as it did into the first one.
    QWidget::setTabOrder(list_, detail_->browseButton());
    QWidget::setTabOrder(detail_->browseButton(), detail_->clearButton());
}

void ScriptingSettingsView::showResponsibility() {
    const bool shown = model_.showScriptResponsibility();
    // Asked before anything changes, since hiding the notice takes the focus away from its
    // controls and the answer would then be false.
    const bool noticeHadFocus = overlay_->isAncestorOf(QApplication::focusWidget());
    // Beneath the notice nothing can be reached, by mouse or by keyboard.
    content_->setEnabled(!shown);
    overlay_->setGeometry(content_->geometry());
    overlay_->setVisible(shown);
    if (shown) overlay_->raise();
    // Accepted from the keyboard, the user goes on with the list of events.
    if (!shown && noticeHadFocus) list_->setFocus(Qt::OtherFocusReason);
}

// Bound to both showAlertChanged and alertChanged, so new text replaces the details of an alert
// already up. With the alert off, details are cleared only if there are some; after the user has
// closed the box there is nothing left to clear.
void ScriptingSettingsView::showAlert() {
    if (model_.showAlert()) {
        const ZEVEventScripting::ScriptingAlert& alert = model_.alert();
        alertPresenter_->setDetails(TLVSharedModels::AlertDetails(alert.title, alert.message.value_or(QString()),
                                                                  {alert.button}, std::nullopt));
    } else if (alertPresenter_->details()) {
        alertPresenter_->setDetails(std::nullopt);
    }
}

}  // namespace ZEVEventScriptingUI
