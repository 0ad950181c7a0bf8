// A row of the progress list as drawn: the entry's label with its status text at the right, the styled bar
// below. The row controller decides the bar's colour and the text; this view shows them and the
// context-menu outline.
#pragma once

#include <QLabel>
#include <QWidget>

#include "Vano/MainWindow/Core/XQVanoProgressItemViewController.h"
#include "Vano/MainWindow/XQStyledProgress.h"
#include "Vano/Style/XQTextAttributes.h"

class XQVanoProgressItemView : public QWidget {
    Q_OBJECT

public:
    explicit XQVanoProgressItemView(XQVanoProgressItemViewController& controller, QWidget* parent = nullptr);

    QLabel* progressLabel() const { return progressLabel_; }
    XQStyledProgress* progressBar() const { return progressBar_; }
    // Where the status text is drawn; empty without one.
    QRect errorStringRect() const { return errorStringRect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshProgress();
    void placeViews();

    XQVanoProgressItemViewController& controller_;
    QLabel* progressLabel_;
    XQStyledProgress* progressBar_;
    XQTextAttributes text_;
    QFont statusFont_;
    QRect errorStringRect_;
};

// The row controller of the progress list, with its view.
class XQVanoProgressItemRowController : public XQVanoProgressItemViewController {
    Q_OBJECT

protected:
    QObject* makeView() override;
};
