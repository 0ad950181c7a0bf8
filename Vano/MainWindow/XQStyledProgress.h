// A progress bar drawn as a rounded, filled bar whose colours say whether it runs (blue), is complete (green),
// is disabled (grey) or carries an overload colour (a failed conversion's), which wins over the others.
#pragma once

#include <QColor>
#include <QWidget>

class XQStyledProgress : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)
    Q_PROPERTY(QColor overloadColor READ overloadColor WRITE setOverloadColor)

public:
    explicit XQStyledProgress(QWidget* parent = nullptr);

    double minValue() const { return minValue_; }
    void setMinValue(double value);
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value);
    double doubleValue() const { return doubleValue_; }
    void setDoubleValue(double value);

    // Redraws only when the value changes.
    void setEnabled(bool enabled);
    const QColor& overloadColor() const { return overloadColor_; }
    // Always redraws; an invalid colour clears it.
    void setOverloadColor(const QColor& color);

    QSize sizeHint() const override { return {120, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double minValue_ = 0;
    double maxValue_ = 100;
    double doubleValue_ = 0;
    QColor overloadColor_;
};
