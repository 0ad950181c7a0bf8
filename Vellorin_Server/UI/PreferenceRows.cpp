/*
 * Builds the rows of a preference pane from Qt widgets and layouts and keeps no state between
 * calls. Spacing comes from the constants in the header, and hintRow() adds up the same lengths as
 * controlRow(), so a change to one must be matched in the other. The layout from controlRow() has
 * no parent until the caller installs it, for example through padded().
 */
#include "Vellorin_Server/UI/PreferenceRows.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "TLVDesignSystem/Tokens.h"
#include "TLVSettingsComponents/SettingsFooter.h"
#include "TLVSystemServicesInjection/System workspace/DocumentationPage.h"

namespace Vellorin_Server::PreferenceRows {

QString localized(const char* key) { return QCoreApplication::translate("Localizable", key); }

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Left to guess the format, QLabel would render a text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFixedWidth(labelWidth);
    label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

QHBoxLayout* controlRow(QLabel* label, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(label);
    row->addSpacing(distanceBetweenLabelAndControl);
    row->addWidget(control);
    row->addStretch();
    return row;
}

QFont hintFont() { return TLVDesignSystem::Font::system(10, QFont::Normal); }

QWidget* hintRow(QLabel* hint, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 3, 0, 0);
    layout->setSpacing(0);
    // The indent is 225 + 10 + 5 = 240, so a hint starts 5 past the place where controls start.
    layout->addSpacing(labelWidth + distanceBetweenLabelAndControl + 5);
    hint->setParent(row);
    hint->setFont(hintFont());
    hint->setWordWrap(false);
    layout->addWidget(hint);
    layout->addStretch();
    return row;
}

QWidget* padded(QBoxLayout* layout, int above, int below, QWidget* parent) {
    auto* holder = new QWidget(parent);
    layout->setContentsMargins(0, above, 0, below);
    holder->setLayout(layout);
    return holder;
}

QPushButton* learnMoreButton(QWidget* parent, bool hasPage) {
    auto* button = new QPushButton(TLVSettingsComponents::String::learnMore(), parent);
    button->setAccessibleName(button->text());
    // In a dialog, an auto-default button can be pressed by the Return key.
    button->setAutoDefault(false);
    button->setEnabled(hasPage);
    if (!hasPage) button->setToolTip(TLVSystemServicesInjection::noDocumentationPageText());
    return button;
}

}  // namespace Vellorin_Server::PreferenceRows
