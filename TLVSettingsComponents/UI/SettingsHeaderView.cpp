#include "TLVSettingsComponents/UI/SettingsHeaderView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "TLVDesignSystem/Tokens.h"

namespace TLVSettingsComponents {
namespace {

using TLVDesignSystem::Color;
using TLVDesignSystem::Font;

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

// Text in the secondary colour token, asked again whenever the palette changes (the token follows the
// application palette's appearance).
class SecondaryTextLabel : public QLabel {
public:
    SecondaryTextLabel(const QString& text, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(Font::body());
        setWordWrap(true);
        takeTokenColor();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) takeTokenColor();
        QLabel::changeEvent(event);
    }

private:
    void takeTokenColor() {
        const QColor color = Color::style(Color::Style::textSecondary);
        if (palette().color(QPalette::WindowText) == color) return;  // setting it again would start over
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, color);
        setPalette(palette);
    }
};

// The platform's separator: one line in the window text colour at low opacity, so that it follows the palette.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(0.15f);
        QPainter(this).fillRect(rect(), color);
    }
};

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
        titleLine->addStretch();
        column->addLayout(titleLine);

        auto* description = new QVBoxLayout;
        description->setSpacing(20);
        description->addWidget(new SecondaryTextLabel(model.description(), this));
        description->addWidget(new SeparatorLine(this));
        column->addLayout(description);
    }
};

}  // namespace

SettingsHeaderView::SettingsHeaderView(SettingsHeader model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new BasicSettingsHeaderView(model_, nullptr, this));
}

}  // namespace TLVSettingsComponents
