/*
 * Builds the Tallyport preferences pane and ties its check box and address field to the model.
 * User edits go to the model, which stores them; the model's notification signal flows back into
 * the check box. The address passes a validator first, and a red note under the field shows while
 * the text is not acceptable. The controller class wraps this view as a pane with its label and
 * icon.
 */
#include "Frameworks/TLVTallyportUI/TallyportPreferencesViewController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QValidator>

#include "TLVSettingsComponents/UI/LabelValueRow.h"
#include "TLVSharedModels/UI/AlertPresentation.h"

namespace TLVTallyport {
namespace {

QString localized(const char* key) { return QCoreApplication::translate("TLVTallyport", key); }

constexpr qreal kLabelWidth = 225;

// The field takes an address only once it is an http or https one, or empty; anything else stays in the field,
// where Return does not take it.
class ServiceAddressValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Intermediate rather than Invalid, because a line edit blocks keystrokes that make its text
    // Invalid. Typing "h" on the way to a full address would then be impossible.
    State validate(QString& input, int&) const override {
        const QString trimmed = input.trimmed();
        return trimmed.isEmpty() || isServiceAddress(trimmed) ? Acceptable : Intermediate;
    }
};

}  // namespace

TallyportPreferencesView::TallyportPreferencesView(std::shared_ptr<TallyportPreferencesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 27, 20, 20);
    root->setSpacing(15);
    notifications_ = new QCheckBox(localized("Report conversion batches to Tallyport"));
    notifications_->setAccessibleName(localized("Tallyport Notifications"));
    notifications_->setChecked(model_->notifications());
    root->addWidget(new TLVSettingsComponents::LabelValueRow(
        localized("Tallyport Notifications:"), Qt::AlignVCenter, kLabelWidth, [this] { return notifications_; }, this));

    address_ = new QLineEdit(model_->serviceAddress());
    address_->setAccessibleName(localized("Tallyport Service Address"));
    address_->setPlaceholderText(QStringLiteral("https://"));
    // The field is the validator's parent, so the two are destroyed together.
    address_->setValidator(new ServiceAddressValidator(address_));
    root->addWidget(new TLVSettingsComponents::LabelValueRow(
        localized("Service Address:"), Qt::AlignVCenter, kLabelWidth, [this] { return address_; }, this));

    // Under the field: why it is not taken, and what the address does.
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    refusal_ = new QLabel(localized("Only http and https addresses are taken."), this);
    refusal_->setTextFormat(Qt::PlainText);
    QPalette red = refusal_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    refusal_->setPalette(red);
    // Hidden explicitly, so showing the pane does not bring the note up with its siblings. The
    // layout gives a hidden label no room, and the hint moves down when it appears.
    refusal_->hide();
    notes->addWidget(refusal_);
    auto* hint = new QLabel(localized("Empty, nothing is sent. A new address is used from the next launch."), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    notes->addWidget(hint);
    auto* notesRow = new QHBoxLayout;
    // Indents the notes by 225 + 8 = 233 pixels, past the label column of the rows above.
    notesRow->addSpacing(int(kLabelWidth) + 8);
    notesRow->addLayout(notes, 1);
    root->addLayout(notesRow);
    root->addStretch();

    // clicked comes from the user only, unlike toggled, so the setChecked() call below does not
    // feed back into the model.
    connect(notifications_, &QCheckBox::clicked, this, [this](bool on) { model_->setNotifications(on); });
    connect(address_, &QLineEdit::textChanged, this, [this] { refusal_->setVisible(!address_->hasAcceptableInput()); });
    // Only an address the validator took gets here (Return, or the field losing the focus).
    connect(address_, &QLineEdit::editingFinished, this, [this] {
        // The model holds trimmed text, so the comparison trims too. Leaving the field unchanged
        // then writes nothing to the store.
        if (address_->text().trimmed() != model_->serviceAddress()) model_->setServiceAddress(address_->text());
    });
    connect(model_.get(), &TallyportPreferencesModel::notificationsChanged, this,
            [this] { notifications_->setChecked(model_->notifications()); });
    TLVSharedModels::alert(*this, model_->store()->alert());
}

TallyportPreferencesViewController::TallyportPreferencesViewController(
    TallyportControllerForKernPtr tallyportController, std::shared_ptr<TallyportPreferencesModel> model)
    : ModelPreferencePane(QSize(575, 380), QStringLiteral("TallyportPreferences"), std::move(model)),
      tallyportController_(std::move(tallyportController)) {}

std::optional<QString> TallyportPreferencesViewController::toolbarItemLabel() const { return localized("Tallyport"); }

QIcon TallyportPreferencesViewController::toolbarItemImage() const {
    return glyphImage(QStringLiteral("\u21C5"), 38);  // reports up and answers down
}

}  // namespace TLVTallyport
