/*
 * Builds the batch settings pane from child widgets that are registered by name and tied by string
 * keys to the values of the controller, pane_. An edit goes from the control to the controller,
 * through setValueForKey or a setter, and showValue writes the stored value back into the control.
 * The controller's own signals lead to showValue, to refilled menus or to a new layout. The
 * filling_ flag marks the code's own writes, so that they are not taken for edits. setupView hands
 * the switches and measured sizes to the layout pass, then places or hides widgets by name.
 * Widgets have to be made before their menus are filled or their values shown, since those steps
 * look them up by name.
 */
#include "Vano/Settings/XQVanoBatchSettingsView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Frameworks/XQVKTranscode/XQVKLutParser.h"
#include "Platform/ValueTransformer.h"
#include "Vano/Look/XQStyledMenuItemHosts.h"
#include "Vano/Look/XQStyledTextField.h"
#include "Vano/Presets/XQVanoBatchSettingsTable.h"
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"
#include "Vano/Settings/Core/XQTokenTextAttachment.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsTransformers.h"
#include "Vano/Settings/XQTokenField.h"
#include "Vano/Settings/XQVanoSettingsAccessibility.h"

namespace {

namespace Menus = XQVanoBatchSettingsMenus;

// The suggestions menu's rows as the naming field shows the templates: each token a pill, literal text as text.
// The item's own text (the templates' plain words) is what a screen reader reads.
class TokenSuggestionDelegate : public QStyledItemDelegate {
public:
    explicit TokenSuggestionDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
    // The titles are matched to the items by row number, so they must come in the order the items
    // were added.
    void setTitles(QList<XQAttributedString> titles) { titles_ = std::move(titles); }

    // The style paints the row's background and selection first, then the runs are drawn over it
    // from left to right, each one moving x on by its own width.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // initStyleOption has just put the item's plain words in here. Left in, they would be
        // drawn underneath the pills.
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        // A row without a title keeps its bare background. This can be asked for between adding
        // the items and handing over the titles.
        if (index.row() < 0 || index.row() >= titles_.size()) return;
        painter->save();
        const QColor textColor =
            option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        // The text starts 6 pixels in. sizeHint begins its sum at 12, which leaves the same margin
        // on the right.
        double x = option.rect.left() + 6;
        for (const XQTextRun& run : titles_.at(index.row()).runs()) {
            if (run.kind == XQTextRun::Kind::token) {
                XQTokenTextAttachmentCell cell(run.text);
                XQTextAttributes attributes = cell.text();
                // The pill's text follows the row's colour, so that it stays readable when the row
                // is selected.
                attributes.foregroundColor = textColor;
                cell.setText(attributes);
                const QSizeF size = cell.cellSize();
                // The pill is centred on the row: with the row's middle at 20 and a pill 16 high,
                // its top is at 12.
                const QRectF frame(x, option.rect.center().y() - size.height() / 2, size.width(), size.height());
                cell.drawWithFrame(*painter, frame);
                x += size.width() + 2;
            } else {
                painter->setPen(run.foregroundColor.isValid() ? run.foregroundColor : textColor);
                const double width = option.fontMetrics.horizontalAdvance(run.text);
                // The rectangle is one pixel wider than the text, but x moves on by the bare
                // width, so the spare pixel adds no gap before the next run.
                painter->drawText(QRectF(x, option.rect.top(), width + 1, option.rect.height()),
                                  Qt::AlignVCenter | Qt::AlignLeft, run.text);
                x += width;
            }
        }
        painter->restore();
    }

    // Walks the runs as paint does, and the two must use the same gaps or rows will be cut off. A
    // pill 50 wide followed by text 20 wide gives 12 + 50 + 2 + 20 = 84.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.row() < 0 || index.row() >= titles_.size()) return size;
        double width = 12;
        double height = size.height();
        for (const XQTextRun& run : titles_.at(index.row()).runs()) {
            if (run.kind == XQTextRun::Kind::token) {
                const QSizeF pill = XQTokenTextAttachmentCell(run.text).cellSize();
                width += pill.width() + 2;
                // Four more pixels than the pill leave two above and two below it, as paint
                // centres it in the row.
                height = std::max(height, pill.height() + 4);
            } else {
                width += option.fontMetrics.horizontalAdvance(run.text);
            }
        }
        // Fractions are rounded up so that no part of a pixel is lost, and the row never gets
        // narrower than the plain words would make it.
        return QSize(std::max(size.width(), int(std::ceil(width))), int(std::ceil(height)));
    }

private:
    // Indexed by the combo box's row. Both paint and sizeHint check the range before they read it.
    QList<XQAttributedString> titles_;
};

// The custom sizes the effects engine can scale to.
constexpr int kMaxCustomDimension = 32768;
// The sliders' ranges: kilobits per second, and key-frame distances in tenths of a second.
constexpr int kMinBitrate = 256;
constexpr int kMaxBitrate = 200000;
// The slider holds whole numbers only, so the range of 1 to 100 stands for 0.1 to 10.0 seconds.
// The slider's handler divides by ten and showValue multiplies by ten again.
constexpr int kMinKeyframeTenths = 1;
constexpr int kMaxKeyframeTenths = 100;

// Up and down arrows beside a depth field.
class Stepper : public QWidget {
public:
    // Holds no value of its own: each click passes +1 or -1 to step, and the owner works out the
    // new value and keeps it in range.
    Stepper(QWidget* parent, std::function<void(int)> step) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
            auto* button = new QToolButton(this);
            button->setArrowType(arrow);
            button->setAutoRaise(true);
            button->setFixedSize(15, 11);
            // The value is copied into the lambda under its own name, because a structured binding
            // cannot be captured directly before C++20.
            QObject::connect(button, &QToolButton::clicked, this, [step, delta = delta] { step(delta); });
            column->addWidget(button);
        }
        // Two buttons of 15 by 11 without spacing fill exactly 15 by 22. metricsOf takes this
        // fixed size for the layout.
        setFixedSize(15, 22);
    }
};

// The small "x" between the custom width and height.
QPixmap crossImage() {
    QPixmap pixmap(7, 7);
    // A new pixmap's contents are undefined until it is filled, and the label's background has to
    // show between the strokes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 1.2));
    // The half-pixel ends put the strokes through the centres of the corner pixels, from 0.5 to
    // 6.5 in an image 7 wide.
    painter.drawLine(QPointF(0.5, 0.5), QPointF(6.5, 6.5));
    painter.drawLine(QPointF(6.5, 0.5), QPointF(0.5, 6.5));
    return pixmap;
}

// Falls back on the value's own string when no transformer is registered under the name.
QString transformedText(const QString& transformer, const QVariant& value) {
    const auto named = Platform::ValueTransformer::valueTransformerForName(transformer);
    return named ? named->transformedValue(value).toString() : value.toString();
}

// Keeps "not set" apart from a stored zero: an invalid or null value gives no tag, while a valid 0
// gives the tag 0.
std::optional<qint64> optionalOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toLongLong();
}

}  // namespace

// Registers a control under the name by which view, viewAs and the layout pass find it, so a name
// must be used once only and spelled as the layout spells it. The widget starts hidden, and
// setupView shows it once the layout has a frame for it.
template <typename T>
T* XQVanoBatchSettingsView::make(const QString& name, T* widget) {
    widget->setObjectName(name);
    widget->hide();
    views_.insert(name, widget);
    return widget;
}

// Makes a section's title bar. An empty close function leaves out the close button, as for the
// header of the additional options. The label and the button sit in the header's own row, so the
// layout pass places the header as one piece.
QWidget* XQVanoBatchSettingsView::makeHeader(const QString& name, const QString& title, std::function<void()> close) {
    auto* header = make(name, new QWidget(this));
    // A plain child widget does not paint its palette's window colour unless it is told to fill
    // its background.
    header->setAutoFillBackground(true);
    QPalette colours = header->palette();
    colours.setColor(QPalette::Window, QColor(0x3A, 0x3A, 0x3A));
    colours.setColor(QPalette::WindowText, QColor(0xE0, 0xE0, 0xE0));
    header->setPalette(colours);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 2, 4, 2);
    auto* label = new QLabel(title, header);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // The stretch gives the label all the spare width, which pushes the close button to the right
    // edge.
    row->addWidget(label, 1);
    if (close) {
        auto* button = new QToolButton(header);
        button->setObjectName(name + "Close");
        button->setText(QStringLiteral("\u00D7"));
        button->setAutoRaise(true);
        button->setToolTip(QStringLiteral("Close"));
        button->setAccessibleName(QStringLiteral("Close %1").arg(title));
        connect(button, &QToolButton::clicked, this, std::move(close));
        row->addWidget(button);
    }
    // Equal minimum and maximum heights are what metricsOf looks for, so the layout gets 24
    // whatever the row's size hint says.
    header->setFixedHeight(24);
    return header;
}

// Ties a menu to a controller key in both directions. A pick stores the item's tag under the key,
// and showValue finds the menu again through popupKeys_ and selects the item with the stored tag.
QComboBox* XQVanoBatchSettingsView::makePopup(const QString& name, const QString& key) {
    auto* combo = make(name, new QComboBox(this));
    XQStyledMenuItemDelegate::install(*combo);
    popupKeys_.insert(name, key);
    // The item the pane sets (a preset saved, a value undone) is the list's selected one, as a pick by hand makes
    // it: readers say the chosen item from the list's selection.
    XQVanoSettingsAccessibility::followChosenItem(*combo);
    // Qt sends activated for the user's picks only, not for setCurrentIndex, and it does so even
    // when the same item is picked again.
    connect(combo, &QComboBox::activated, this, [this, combo, key](int index) {
        if (filling_ || index < 0) return;
        const quint32 tag = combo->itemData(index).toUInt();
        pane_.setValueForKey(key, QVariant(static_cast<qint64>(tag)));
        // The value may be refused or changed by its setter: show what was stored.
        showValue(key);
    });
    return combo;
}

// The order counts: all controls are made first, then the menus are filled and the controls named,
// then the controller's signals are connected, and last the stored values are shown and laid out.
XQVanoBatchSettingsView::XQVanoBatchSettingsView(XQVanoBatchSettingsController& pane, QWidget* parent)
    : QWidget(parent), pane_(pane) {
    XQVanoSettingsAccessibility::install();
    const auto label = [this](const QString& name, const QString& text) { return make(name, new QLabel(text, this)); };
    const auto rowLabel = [&](const QString& name, const QString& text) {
        QLabel* made = label(name, text);
        made->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return made;
    };

    // Fixed rows.
    rowLabel("presetLabel", "Preset:");
    makePopup("presetPopup", "selectedPreset");
    // Saving and managing presets are the window's commands (setCommandActions).
    auto* savePreset = make("savePresetButton", new QToolButton(this));
    savePreset->setText(QStringLiteral("Save"));
    savePreset->setToolTip(QStringLiteral("Save Preset"));
    auto* managePresets = make("managePresetsButton", new QToolButton(this));
    managePresets->setText(QStringLiteral("\u2026"));
    managePresets->setToolTip(QStringLiteral("Manage Presets"));
    rowLabel("videoFormatLabel", "Video:");
    makePopup("videoPopup", "videocodec");
    rowLabel("audioFormatLabel", "Audio:");
    makePopup("audioPopup", "audiocodec");
    rowLabel("destFolderLabel", "Destination:");
    auto* folderField = make("destinationFolderField", new XQStyledTextField(this));
    folderField->setReadOnly(true);
    auto* chooseFolder = make("chooseDestinationButton", new QToolButton(this));
    chooseFolder->setText(QStringLiteral("\u2026"));
    chooseFolder->setToolTip(QStringLiteral("Choose Destination Folder"));
    // The dialog is returned to callers that want it; the button ignores it, as it deletes itself
    // when closed.
    connect(chooseFolder, &QToolButton::clicked, this, [this] { chooseDestinationFolder(); });
    rowLabel("destNameLabel", "File Name:");
    fileNameField_ = make("fileNameTemplateField", new XQTokenField(this));
    // Registered when the program starts.
    fileNameField_->setValueBinding({&pane_, "fileNameTemplate", kFileNameTemplateToTokenTransformerName});
    // This menu has no entry in popupKeys_, since it stands for no setting: showValue never
    // selects anything in it, and a pick is handled here instead.
    auto* suggestions = make("fileNameTemplateSuggestionsPopup", new QComboBox(this));
    suggestions->setToolTip(QStringLiteral("Insert a Token"));
    suggestions->setItemDelegate(new TokenSuggestionDelegate(suggestions));
    connect(suggestions, &QComboBox::activated, this, [this, suggestions](int index) {
        // The template is copied out of the item first, because fillSuggestions below clears the
        // list it comes from.
        const QString templateText = suggestions->itemData(index).toString();
        if (!templateText.isEmpty()) fileNameField_->insertText(attributedStringFromFileNameTemplate(templateText));
        fillSuggestions();
    });
    rowLabel("destFormatLabel", "Format:");
    makePopup("destFormatPopup", "destinationFileFormatType");

    auto* additional = makeHeader("additionalOptionsHeaderView", "Additional Options", {});
    // Replaces the height of 24 set by makeHeader.
    additional->setFixedHeight(32);
    // The feature sheet is the window's: the button runs the command it is given (setCommandActions).
    auto* add = new QToolButton(additional);
    add->setObjectName("addSectionButton");
    // Entered by hand rather than through make, which would hide it: the header's own row places
    // this button, and setCommandActions still finds it by name.
    views_.insert("addSectionButton", add);
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add Options"));
    additional->layout()->addWidget(add);

    // 1 Removal of audio tracks.
    makeHeader("stripSilentAudioHeaderView", "Remove Audio Tracks", [this] { pane_.closeStripSilentAudioOptions(); });
    // The radio buttons carry no text of their own. The words are in separate labels, so that the
    // second choice can have its number field in the middle of the sentence, and nameControls
    // gives both buttons a spoken name.
    auto* silent = make("stripSilentAudioToggle", new QRadioButton(this));
    label("labelForStripSilentRadio", "Remove silent audio tracks");
    auto* tracks = make("stripTracksAudioToggle", new QRadioButton(this));
    label("labelForRemoveUnusedAudio", "Keep only the first");
    auto* count = make("unusedAudioFieldLabel", new XQStyledTextField(this));
    // An empty field is not acceptable to the validator, and QLineEdit holds back editingFinished
    // until the input is acceptable.
    count->setValidator(new QIntValidator(0, 999, count));
    connect(count, &QLineEdit::editingFinished, this,
            [this, count] { pane_.setStripAudioTrackCountValue(count->text().toULongLong()); });
    label("stripAudioTrackCountLabel", "tracks");
    stripAudioGroup_ = new QButtonGroup(this);
    // The ids are the stored values of stripAudioSetting: a click passes the id to the controller,
    // and showValue looks the button up by the same number.
    stripAudioGroup_->addButton(silent, 0);
    stripAudioGroup_->addButton(tracks, 1);
    // idClicked comes from clicks only, so the setChecked call in showValue does not lead back
    // here.
    connect(stripAudioGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        pane_.stripAudioOptions(id);
        // Shows what the controller holds now, which need not be the button that was clicked.
        showValue("stripAudioSetting");
    });

    // 2 Retiming.
    makeHeader("retimingHeaderView", "Retiming", [this] { pane_.closeRetimingOptions(); });
    rowLabel("framerateLabel", "Frame Rate:");
    makePopup("frameratePopup", "framerate");

    // 3 Scaling.
    makeHeader("scalingHeaderView", "Scaling", [this] { pane_.closeScalingOptions(); });
    rowLabel("frameSizeLabel", "Frame Size:");
    makePopup("frameSizePopup", "selectedFrameSize");
    for (const auto& [name, key] : {std::pair{"customFrameWidthField", "customFrameWidth"},
                                    std::pair{"customFrameHeightField", "customFrameHeight"}}) {
        auto* field = make(QString::fromLatin1(name), new XQStyledTextField(this));
        // Out of range or empty is refused: the field shows the stored value again.
        field->setValidator(new QIntValidator(1, kMaxCustomDimension, field));
        // The lambda below outlives this loop, so it captures a string of its own for the key.
        const QString property = QString::fromLatin1(key);
        connect(field, &QLineEdit::editingFinished, this, [this, field, property] {
            if (field->hasAcceptableInput()) pane_.setValueForKey(property, field->text().toULongLong());
            showValue(property);
        });
    }
    auto* cross = make("customFrameSizeXImage", new QLabel(this));
    cross->setPixmap(crossImage());
    rowLabel("frameScalingLabel", "Scaling:");
    makePopup("frameScalingPopup", "selectedScalingMode");
    rowLabel("scalingQualityLabel", "Quality:");
    makePopup("scalingQualityPopup", "selectedScalingQuality");

    // 4 Overlays.
    makeHeader("overlaySettingsHeaderView", "Overlays", [this] { pane_.closeOverlayOptions(); });
    rowLabel("overlaysLabel", "Overlays:");
    auto* overlays = make("openOverlayEditorButton", new QPushButton("Open Overlay Editor\u2026", this));
    connect(overlays, &QPushButton::clicked, this, [this] { pane_.openOverlayEditor(); });

    // 5 Colour conversion.
    makeHeader("colorConversionHeaderView", "Color Conversion", [this] { pane_.closeColorConversion(); });
    rowLabel("colorspaceLabel", "Color Space:");
    makePopup("colorspacePopup", "targetColorspace");
    rowLabel("colorPrimariesLabel", "Primaries:");
    makePopup("colorPrimariesPopup", "targetColorPrimaries");
    rowLabel("colorTransferLabel", "Transfer:");
    makePopup("colorTransferPopup", "targetColorTransfer");
    rowLabel("colorMatrixLabel", "Matrix:");
    makePopup("colorMatrixPopup", "targetColorMatrix");

    // 6 LUT.
    makeHeader("lutHeaderView", "LUT", [this] { pane_.closeLUTOptions(); });
    rowLabel("lutFileLabel", "LUT File:");
    auto* lutField = make("lutFileField", new XQStyledTextField(this));
    lutField->setReadOnly(true);
    auto* clearLut = make("clearLutButton", new QToolButton(this));
    clearLut->setText(QStringLiteral("\u00D7"));
    clearLut->setAutoRaise(true);
    clearLut->setToolTip(QStringLiteral("Clear LUT"));
    connect(clearLut, &QToolButton::clicked, this, [this] { pane_.clearLut(); });
    auto* chooseLut = make("chooseLutButton", new QToolButton(this));
    chooseLut->setText(QStringLiteral("\u2026"));
    chooseLut->setToolTip(QStringLiteral("Choose LUT File"));
    connect(chooseLut, &QToolButton::clicked, this, [this] { chooseLutFile(); });

    // 7 H.264/HEVC options.
    makeHeader("h264SettingsHeaderView", "H.264/HEVC Options", [this] { pane_.closeH264Options(); });
    rowLabel("targetBitRateLabel", "Bitrate:");
    auto* autoBitrate = make("autoBitrateCheckbox", new QCheckBox("Auto", this));
    // clicked, unlike toggled, is not sent when showValue calls setChecked, so this handler needs
    // no check of filling_.
    connect(autoBitrate, &QCheckBox::clicked, this, [this](bool on) { pane_.setAutoBitrate(on); });
    auto* bitrate = make("targetBitrateSlider", new QSlider(Qt::Horizontal, this));
    // The range is set before the connection is made. Raising the minimum to 256 moves the slider
    // off its initial 0 and sends valueChanged, which would otherwise store 256 as the bit rate.
    bitrate->setRange(kMinBitrate, kMaxBitrate);
    // valueChanged is also sent when showValue moves the slider, so only filling_ tells a drag
    // from a refresh.
    connect(bitrate, &QSlider::valueChanged, this, [this](int value) {
        if (!filling_) pane_.setTargetBitRate(static_cast<quint64>(value));
    });
    // Starts out empty: showValue sets the text, and metricsOf reserves a fixed width for it.
    auto* kbps = label("kbpsLabel", QString());
    kbps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLabel("keyframesLabel", "Keyframes:");
    auto* autoKeyframe = make("autoKeyframeCheckbox", new QCheckBox("Auto", this));
    connect(autoKeyframe, &QCheckBox::clicked, this, [this](bool on) { pane_.setAutoKeyframe(on); });
    auto* keyframes = make("keyframeSlider", new QSlider(Qt::Horizontal, this));
    // As with the bit rate, the range comes before the connection, because a minimum of 1 moves
    // the slider off 0.
    keyframes->setRange(kMinKeyframeTenths, kMaxKeyframeTenths);
    connect(keyframes, &QSlider::valueChanged, this, [this](int value) {
        // A slider position of 25 is stored as 2.5 seconds.
        if (!filling_) pane_.setKeyFrameDuration(static_cast<float>(value) / 10.0f);
    });
    auto* secs = label("secsLabel", QString());
    secs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowLabel("profileLabel", "Profile:");
    makePopup("profilePopup", "h264Profile");
    rowLabel("entropyLabel", "Entropy:");
    makePopup("entropyPopup", "entropyCoding");

    // 8 Timecode overwrite.
    makeHeader("timecodeOverwriteHeaderView", "Timecode Overwrite", [this] { pane_.closeTimecodeOverwrite(); });
    rowLabel("timecodeOverwriteLabel", "Timecode:");
    makePopup("timecodeOverwriteModePopup", "timecodeOverwriteMode");

    // 9 Mirrored source folders.
    makeHeader("mirrorSourceHeaderView", "Mirror Source Folders", [this] { pane_.closeMirrorSource(); });
    label("mirrorStyleLabel", "Mirror folders:");
    makePopup("mirrorStylePopup", "mirrorStyle");
    for (const auto& [row, key, pre, post] :
         {std::tuple{"mirrorSourceDepth", "mirrorSourceDepth", "Keep", "folders above each clip"},
          std::tuple{"mirrorAfterDepth", "mirrorAfterDepth", "Skip", "folders below the root"}}) {
        // The row's name is the stem for four widgets, ending in LabelPre, Field, Stepper and
        // LabelPost. showValue builds the field's name from the key in the same way, so the row's
        // name and the key have to stay equal.
        const QString name = QString::fromLatin1(row);
        const QString property = QString::fromLatin1(key);
        label(name + "LabelPre", QString::fromLatin1(pre));
        auto* field = make(name + "Field", new XQStyledTextField(this));
        // The same limits as the stepper's clamp below; change both together.
        field->setValidator(new QIntValidator(0, 99, field));
        connect(field, &QLineEdit::editingFinished, this,
                [this, field, property] { pane_.setValueForKey(property, field->text().toULongLong()); });
        make(name + "Stepper", new Stepper(this, [this, property](int delta) {
                 // Steps from the stored value, not from what is typed in the field. The sum is
                 // signed, so a step down from 0 gives -1 and is clamped to 0 instead of wrapping
                 // round to a huge number; 99 + 1 stays at 99. The field itself follows when the
                 // controller reports the key through valueChanged.
                 const qint64 value = pane_.valueForKey(property).toLongLong() + delta;
                 pane_.setValueForKey(property, static_cast<quint64>(std::clamp<qint64>(value, 0, 99)));
             }));
        label(name + "LabelPost", QString::fromLatin1(post));
    }

    auto* convertSelected = make("convertSelectedButton", new QPushButton("Convert Selected", this));
    connect(convertSelected, &QPushButton::clicked, this, [this] { pane_.startBatchForSelectedClips(); });
    // Captures the button's pointer by value, because the lambda is still called after the
    // constructor has returned.
    const auto followFlags = [this, convertSelected] {
        convertSelected->setEnabled(pane_.canStartBatchForSelectedClips());
        convertSelected->setToolTip(pane_.startBatchForSelectedClipsToolTip());
    };
    // The signal reports changes only, so the first state has to be read here.
    followFlags();
    // With the button as the context, the connection ends when the button is destroyed.
    connect(&pane_, &XQVanoBatchSettingsController::canStartBatchForSelectedClipsChanged, convertSelected, followFlags);
    auto* convertAll = make("convertAllButton", new QPushButton("Convert All", this));
    convertAll->setDefault(true);
    connect(convertAll, &QPushButton::clicked, this, [this] { pane_.startBatchForAllClips(); });

    // The menus, filled once; the file formats and presets again when the controller asks.
    fillPresets();
    // Each menu's fill also shows the stored value for its key, so a menu never stays on its first
    // item merely because it was just filled.
    fill("videoPopup", Menus::videoCodecItems());
    fill("audioPopup", Menus::audioCodecItems());
    fill("frameratePopup", Menus::framerateItems());
    fill("frameSizePopup", Menus::frameSizeItems());
    fill("frameScalingPopup", Menus::scalingModeItems());
    fill("scalingQualityPopup", Menus::scalingQualityItems());
    fill("entropyPopup", Menus::entropyItems());
    fill("profilePopup", Menus::profileItems());
    // Showing mirrorStyle runs setupView, so a first layout already happens here, before the menus
    // below have their items. The call at the end of the constructor lays everything out again
    // with the final sizes.
    fill("mirrorStylePopup", Menus::mirrorStyleItems());
    // Reads the codecs from the controller, not from the two codec menus, so it does not depend on
    // what those have selected.
    fillFileFormats();
    fill("colorPrimariesPopup", Menus::colorPrimariesItems());
    fill("colorTransferPopup", Menus::colorTransferItems());
    fill("colorMatrixPopup", Menus::colorMatrixItems());
    fill("colorspacePopup", Menus::colorspaceItems());
    fill("timecodeOverwriteModePopup", Menus::timecodeOverwriteModeItems());
    fillSuggestions();
    // Comes after all the controls are made, as it finds them by name and searches the children
    // for buttons.
    nameControls();

    connect(&pane_, &XQVanoBatchSettingsController::valueChanged, this, [this](const QString& key) { showValue(key); });
    connect(&pane_, &XQVanoBatchSettingsController::layoutNeeded, this, &XQVanoBatchSettingsView::setupView);
    connect(&pane_, &XQVanoBatchSettingsController::fileFormatChoicesNeeded, this,
            &XQVanoBatchSettingsView::fillFileFormats);
    connect(&pane_, &XQVanoBatchSettingsController::presetReloadRequested, this, [this] { fillPresets(); });
    // Every setting the pane shows, and the pane's own controls that stand for settings: the preset menu, the
    // custom size's fields and the audio-track choice.
    for (const XQVanoBatchSettingRow& row : XQVanoBatchSettingsTable()) {
        // Settings without a pane key have nothing to show here. A key that no control stands for
        // passes through showValue without effect.
        if (row.paneKey) showValue(QString::fromLatin1(row.paneKey));
    }
    for (const char* key :
         {"selectedPreset", "customFrameWidth", "customFrameHeight", "stripAudioSetting", "stripAudioTrackCountValue"})
        showValue(QString::fromLatin1(key));
    // The width may still change once the pane is put in its window; resizeEvent then lays it out
    // again.
    setupView();
}

// Replaces a menu's items. Clearing the list loses the selection, so the stored value is shown
// again afterwards for menus tied to a key.
void XQVanoBatchSettingsView::fill(const QString& popup, const XQVanoMenuItems& items) {
    auto* combo = viewAs<QComboBox>(popup);
    filling_ = true;
    combo->clear();
    for (int index = 0; index < items.size(); ++index) {
        XQStyledMenuItemDelegate::addItem(*combo, items[index].title, QVariant(items[index].tag));
        // The enabled state is set by index, so the item must be in the list already.
        XQStyledMenuItemDelegate::setItemEnabled(*combo, index, items[index].enabled);
    }
    // filling_ is a plain flag, not a counter. It is lowered before showValue is called, because
    // that raises and lowers it again itself.
    filling_ = false;
    if (popupKeys_.contains(popup)) showValue(popupKeys_.value(popup));
}

// Selects by tag instead of by row, so the stored values do not depend on the order of the items.
void XQVanoBatchSettingsView::selectTag(const QString& popup, std::optional<qint64> tag) {
    auto* combo = viewAs<QComboBox>(popup);
    XQVanoMenuItems items;
    // Rebuilds the list that indexOfTag takes from the tags kept in the combo box. The titles stay
    // empty, and the rows keep their order, so the index found is also the combo box's row.
    for (int index = 0; index < combo->count(); ++index) items.append({QString(), combo->itemData(index).toUInt()});
    filling_ = true;
    combo->setCurrentIndex(Menus::indexOfTag(items, tag));
    filling_ = false;
}

// The formats on offer depend on both codecs, so the menu is built anew each time the controller
// asks for it.
void XQVanoBatchSettingsView::fillFileFormats() {
    const XQVanoMenuItems items = Menus::fileFormatItems(pane_.videocodec(), pane_.audiocodec());
    fill("destFormatPopup", items);
    // The selection is worked out from the items on offer together with the stored format, as
    // showValue also does for this menu.
    selectTag("destFormatPopup", Menus::fileFormatSelection(items, pane_.destinationFileFormatType()));
}

void XQVanoBatchSettingsView::fillPresets() { fill("presetPopup", Menus::presetItems(pane_.presetArray())); }

// Every control has a name a screen reader says: a row's control the words of its row's label (whose buddy
// it is), the others what their tooltips say.
void XQVanoBatchSettingsView::nameControls() {
    // The steps of this method build on each other. The two tables give names first, the arrows
    // then take theirs from their stepper's name, and last the tooltips go to buttons that are
    // still without a name and whose text has no letter or digit, such as the multiplication sign
    // or the ellipsis.
    static const std::pair<const char*, const char*> rows[] = {
        {"presetLabel", "presetPopup"},
        {"videoFormatLabel", "videoPopup"},
        {"audioFormatLabel", "audioPopup"},
        {"destFolderLabel", "destinationFolderField"},
        {"destNameLabel", "fileNameTemplateField"},
        {"destFormatLabel", "destFormatPopup"},
        {"framerateLabel", "frameratePopup"},
        {"frameSizeLabel", "frameSizePopup"},
        {"frameScalingLabel", "frameScalingPopup"},
        {"scalingQualityLabel", "scalingQualityPopup"},
        {"colorspaceLabel", "colorspacePopup"},
        {"colorPrimariesLabel", "colorPrimariesPopup"},
        {"colorTransferLabel", "colorTransferPopup"},
        {"colorMatrixLabel", "colorMatrixPopup"},
        {"lutFileLabel", "lutFileField"},
        {"targetBitRateLabel", "targetBitrateSlider"},
        {"keyframesLabel", "keyframeSlider"},
        {"profileLabel", "profilePopup"},
        {"entropyLabel", "entropyPopup"},
        {"timecodeOverwriteLabel", "timecodeOverwriteModePopup"},
        {"mirrorStyleLabel", "mirrorStylePopup"},
    };
    for (const auto& [labelName, controlName] : rows) {
        auto* label = viewAs<QLabel>(labelName);
        QWidget* control = view(controlName);
        // viewAs also gives null for a widget of another type, so a row with a wrong name is
        // skipped.
        if (!label || !control) continue;
        label->setBuddy(control);
        QString words = label->text();
        // The colon is for the eye only: "Frame Size:" is read out as "Frame Size".
        if (words.endsWith(u':')) words.chop(1);
        control->setAccessibleName(words);
    }
    static const std::pair<const char*, const char*> named[] = {
        {"fileNameTemplateSuggestionsPopup", "Insert a Token"},
        {"stripSilentAudioToggle", "Remove silent audio tracks"},
        {"stripTracksAudioToggle", "Keep only the first tracks"},
        {"unusedAudioFieldLabel", "Audio Tracks Kept"},
        {"chooseDestinationButton", "Choose Destination Folder"},
        {"addSectionButton", "Add Options"},
        {"savePresetButton", "Save Preset"},
        {"managePresetsButton", "Manage Presets"},
        {"customFrameWidthField", "Frame Width"},
        {"customFrameHeightField", "Frame Height"},
        {"autoBitrateCheckbox", "Automatic Bitrate"},
        {"autoKeyframeCheckbox", "Automatic Keyframes"},
        {"mirrorSourceDepthField", "Folders Kept Above Each Clip"},
        {"mirrorAfterDepthField", "Folders Skipped Below the Root"},
        {"mirrorSourceDepthStepper", "Folders Kept Above Each Clip"},
        {"mirrorAfterDepthStepper", "Folders Skipped Below the Root"},
    };
    // Has to run before the loop below, which reads the steppers' names.
    for (const auto& [controlName, name] : named)
        if (QWidget* control = view(controlName)) control->setAccessibleName(QString::fromUtf8(name));
    // A stepper's arrows step the field it is named after.
    for (const char* stepperName : {"mirrorSourceDepthStepper", "mirrorAfterDepthStepper"}) {
        QWidget* stepper = view(stepperName);
        // The arrows become, for example, "Increase Folders Kept Above Each Clip" and "Decrease
        // Folders Kept Above Each Clip". A missing stepper gives an empty list, so the loop body
        // does not run.
        for (auto* arrow : stepper ? stepper->findChildren<QToolButton*>() : QList<QToolButton*>())
            arrow->setAccessibleName(
                (arrow->arrowType() == Qt::UpArrow ? QStringLiteral("Increase %1") : QStringLiteral("Decrease %1"))
                    .arg(stepper->accessibleName()));
    }
    // The buttons named by a sign show the sign; their tooltips say what they do.
    for (auto* button : findChildren<QAbstractButton*>())
        if (button->accessibleName().isEmpty() && !button->toolTip().isEmpty() &&
            !button->text().contains(QRegularExpression(QStringLiteral("\\w"))))
            button->setAccessibleName(button->toolTip());
}

// Builds the menu again from the suggestions. Each item carries the plain words as its text and
// the template as its data, while the delegate gets the styled title for the same row.
void XQVanoBatchSettingsView::fillSuggestions() {
    auto* combo = viewAs<QComboBox>("fileNameTemplateSuggestionsPopup");
    filling_ = true;
    combo->clear();
    QList<XQAttributedString> titles;
    for (const XQVanoTemplateSuggestion& suggestion : Menus::fileNameSuggestions()) {
        QString shown;
        // Joins the text of all runs, tokens included, into the words the item is known by.
        for (const XQTextRun& run : suggestion.title.runs()) shown += run.text;
        combo->addItem(shown, suggestion.templateText);
        titles << suggestion.title;
    }
    // TokenSuggestionDelegate has no Q_OBJECT macro, so qobject_cast cannot be used for it.
    if (auto* delegate = dynamic_cast<TokenSuggestionDelegate*>(combo->itemDelegate())) delegate->setTitles(titles);
    // It shows no choice of its own: each pick inserts a token and the menu starts afresh.
    combo->setCurrentIndex(-1);
    filling_ = false;
}

// Copies one stored value into the control that stands for it. Menus are tried first and return
// early; the other controls are handled by key below, with filling_ raised.
void XQVanoBatchSettingsView::showValue(const QString& key) {
    const QVariant value = pane_.valueForKey(key);
    // popupKeys_ runs from menu name to key, so the key has to be searched for. Each key belongs
    // to a single menu, which is why the first match ends the search.
    for (auto it = popupKeys_.cbegin(); it != popupKeys_.cend(); ++it) {
        if (it.value() != key) continue;
        if (it.key() == "destFormatPopup") {
            selectTag(it.key(), Menus::fileFormatSelection(
                                    Menus::fileFormatItems(pane_.videocodec(), pane_.audiocodec()), optionalOf(value)));
        } else {
            // A value that is not set is passed on as no tag at all, not as the tag 0.
            selectTag(it.key(), optionalOf(value));
        }
        // Both depth rows share a line: the style decides which one shows.
        if (key == "mirrorStyle") setupView();
        return;
    }
    // From here on controls are written directly. Without the flag, the sliders' valueChanged
    // would send each refresh back to the controller as an edit.
    filling_ = true;
    if (key == "destinationFolderURL") {
        // For a null or invalid folder the text of the second transformer replaces this one.
        viewAs<QLineEdit>("destinationFolderField")->setText(transformedText(kXQURLtoPathTransformer, value));
        if (value.isNull() || !value.isValid())
            viewAs<QLineEdit>("destinationFolderField")->setText(transformedText(kXQURLtoStringTransformer, value));
    } else if (key == "lutURL") {
        // Shows the name of the file only, without its folder.
        viewAs<QLineEdit>("lutFileField")->setText(pane_.lutURL().isEmpty() ? QString() : pane_.lutURL().fileName());
    } else if (key == "customFrameWidth" || key == "customFrameHeight") {
        auto* field = viewAs<QLineEdit>(key == "customFrameWidth" ? "customFrameWidthField" : "customFrameHeightField");
        // Zero stands for "no size set" and is shown as an empty field; the field's validator does
        // not take a 0 either, as its range starts at 1.
        field->setText(value.toULongLong() == 0 ? QString() : QString::number(value.toULongLong()));
    } else if (key == "stripAudioSetting") {
        // A stored number without a button of that id leaves the choice as it is.
        if (QAbstractButton* button = stripAudioGroup_->button(static_cast<int>(value.toULongLong())))
            button->setChecked(true);
    } else if (key == "stripAudioTrackCountValue") {
        viewAs<QLineEdit>("unusedAudioFieldLabel")->setText(QString::number(value.toULongLong()));
    } else if (key == "targetBitRate" || key == "autoBitrate") {
        // Either key refreshes the whole row, as the slider's state and the label can depend on
        // both. The slider clamps a rate outside its range, and filling_ keeps that clamped number
        // from being stored.
        viewAs<QSlider>("targetBitrateSlider")->setValue(static_cast<int>(pane_.targetBitRate()));
        // The slider is locked while the rate is automatic, though it still shows the current one.
        viewAs<QSlider>("targetBitrateSlider")->setEnabled(!pane_.autoBitrate());
        viewAs<QCheckBox>("autoBitrateCheckbox")->setChecked(pane_.autoBitrate());
        viewAs<QLabel>("kbpsLabel")->setText(pane_.targetBitrateLabelString());
    } else if (key == "keyFrameDuration" || key == "autoKeyframe") {
        // Rounded, not cut off: a float product that falls just below a whole number would
        // otherwise land one step too low. 2.5 seconds gives position 25 again.
        viewAs<QSlider>("keyframeSlider")->setValue(static_cast<int>(std::lround(pane_.keyFrameDuration() * 10.0f)));
        viewAs<QSlider>("keyframeSlider")->setEnabled(!pane_.autoKeyframe());
        viewAs<QCheckBox>("autoKeyframeCheckbox")->setChecked(pane_.autoKeyframe());
        viewAs<QLabel>("secsLabel")->setText(pane_.targetKeyframeLabelString());
    } else if (key == "mirrorSourceDepth" || key == "mirrorAfterDepth") {
        viewAs<QLineEdit>(key + "Field")->setText(QString::number(value.toULongLong()));
    } else if (key == "fileNameTemplate") {
        // Setting the field's own binding once more refreshes it from the controller. It is
        // skipped during editing, so that text being typed is not replaced.
        if (!fileNameField_->isBeingEdited()) fileNameField_->setValueBinding(fileNameField_->valueBinding());
    }
    filling_ = false;
}

// Gives the layout pass a control's width, height and baseline, the last measured from its top. A
// name without a widget gets default metrics.
XQVanoViewMetrics XQVanoBatchSettingsView::metricsOf(const QString& name) const {
    QWidget* widget = view(name);
    if (!widget) return {};
    const QSize hint = widget->sizeHint();
    // Equal limits mean the size was fixed, and a fixed size wins over the size hint. A section
    // header counts as 24 high even if its row would ask for more.
    const qreal height = widget->minimumHeight() == widget->maximumHeight() ? widget->maximumHeight() : hint.height();
    qreal width = widget->minimumWidth() == widget->maximumWidth() ? widget->maximumWidth() : hint.width();
    if (name == "kbpsLabel" || name == "secsLabel") {
        // Wide enough for any rate the slider gives, so the sliders do not move while one is dragged.
        width = widget->fontMetrics().horizontalAdvance(QStringLiteral("000.0 Mbps")) + 4;
    }
    // Only the arrow needs room here; the size hint would grow with the suggestions' text.
    if (name == "fileNameTemplateSuggestionsPopup") width = 40;
    // The names are compared as text, so a renamed or new header or stepper must keep its ending
    // to be treated as a control without text.
    if (qobject_cast<QSlider*>(widget) || name.endsWith("Stepper") || name.endsWith("HeaderView") ||
        name == "customFrameSizeXImage" || name == "chooseDestinationButton" || name == "chooseLutButton") {
        // No text: the bottom is the baseline.
        if (name == "chooseDestinationButton" || name == "chooseLutButton") return {16, 16, 16};
        return {width, height, height};
    }
    // Text is centred vertically in every control here.
    const QFontMetricsF metrics(widget->font());
    // In a control 24 high with a font 16 high and an ascent of 12, the text starts at 4 and its
    // baseline is at 16. The layout can line up controls of different heights by this number.
    const qreal baseline = (height - metrics.height()) / 2 + metrics.ascent();
    return {width, height, baseline};
}

// Lays out the whole pane anew from the controller's current switches, so it can be called at any
// time after the controls exist and keeps no state but layout_.
void XQVanoBatchSettingsView::setupView() {
    XQVanoBatchSettingsLayoutInput input;
    input.width = width();
    input.enableStripEmptyAudio = pane_.enableStripEmptyAudio();
    input.enableRetimingOptions = pane_.enableRetimingOptions();
    input.enableScalingOptions = pane_.enableScalingOptions();
    input.enableOverlayOptions = pane_.enableOverlayOptions();
    input.enableColorConversion = pane_.enableColorConversion();
    input.enableLUTOptions = pane_.enableLUTOptions();
    input.enableH264Options = pane_.enableH264Options();
    input.enableTimecodeOverwrite = pane_.enableTimecodeOverwrite();
    input.enableMirrorSource = pane_.enableMirrorSource();
    input.selectedFrameSize = pane_.selectedFrameSize();
    input.targetColorspace = pane_.targetColorspace();
    input.mirrorStyle = pane_.mirrorStyle();
    // The layout pass knows controls by name only and asks for their sizes through this function.
    input.metrics = [this](const QString& name) { return metricsOf(name); };
    // Kept after the pass because sizeHint reports its height.
    layout_ = XQVanoBatchSettingsLayoutPass::layout(input);
    for (const QString& name : XQVanoBatchSettingsLayoutPass::allViews()) {
        QWidget* widget = view(name);
        if (!widget) continue;
        const auto frame = layout_.frames.constFind(name);
        // No frame means that the control does not belong in the current layout. Hiding it here is
        // how the controls of a closed section disappear.
        if (frame == layout_.frames.cend()) {
            widget->hide();
            continue;
        }
        widget->setGeometry(frame->toRect());
        widget->show();
    }
    const int height = static_cast<int>(std::ceil(layout_.height));
    // Rounded up above so that the last row is not cut, and set only when it differs, which avoids
    // needless layout work in the parent.
    if (minimumHeight() != height) setMinimumHeight(height);
    // The size hint comes from layout_, so the parent has to be told to ask for it again.
    updateGeometry();
}

// Hands the three buttons their commands. Call it once per set of actions: a second call with the
// same ones would add a second connection, and a click would trigger the command twice.
void XQVanoBatchSettingsView::setCommandActions(QAction* savePreset, QAction* managePresets, QAction* showLibrary) {
    const std::pair<const char*, QAction*> commands[] = {
        {"savePresetButton", savePreset}, {"managePresetsButton", managePresets}, {"addSectionButton", showLibrary}};
    for (const auto& [name, action] : commands) {
        auto* button = viewAs<QAbstractButton>(QString::fromLatin1(name));
        // A command that is not given leaves its button unconnected and its enabled state alone.
        if (!button || !action) continue;
        connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
        // An action sends changed for its text or icon too; only the enabled state is taken over.
        // The call to follow below sets the first state, as the signal comes with later changes
        // only.
        const auto follow = [button, action] { button->setEnabled(action->isEnabled()); };
        connect(action, &QAction::changed, button, follow);
        follow();
    }
}

// The width is a fixed wish, while the height is that of the last layout, made for the actual
// width.
QSize XQVanoBatchSettingsView::sizeHint() const { return {360, static_cast<int>(std::ceil(layout_.height))}; }

void XQVanoBatchSettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a new width calls for a new layout. setupView itself changes the minimum height, and
    // reacting to the resize that follows would lay the pane out again for nothing.
    if (event->size().width() != event->oldSize().width()) setupView();
}

// Opens the dialog and returns at once; the answer arrives later through finished. The returned
// dialog deletes itself on closing, so a caller must not delete it or keep the pointer.
QFileDialog* XQVanoBatchSettingsView::chooseDestinationFolder() {
    auto* dialog = new QFileDialog(window(), QStringLiteral("Choose Destination Folder"));
    dialog->setObjectName("destinationFolderPanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog, so that it can carry the check box.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Without a stored folder the dialog starts where Qt chooses.
    if (!pane_.destinationFolderURL().isEmpty()) dialog->setDirectoryUrl(pane_.destinationFolderURL());
    auto* useSource = new QCheckBox(QStringLiteral("Use Source Folder"), dialog);
    useSource->setObjectName("useSourceFolderCheckbox");
    useSource->setChecked(pane_.useSourceFolder());
    useSource->setFixedSize(140, 22);
    // Qt's own dialog arranges its parts in a grid. With another kind of layout the check box
    // would not be added to it.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        // rowCount is the index of the first row after the existing ones, so the check box gets a
        // new row at the bottom, across all columns.
        grid->addWidget(useSource, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The dialog belongs to the window, not to this view, and may outlive it.
    QPointer<XQVanoBatchSettingsView> self(this);
    connect(dialog, &QFileDialog::finished, this, [self, dialog, useSource](int result) {
        if (!self) return;
        // Called after a cancel as well, with false as the first argument, so the controller
        // decides what a cancel means. The check box and the dialog can still be read, because
        // deletion on close is deferred.
        self->pane_.chooseDestinationFolderFinished(result == QDialog::Accepted, useSource->isChecked(),
                                                    dialog->selectedUrls());
    });
    dialog->setWindowModality(Qt::WindowModal);
    // open does not block, and the window stays locked for input until the dialog is closed.
    dialog->open();
    return dialog;
}

// Works like chooseDestinationFolder: it returns at once, and the dialog deletes itself when
// closed.
QFileDialog* XQVanoBatchSettingsView::chooseLutFile() {
    auto* dialog = new QFileDialog(window(), QStringLiteral("Choose LUT File"));
    dialog->setObjectName("lutFilePanel");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    // The filter follows the parser's list of formats. If that were cube and 3dl, it would read
    // "LUT files (*.cube *.3dl)".
    for (const QString& format : XQVKLutParser::supportedFormats()) patterns << QStringLiteral("*.") + format;
    dialog->setNameFilter(QStringLiteral("LUT files (%1)").arg(patterns.join(QLatin1Char(' '))));
    QPointer<XQVanoBatchSettingsView> self(this);
    connect(dialog, &QFileDialog::finished, this, [self, dialog](int result) {
        // Unlike the folder dialog, a cancel is dropped here, and the controller hears of an
        // accepted choice only. The URLs come as a list, though the file mode allows one file.
        if (self && result == QDialog::Accepted) self->pane_.chooseLutFileFinished(dialog->selectedUrls());
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}
