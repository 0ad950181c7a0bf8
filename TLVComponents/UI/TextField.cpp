#include "TLVComponents/UI/TextField.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "TLVComponents/UI/Placeholder.h"
#include "TLVDesignSystem/Tokens.h"

namespace TLVComponents {
namespace {

using TLVDesignSystem::Color;

constexpr int kInset = 4;

QFont fieldFont(bool monospaced) {
    if (!monospaced) return TLVDesignSystem::Font::body();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}

// Ctrl stands for the platform's Command; Shift, Alt (Option) and Meta (Control) must be up.
bool commandOnly(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return (modifiers & Qt::ControlModifier) && !(modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The hint under an empty field, drawn in "textThird" as the appearance has it at each paint.
class PlaceholderText : public QWidget {
public:
    explicit PlaceholderText(const QString& text) : text_(text) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // A long hint is cut, never widens the field.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(TLVDesignSystem::Font::body());
        return QSize(qCeil(metrics.horizontalAdvance(text_)) + 12, qCeil(metrics.height()) + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = TLVDesignSystem::Font::body();
        painter.setFont(font);
        painter.setPen(Color::style(Color::Style::textThird));
        const QRect area = rect().marginsRemoved(QMargins(6, 6, 6, 6));
        const QString shown = QFontMetricsF(font).elidedText(text_, Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
};

// The rounded "textFieldBackground" at 0.9 behind the field and its placeholder.
class FieldBackground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TLVDesignSystem::withOpacity(Color::style(Color::Style::textFieldBackground), 0.9));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
};

}  // namespace

TLVNSTextField::TLVNSTextField(const QString& string, bool monospaced, QWidget* parent) : QLineEdit(parent) {
    // The platform's field has no length limit; Qt's would cut a long paste short without a word.
    setMaxLength(INT_MAX);
    setText(string);
    setFrame(false);
    setTextMargins(kInset, kInset, kInset, kInset);
    // Transparent: what lies behind the field (a placeholder, a background) shows through.
    QPalette clear = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        clear.setColor(group, QPalette::Base, Qt::transparent);
    setPalette(clear);
    setAutoFillBackground(false);
    restoringFont_ = true;
    setFont(fieldFont(monospaced));
    restoringFont_ = false;
    creationFont_ = font();
    // The border's colour follows the application's activation.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { update(); });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (!formatter_) return;
        const std::optional<QString> formatted = formatter_->formattedString(text());
        if (!formatted || *formatted == text()) return;
        // As an edit, so whoever follows the field's edits sees the formatted text.
        selectAll();
        insert(*formatted);
    });
}

bool TLVNSTextField::performKeyEquivalent(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = event->key();
    if (key == 0 || key == Qt::Key_unknown || !commandOnly(event)) return false;
    if (key == Qt::Key_V) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data || !data->hasText()) return false;
        if (!isReadOnly()) insert(data->text());
        return true;
    }
    if (key == Qt::Key_A) {
        selectAll();
        return true;
    }
    return false;
}

void TLVNSTextField::keyPressEvent(QKeyEvent* event) {
    if (performKeyEquivalent(event)) {
        event->accept();
        return;
    }
    // With no text to paste, the text stays as it is: Qt's own paste would remove the selection.
    if (event->key() == Qt::Key_V && commandOnly(event)) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TLVNSTextField::isEditingInActiveApplication() const {
    return window()->focusWidget() == this && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TLVNSTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::style(isEditingInActiveApplication() ? Color::Style::textFieldBorderSelected
                                                                    : Color::Style::textFieldBorder),
                        2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

void TLVNSTextField::changeEvent(QEvent* event) {
    // Fonts set later (by the caller, a style sheet or the application) give way to the one it was made with.
    if (event->type() == QEvent::FontChange && !restoringFont_ && font() != creationFont_) {
        restoringFont_ = true;
        setFont(creationFont_);
        restoringFont_ = false;
    }
    if (event->type() == QEvent::ActivationChange) update();
    QLineEdit::changeEvent(event);
}

QSize TLVNSTextField::sizeHint() const {
    // Qt counts the text margins into both sides; the insets add height only.
    const QSize hint = QLineEdit::sizeHint();
    const QMargins margins = textMargins();
    return QSize(hint.width() - margins.left() - margins.right(), hint.height());
}

TextField::TextField(TLVSharedModels::Binding<QString> value, bool monospaced,
                     std::shared_ptr<const Formatter> formatter)
    : value(std::move(value)), monospaced(monospaced), formatter_(std::move(formatter)) {}

TLVNSTextField* TextField::makeNSView() const {
    auto* field = new TLVNSTextField(value.get(), monospaced);
    field->setFormatter(formatter_);
    new Coordinator(*this, field);
    return field;
}

void TextField::updateNSView(TLVNSTextField* field) const {
    const QString text = value.get();
    if (!field || field->text() == text) return;
    const int cursor = field->cursorPosition();
    field->setText(text);
    field->setCursorPosition(std::min<int>(cursor, static_cast<int>(text.size())));
}

TextField::Coordinator::Coordinator(TextField parent, TLVNSTextField* field)
    : QObject(field), parent_(std::move(parent)) {
    connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
}

void TextField::Coordinator::controlTextDidChange(TLVNSTextField* field) {
    if (field) parent_.value.set(field->text());
}

TextField::Styled* TextField::with(const QString& placeholder, TLVSharedModels::Binding<QString> value, bool disabled) {
    return new Styled(placeholder, std::move(value), disabled);
}

TextField::Styled::Styled(const QString& placeholder, TLVSharedModels::Binding<QString> value, bool disabled)
    : textField_(std::move(value), false, nullptr), field_(textField_.makeNSView()) {
    auto* padding = new QHBoxLayout(this);
    padding->setContentsMargins(24, 0, 24, 0);
    auto* background = new FieldBackground;
    padding->addWidget(background);
    auto* inside = new QGridLayout(background);
    inside->setContentsMargins(0, 0, 0, 0);
    field_->setAccessibleName(placeholder);
    stack_ = new PlaceholderStack(field_, textField_.value.get().isEmpty(), Qt::AlignLeading | Qt::AlignVCenter,
                                  [placeholder] { return new PlaceholderText(placeholder); });
    inside->addWidget(stack_);
    // After the coordinator has written the edit: the binding may hold something else now.
    connect(field_, &QLineEdit::textEdited, this, [this] { rebuild(); });
    // A container that is disabled already keeps the field disabled either way.
    setEnabled(!disabled);
}

void TextField::Styled::rebuild() {
    textField_.updateNSView(field_);
    stack_->setWhen(textField_.value.get().isEmpty());
}

}  // namespace TLVComponents
