/*
 * Lays out and paints one row: a label and a bar as child widgets, with the status text and the
 * highlight outline drawn directly by the row. The controller's signals lead to three depths of
 * work: displayChanged places everything again, progressChanged renews only the label and the
 * bar's value, and highlightChanged just repaints. placeViews() fixes the rectangle that
 * paintEvent() later draws the status in, so it must run again whenever the status or the row's
 * width changes.
 */
#include "Vano/MainWindow/XQVanoProgressItemView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "Vano/Look/Core/XQTextDrawing.h"
#include "Vano/MainWindow/XQVanoMainWindowAccessibility.h"
#include "Vano/Style/XQStyleController.h"

namespace {

// In pixels from the row's top, the text line covers 3 to 19 and the bar 21 to 33. kGap is
// horizontal, between the label and the status text.
constexpr int kTop = 3;
constexpr int kTextHeight = 16;
constexpr int kBarTop = 21;
constexpr int kBarHeight = 12;
constexpr int kGap = 8;

}  // namespace

XQVanoProgressItemView::XQVanoProgressItemView(XQVanoProgressItemViewController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    text_ = XQStyleController::defaultController().textAttributesForSelectorObject(QStringLiteral("text"), &controller);
    progressLabel_ = new QLabel(this);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (text_.font) progressLabel_->setFont(*text_.font);
    QPalette palette = progressLabel_->palette();
    if (text_.foregroundColor.isValid()) palette.setColor(QPalette::WindowText, text_.foregroundColor);
    progressLabel_->setPalette(palette);
    // The status is measured and drawn with the label's font, so both halves of the line match.
    statusFont_ = progressLabel_->font();
    progressBar_ = new XQStyledProgress(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    // The bar is full at 1, so the controller's progress() goes in unscaled.
    progressBar_->setMaxValue(1);
    progressBar_->setAccessibleName(QStringLiteral("Progress"));
    // The state drawn at the row's end ("User Cancelled", an error) is its description.
    XQVanoMainWindowAccessibility::describeItem(*this, {[this] { return progressLabel_->text(); }, nullptr,
                                                        [this] { return controller_.errorString().string(); }});
    // The signals are connected before awakeFromNib(), so that changes it announces already reach
    // this view.
    connect(&controller_, &XQVanoProgressItemViewController::displayChanged, this, &XQVanoProgressItemView::refresh);
    connect(&controller_, &XQVanoProgressItemViewController::progressChanged, this,
            &XQVanoProgressItemView::refreshProgress);
    connect(&controller_, &XQVanoProgressItemViewController::highlightChanged, this, [this] { update(); });
    controller_.awakeFromNib();
    refreshProgress();
}

void XQVanoProgressItemView::refresh() {
    progressBar_->setOverloadColor(controller_.barOverrideColor());
    placeViews();
    update();
}

// The label shows the text shortened in the middle to its present width, and the tooltip keeps the
// whole of it. Because the shortening depends on the width, placeViews() calls this again when the
// width changes.
void XQVanoProgressItemView::refreshProgress() {
    const QString label = controller_.progressLabelString();
    progressLabel_->setToolTip(label);
    progressLabel_->setText(progressLabel_->fontMetrics().elidedText(label, Qt::ElideMiddle, progressLabel_->width()));
    progressBar_->setDoubleValue(controller_.progress());
}

void XQVanoProgressItemView::placeViews() {
    // The status text takes what it needs, up to half the row; the label the rest of the line.
    const XQAttributedString& status = controller_.errorString();
    // The width is rounded up so the last glyph is not cut. In a row 300 wide, a status of 200 is
    // held to 150 and the label gets 300 - 150 - 8 = 142; without a status the label gets all 300.
    const int statusWidth =
        status.isEmpty() ? 0
                         : std::min(int(std::ceil(sizeOfAttributedString(status, statusFont_).width())), width() / 2);
    errorStringRect_ = statusWidth ? QRect(width() - statusWidth, kTop, statusWidth, kTextHeight) : QRect();
    const int labelWidth = std::max(0, width() - statusWidth - (statusWidth ? kGap : 0));
    // Compared before setGeometry() below, which would make the two widths equal.
    const bool relabel = progressLabel_->width() != labelWidth;
    progressLabel_->setGeometry(0, kTop, labelWidth, kTextHeight);
    progressBar_->setGeometry(0, kBarTop, width(), kBarHeight);
    if (relabel) refreshProgress();
}

void XQVanoProgressItemView::resizeEvent(QResizeEvent*) { placeViews(); }

void XQVanoProgressItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const XQAttributedString& status = controller_.errorString();
    if (!errorStringRect_.isEmpty()) {
        // This is the fallback colour for the status text: the style's if it names one, otherwise
        // the palette's.
        const QColor plain = text_.foregroundColor.isValid() ? text_.foregroundColor : palette().color(QPalette::Text);
        drawAttributedString(painter, errorStringRect_, status, statusFont_, plain);
    }
    const auto highlight = controller_.contextMenuHighlight();
    if (highlight.borderWidth > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half the border would fall outside the row; a border of
        // 2 moves the outline in by 1 on each side.
        const double inset = highlight.borderWidth / 2;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), highlight.cornerRadius,
                               highlight.cornerRadius);
        painter.setPen(QPen(highlight.borderColor, highlight.borderWidth));
        painter.drawPath(outline);
    }
}

// The view holds this controller by reference, so the controller must outlive it.
QObject* XQVanoProgressItemRowController::makeView() { return new XQVanoProgressItemView(*this); }
