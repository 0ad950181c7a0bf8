/*
 * Builds a form of two pickers and two switches over a shared model, with a restart hint that
 * fades in and out. User input reaches the model through activated and clicked, signals that
 * changes made by code do not emit, so showing a model value does not write it back. In the other
 * direction the model's change signals refresh the pickers through showModel, and the switches and
 * the hint through handlers of their own. The constructor makes the widgets first, then the
 * connections, and sets the initial state last.
 */
#include "Vellorin_Server/UI/GeneralPreferencesView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "TLVSettingsComponents/UI/SettingsText.h"
#include "TLVSharedModels/UI/AlertPresentation.h"
#include "Vellorin_Server/UI/GeneralPreferencesToggleStyle.h"
#include "Vellorin_Server/UI/PreferenceRows.h"

namespace Vellorin_Server {
namespace {

using namespace PreferenceRows;

constexpr int kPickerWidth = 200;
constexpr int kFadeMilliseconds = 250;

QComboBox* picker(const QStringList& options, const QString& accessibleName, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems(options);
    combo->setFixedWidth(kPickerWidth);
    combo->setAccessibleName(accessibleName);
    return combo;
}

// The entry of the value, or none with the value shown as the picker's text.
void showChoice(QComboBox& combo, const QString& value) {
    // findText gives -1 when the value is not in the list. With entries 1, 2 and 4 and the value
    // 3, the index is -1 and "3" becomes the placeholder, which a combo box shows while nothing is
    // selected.
    const int index = combo.findText(value);
    combo.setPlaceholderText(index < 0 ? value : QString());
    combo.setCurrentIndex(index);
}

// Fades the hint in or out with an ease-in; it keeps its room, so the rows below stay where they are.
void fade(QLabel& hint, bool shown) {
    // The effect from an earlier fade is reused, since it holds the opacity the next fade starts
    // from. The label owns it once it is set.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(hint.graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&hint);
        hint.setGraphicsEffect(effect);
    }
    // Shown before the animation starts, as a hidden label would not be painted; hiding has to
    // wait until the fade is finished.
    if (shown) hint.show();
    auto* animation = new QPropertyAnimation(effect, "opacity", &hint);
    animation->setDuration(kFadeMilliseconds);
    animation->setEasingCurve(QEasingCurve::InQuad);
    // No start value is given, so the fade begins at the effect's current opacity, and one that
    // reverses another midway goes on from there.
    animation->setEndValue(shown ? 1.0 : 0.0);
    // The label is the connection's context, so the captured reference is not used after the label
    // is destroyed.
    QObject::connect(animation, &QPropertyAnimation::finished, &hint, [&hint, shown] {
        if (!shown) hint.hide();
    });
    // Each fade makes a new animation, which deletes itself here instead of piling up on the
    // label. Starting it stops one still running on the same property; that one does not emit
    // finished, so an interrupted fade-out cannot hide a hint that is being shown again.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

// Needs a non-null model, which is read throughout the body; the parameter itself is empty after
// the move, so the body uses model_.
GeneralPreferencesView::GeneralPreferencesView(std::shared_ptr<GeneralPreferencesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(spacingBetweenRows);

    // The parallel-job block, with the restart hint under its picker.
    auto* jobsBlock = new QVBoxLayout;
    jobsBlock->setSpacing(4);
    // These entries are filled in once; only the bit depth list below is refilled when the model
    // changes its options.
    jobs_ = picker(model_->parallelJobCountOptions(), localized("Parallel Job Count"), this);
    jobsBlock->addLayout(controlRow(rowLabel(localized("Parallel Job Count:"), this), jobs_));
    restartHint_ = new QLabel(localized("Restart Vellorin for changes to take effect."));
    restartHint_->setTextFormat(Qt::PlainText);
    // palette() and sizePolicy() return copies, so each is changed and then set again to take
    // effect.
    QPalette red = restartHint_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    restartHint_->setPalette(red);
    QSizePolicy keepsRoom = restartHint_->sizePolicy();
    // A hidden widget normally gives up its space in the layout; this keeps it, so the rows below
    // do not jump when the hint comes or goes.
    keepsRoom.setRetainSizeWhenHidden(true);
    restartHint_->setSizePolicy(keepsRoom);
    jobsBlock->addWidget(hintRow(restartHint_, this));
    root->addWidget(
        padded(jobsBlock, additionalPaddingBetweenDividerAndControl, additionalPaddingBetweenDividerAndControl, this));

    bits_ = picker(model_->audioBitDepthOptions(), localized("Audio Bit Depth"), this);
    root->addWidget(padded(controlRow(rowLabel(localized("Audio Bit Depth:"), this), bits_), 0,
                           additionalPaddingBetweenDividerAndControl, this));

    ale_ = GeneralPreferencesToggleStyle().makeBody(localized("Write ALE files"), model_->writeALEFiles(), this);
    root->addWidget(padded(controlRow(rowLabel(localized("Write ALE Files:"), this), ale_), 0,
                           additionalPaddingBetweenDividerAndControl, this));
    root->addWidget(new TLVSettingsComponents::SeparatorLine(this));

    auto* hardwareBlock = new QVBoxLayout;
    hardwareBlock->setSpacing(4);
    // ON while hardware codecs may be used: the inverse of the stored key.
    hardware_ = GeneralPreferencesToggleStyle().makeBody(localized("Hardware Acceleration"),
                                                         !model_->disableHardwareAcceleration(), this);
    hardwareBlock->addLayout(controlRow(rowLabel(localized("Hardware Acceleration:"), this), hardware_));
    hardwareBlock->addWidget(
        hintRow(new TLVSettingsComponents::SecondaryTextLabel(
                    localized("When disabled hardware accelerated codecs are not used."), hintFont()),
                this));
    root->addWidget(padded(hardwareBlock, additionalPaddingBetweenDividerAndControl,
                           additionalPaddingBetweenDividerAndControl, this));
    root->addWidget(new TLVSettingsComponents::SeparatorLine(this));
    // Takes the spare height, which keeps the link row at the bottom.
    root->addStretch();

    auto* learnMoreRow = new QHBoxLayout;
    learnMoreRow->addStretch();
    learnMore_ = PreferenceRows::learnMoreButton(this, model_->supportURL().has_value());
    learnMoreRow->addWidget(learnMore_);
    root->addLayout(learnMoreRow);

    // What the user picks goes to the model; what the model holds is shown.
    connect(jobs_, &QComboBox::activated, this,
            [this](int index) { model_->setParallelJobCount(jobs_->itemText(index)); });
    // Passes the entry's text and not its index, because the list can be replaced and an index
    // would then mean another entry.
    connect(bits_, &QComboBox::activated, this,
            [this](int index) { model_->setAudioBitDepth(bits_->itemText(index)); });
    connect(ale_, &QAbstractButton::clicked, this, [this](bool on) { model_->setWriteALEFiles(on); });
    // Inverted on the way in, as it is when shown: switching ON stores false.
    connect(hardware_, &QAbstractButton::clicked, this,
            [this](bool on) { model_->setDisableHardwareAcceleration(!on); });
    connect(learnMore_, &QPushButton::clicked, this, [this] { model_->openSupportURL(); });
    connect(model_.get(), &GeneralPreferencesModel::parallelJobCountChanged, this, &GeneralPreferencesView::showModel);
    connect(model_.get(), &GeneralPreferencesModel::audioBitDepthChanged, this, &GeneralPreferencesView::showModel);
    connect(model_.get(), &GeneralPreferencesModel::audioBitDepthOptionsChanged, this, [this] {
        // Clearing drops the selection and refilling may select the first entry, so showModel must
        // come last to bring back the model's value. If the new list lacks that value, it appears
        // as the placeholder.
        bits_->clear();
        bits_->addItems(model_->audioBitDepthOptions());
        showModel();
    });
    // After a click the switch already has this state and setChecked does nothing; a change from
    // elsewhere makes it slide.
    connect(model_.get(), &GeneralPreferencesModel::writeALEFilesChanged, this,
            [this] { ale_->setChecked(model_->writeALEFiles()); });
    connect(model_.get(), &GeneralPreferencesModel::disableHardwareAccelerationChanged, this,
            [this] { hardware_->setChecked(!model_->disableHardwareAcceleration()); });
    connect(model_.get(), &GeneralPreferencesModel::needsRestartChanged, this,
            [this] { fade(*restartHint_, model_->needsRestart()); });
    TLVSharedModels::alert(*this, model_->store()->alert());

    showModel();
    // The first state is set directly, with no fade; later changes go through fade().
    restartHint_->setVisible(model_->needsRestart());
}

// Covers the pickers alone: the switches got their state from makeBody and follow their own
// signals.
void GeneralPreferencesView::showModel() {
    showChoice(*jobs_, model_->parallelJobCount());
    showChoice(*bits_, model_->audioBitDepth());
}

GeneralPreferencesViewController::GeneralPreferencesViewController(std::shared_ptr<GeneralPreferencesModel> model)
    : ModelPreferencePane(QSize(575, 285), generalPreferencesIdentifier, std::move(model)) {}

// Falls back to the English text when no translation is loaded.
std::optional<QString> GeneralPreferencesViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Localizable", "General");
}

QIcon GeneralPreferencesViewController::toolbarItemImage() const {
    return glyphImage(QStringLiteral("\u2699"), 38);  // a gear, as the platform's general-preferences image
}

}  // namespace Vellorin_Server
