/*
 * Builds a settings form out of a table of rows and ties it both ways to a shared model. The
 * constructor lays out the switch, the rows and the link button, then connects user clicks to the
 * model's setters. Changes come back through the model's valueChanged signal, which reruns
 * showModel to copy the model's state into the widgets. A checkbox and its setting are matched by
 * position alone: entry i of checkBoxes_ belongs to entry i of kRows. The view controller at the
 * end supplies the pane's size, label and icon.
 */
#include "Vellorin_Server/UI/AdvancedPreferencesView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLVSettingsComponents/UI/SettingsText.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vellorin_Server/UI/GeneralPreferencesToggleStyle.h"
#include "Vellorin_Server/UI/PreferenceRows.h"

namespace Vellorin_Server {
namespace {

using namespace PreferenceRows;
using Setting = AdvancedPreferencesModel::Setting;

// The six rows, in the pane's order.
struct ExpertRow {
    // Serves both directions: the click handler writes this setting, and showModel reads it back.
    Setting setting;
    // Passed through localized() when the row is built, and also used as the checkbox's accessible
    // name.
    const char* label;
    const char* description;
};
// The constructor appends one checkbox per entry in this order and showModel indexes the table
// with the same position, so a new entry needs no other change here, but skipping an entry while
// building would shift the later checkboxes onto the wrong settings.
const ExpertRow kRows[] = {
    {Setting::alwaysWriteVideoRangeProRes, "Always write video range ProRes clips",
     "Remaps full range source to video range when writing ProRes outputs."},
    {Setting::disableXVYCC, "Prefer legacy color science for Premiere Pro",
     "Forces legacy color science for xvYCC (extended-gamut YCbCr) clips."},
    {Setting::disableH264HEVCRangeMapping, "Ignore H.264/HEVC data levels",
     "Disables range mapping for H.264/HEVC clips."},
    {Setting::disableWritingELST, "Disable A/V synchronization",
     "Ignores edit table in source media, often used to shift A/V sync."},
    {Setting::disableAudioTrackConsolidation, "Maintain source audio track count",
     "Prevents gathering audio channels into a single track."},
    {Setting::disableSpanDetection, "Don't Join Spanned Files",
     "Prevents rejoining clips split across multiple files."},
};

// A divider with 20 points of room on either side.
QWidget* divider(QWidget* parent) {
    // The layout has no parent yet; setLayout below hands it to the holder, which also becomes the
    // line's parent in place of the one passed here.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 20, 0);
    row->addWidget(new TLVSettingsComponents::SeparatorLine(parent));
    auto* holder = new QWidget(parent);
    holder->setLayout(row);
    return holder;
}

}  // namespace

// The parameter is moved into model_ before the body runs, so the body must use model_; model is
// null by then. The pointer has to be non-null, as the body dereferences it while building.
AdvancedPreferencesView::AdvancedPreferencesView(std::shared_ptr<AdvancedPreferencesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 20, 0, 20);
    root->setSpacing(spacingBetweenRows);

    auto* master = new QVBoxLayout;
    master->setSpacing(4);
    auto* masterRow = new QHBoxLayout;
    masterRow->addWidget(rowLabel(localized("Enable Advanced Settings:"), this));
    // makeBody sets the state without a slide, so the showModel call at the end finds the switch
    // already right and starts no animation.
    master_ = GeneralPreferencesToggleStyle().makeBody(localized("Enable Advanced Settings"),
                                                       model_->enableAdvancedSettings(), this);
    masterRow->addWidget(master_);
    masterRow->addStretch();
    master->addLayout(masterRow);
    master->addWidget(hintRow(
        new TLVSettingsComponents::SecondaryTextLabel(localized("We recommend only changing the below settings") +
                                                          u'\n' + localized("if instructed to by Tolvane support."),
                                                      hintFont()),
        this));
    root->addWidget(
        padded(master, additionalPaddingBetweenDividerAndControl, additionalPaddingBetweenDividerAndControl, this));
    root->addWidget(divider(this));

    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(130, 0, 0, 0);
    for (const ExpertRow& row : kRows) {
        // The description right under its checkbox, as one row.
        auto* block = new QVBoxLayout;
        block->setSpacing(2);
        // Tested before this row's checkbox is appended, so the size equals the row's index: rows
        // 0 and 1 stay close together, and from the third row on (size 2) there are 10 extra
        // points above.
        if (checkBoxes_.size() >= 2) block->setContentsMargins(0, 10, 0, 0);
        auto* check = new QCheckBox(localized(row.label), this);
        check->setAccessibleName(check->text());
        checkBoxes_ << check;
        auto* checkLine = new QHBoxLayout;
        checkLine->addWidget(check);
        checkLine->addStretch();
        block->addLayout(checkLine);
        auto* description = new TLVSettingsComponents::SecondaryTextLabel(localized(row.description), hintFont(), this);
        // On one line the label asks for its full text width, so a long translation widens the
        // pane through minimumSizeHint.
        description->setWordWrap(false);
        descriptions_ << description;
        auto* descriptionLine = new QHBoxLayout;
        descriptionLine->addWidget(description);
        descriptionLine->addStretch();
        block->addLayout(descriptionLine);
        rows->addLayout(block);
        // Copied so that the lambda holds its own value; the row reference is gone once this pass
        // of the loop ends.
        const Setting setting = row.setting;
        // clicked comes from user action and not from setChecked, so showModel can update the box
        // without writing the value back to the model.
        connect(check, &QCheckBox::clicked, this, [this, setting](bool on) { model_->setValue(setting, on); });
    }
    root->addLayout(rows);
    root->addWidget(divider(this));

    auto* learnMoreRow = new QHBoxLayout;
    learnMoreRow->setContentsMargins(0, additionalPaddingBetweenDividerAndControl, 20, 0);
    learnMoreRow->addStretch();
    // Whether there is a support URL is read once, while the pane is built.
    learnMore_ = PreferenceRows::learnMoreButton(this, model_->supportURL().has_value());
    learnMoreRow->addWidget(learnMore_);
    root->addLayout(learnMoreRow);
    root->addStretch();

    connect(master_, &QAbstractButton::clicked, this, [this](bool on) { model_->setEnableAdvancedSettings(on); });
    connect(learnMore_, &QPushButton::clicked, this, [this] { model_->openSupportURL(); });
    // A change of one setting refreshes the whole pane, which also covers the master switch and
    // the enabled state that depends on it.
    connect(model_.get(), &AdvancedPreferencesModel::valueChanged, this, &AdvancedPreferencesView::showModel);
    TLVSharedModels::alert(*this, model_->store()->alert());
    // The checkboxes were created unchecked and enabled; without this first call they would stay
    // so until the model next changed.
    showModel();
}

// Width and height are compared separately: a layout needing 610 by 440 gives 610 by 470.
QSize AdvancedPreferencesView::minimumSizeHint() const { return QWidget::minimumSizeHint().expandedTo(contentSize); }

// Safe to call repeatedly: setting a state that already holds does nothing, while a real change of
// the master switch makes its knob slide.
void AdvancedPreferencesView::showModel() {
    master_->setChecked(model_->enableAdvancedSettings());
    for (int index = 0; index < checkBoxes_.size(); ++index) {
        QCheckBox* check = checkBoxes_.at(index);
        check->setChecked(model_->value(kRows[index].setting));
        // The master switch only makes them unavailable; they keep their state, which stays in effect.
        check->setEnabled(model_->enableAdvancedSettings());
    }
}

AdvancedPreferencesViewController::AdvancedPreferencesViewController(std::shared_ptr<AdvancedPreferencesModel> model)
    : ModelPreferencePane(QSize(575, 380), advancedPreferencesIdentifier, std::move(model)) {}

// translate returns the English source text when no translation is loaded, so the label is not
// empty.
std::optional<QString> AdvancedPreferencesViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Localizable", "Advanced");
}

QIcon AdvancedPreferencesViewController::toolbarItemImage() const {
    return glyphImage(QStringLiteral("\u2261"), 38);  // sliders, as the platform's advanced image
}

}  // namespace Vellorin_Server
