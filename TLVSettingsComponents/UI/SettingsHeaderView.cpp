/*
 * Lays the header out in nested box layouts: the title line, then 5 below it a group holding the
 * description and the divider, 20 apart. SettingsHeaderView keeps the model, while the inner view
 * reads its texts once, during construction.
 */
#include "TLVSettingsComponents/UI/SettingsHeaderView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "TLVDesignSystem/Tokens.h"
#include "TLVSettingsComponents/UI/SettingsText.h"

namespace TLVSettingsComponents {
namespace {

using TLVDesignSystem::Font;

// The format is fixed because QLabel's default one would render a text that looks like HTML as
// rich text.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// The header with an accessory view on the title's line, right after the title (none here).
class BasicSettingsHeaderView : public QWidget {
public:
    BasicSettingsHeaderView(const SettingsHeader& model, QWidget* accessory, QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);

        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(5);
        titleLine->addWidget(plainLabel(model.title(), Font::largeTitle(), this), 0, Qt::AlignVCenter);
        if (accessory) titleLine->addWidget(accessory, 0, Qt::AlignVCenter);
        // Takes the spare width, so that the title and an accessory stay together at the leading
        // edge.
        titleLine->addStretch();
        column->addLayout(titleLine);

        // A column of its own, since a box layout has one spacing for all its gaps.
        auto* description = new QVBoxLayout;
        description->setSpacing(20);
        description->addWidget(new SecondaryTextLabel(model.description(), Font::body(), this));
        description->addWidget(new SeparatorLine(this));
        column->addLayout(description);
    }
};

}  // namespace

SettingsHeaderView::SettingsHeaderView(SettingsHeader model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Reads the member, not the parameter, which has already been moved from.
    layout->addWidget(new BasicSettingsHeaderView(model_, nullptr, this));
}

}  // namespace TLVSettingsComponents
