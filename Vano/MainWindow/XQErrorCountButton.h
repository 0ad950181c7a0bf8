// A small button whose width follows its title: the title's width plus 20 points, 16 points high.
#pragma once

#include <QPushButton>

class XQErrorCountButton : public QPushButton {
    Q_OBJECT

public:
    explicit XQErrorCountButton(QWidget* parent = nullptr);

    // Sets the title and asks the layout to measure the button again.
    void setTitle(const QString& title);
    QString title() const { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
};
