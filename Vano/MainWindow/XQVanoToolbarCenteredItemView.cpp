#include "Vano/MainWindow/XQVanoToolbarCenteredItemView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "TLVDesignSystem/Appearance.h"
#include "Vano/MainWindow/Core/XQVanoWindowController.h"
#include "Vano/MainWindow/XQErrorCountButton.h"
#include "Vano/MainWindow/XQVanoClipBatchProgressView.h"

namespace {

QString centeredItemText(const char* text) { return QCoreApplication::translate("XQVanoWindow", text); }

}  // namespace

XQVanoToolbarCenteredItemView::XQVanoToolbarCenteredItemView(XQVanoWindowController& window, QWidget* parent)
    : QWidget(parent) {
    setObjectName(XQVanoWindowController::toolbarCenteredItemIdentifier);
    setAccessibleName(centeredItemText("Batch Progress"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    XQVanoConversionScheduler& scheduler = window.scheduler();

    batchProgressDescription_ = new QLabel(scheduler.batchProgressDescription(), this);
    batchProgressDescription_->setObjectName(QStringLiteral("batchProgressDescription"));
    batchProgressDescription_->setAlignment(Qt::AlignCenter);
    batchProgressDescription_->setTextFormat(Qt::PlainText);
    connect(&scheduler, &XQVanoConversionScheduler::batchProgressDescriptionChanged, batchProgressDescription_,
            &QLabel::setText);

    batchProgressStatus_ = new XQVanoClipBatchProgressView(window, this);
    batchProgressStatus_->setAccessibleName(centeredItemText("Overall Progress"));

    // The count of failed entries; a click shows them in the progress list.
    errorCountButton_ = new XQErrorCountButton(this);
    errorCountButton_->setObjectName(QStringLiteral("batchErrorsButton"));
    errorCountButton_->setAccessibleName(centeredItemText("Failed Conversions"));
    Platform::ArrayController& errors = window.batchErrorsController();
    const auto showCount = [this, &errors] {
        const qsizetype count = errors.arrangedObjects().size();
        errorCountButton_->setTitle(QString::number(count));
        errorCountButton_->setVisible(count > 0);
    };
    showCount();
    connect(&errors, &Platform::ArrayController::arrangedObjectsChanged, errorCountButton_, showCount);
    connect(errorCountButton_, &QPushButton::clicked, &window, &XQVanoWindowController::showBatchErrors);

    // The text in the middle, the count at its right (as much room kept at its left, so the text stays centred),
    // the bar along the panel's bottom.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 5, 12, 6);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addSpacing(errorCountButton_->sizeHint().width());
    line->addWidget(batchProgressDescription_, 1);
    line->addWidget(errorCountButton_);
    column->addLayout(line);
    column->addWidget(batchProgressStatus_);
}

QColor XQVanoToolbarCenteredItemView::panelColor() const {
    // A little apart from the bar around it: lighter in the dark look, darker in the light one.
    const QColor window = palette().color(QPalette::Window);
    return TLVDesignSystem::colorSchemeOf(palette()) == TLVDesignSystem::ColorScheme::dark ? window.lighter(135)
                                                                                           : window.darker(106);
}

QSize XQVanoToolbarCenteredItemView::sizeHint() const { return {preferredWidth, QWidget::sizeHint().height()}; }

void XQVanoToolbarCenteredItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.fillPath(panel, panelColor());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(panel);
    // The bar's whole length, under what is done of it, so that its extent shows before anything is.
    const QRect bar = batchProgressStatus_->geometry();
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.18);
    painter.fillRect(QRectF(bar.left(), bar.bottom() + 1 - XQVanoBatchProgressBars::barHeight, bar.width(),
                            XQVanoBatchProgressBars::barHeight),
                     track);
}
