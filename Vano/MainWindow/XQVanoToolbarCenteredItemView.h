// The main window toolbar's centred item as the user sees it: a rounded panel holding the batch progress text over
// the overall progress bar, with the count of failed entries beside the text. It shows the window's scheduler and
// forwards a click on the count; colours come from the window's palette, so it reads in the light and the dark look.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class XQErrorCountButton;
class XQVanoClipBatchProgressView;
class XQVanoWindowController;

class XQVanoToolbarCenteredItemView : public QWidget {
    Q_OBJECT

public:
    static constexpr int preferredWidth = 460;

    explicit XQVanoToolbarCenteredItemView(XQVanoWindowController& window, QWidget* parent = nullptr);

    QLabel* batchProgressDescription() const { return batchProgressDescription_; }
    XQVanoClipBatchProgressView* batchProgressStatus() const { return batchProgressStatus_; }
    XQErrorCountButton* errorCountButton() const { return errorCountButton_; }
    // The panel's fill, behind the text and the bar.
    QColor panelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* batchProgressDescription_;
    XQVanoClipBatchProgressView* batchProgressStatus_;
    XQErrorCountButton* errorCountButton_;
};
