// A two-column row of a settings pane: a label of fixed width aligned to its trailing edge, then the value view,
// so rows with the same title width line their values up whatever their labels. Main thread only.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace TLVSettingsComponents {

class LabelValueRow : public QWidget {
public:
    // The label always ends in ":" (one is added when missing) and takes the font and colour of its
    // surroundings; titleWidth is in points. makeContent is called once, here.
    LabelValueRow(const QString& title, Qt::Alignment verticalAlignment, qreal titleWidth,
                  const std::function<QWidget*()>& makeContent, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    QWidget* content() const { return content_; }
    qreal titleWidth() const { return titleWidth_; }

private:
    QString title_;
    QWidget* content_;
    qreal titleWidth_;
};

}  // namespace TLVSettingsComponents
