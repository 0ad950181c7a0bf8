#include "TLVSettingsComponents/UI/LabelValueRow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace TLVSettingsComponents {
namespace {

QString withColon(const QString& title) { return title.endsWith(u':') ? title : title + u':'; }

}  // namespace

LabelValueRow::LabelValueRow(const QString& title, Qt::Alignment verticalAlignment, qreal titleWidth,
                             const std::function<QWidget*()>& makeContent, QWidget* parent)
    : QWidget(parent),
      title_(withColon(title)),
      content_(makeContent ? makeContent() : nullptr),
      titleWidth_(titleWidth) {
    const Qt::Alignment vertical = verticalAlignment & Qt::AlignVertical_Mask;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setText(title_);
    // A long label wraps inside its column rather than widening it.
    label->setWordWrap(true);
    label->setFixedWidth(qRound(titleWidth));
    label->setAlignment(Qt::AlignTrailing | vertical);
    row->addWidget(label, 0, vertical);

    // The value may grow to the whole width; one that does not stays at the leading edge, the spacer after it
    // taking the rest.
    if (content_) row->addWidget(content_, 1, vertical);
    row->addStretch();
}

}  // namespace TLVSettingsComponents
