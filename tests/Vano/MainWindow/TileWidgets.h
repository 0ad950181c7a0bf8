// Item controllers of the collection widget tests: each shows its item's number on a tile that turns blue when
// selected, and counts the tiles made.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>

#include "Vano/MainWindow/Core/XQVanoCollectionItemViewController.h"
#include "Vano/MainWindow/XQVanoCollectionView.h"

// An item with a number.
class NumberItem : public QObject {
    Q_OBJECT

public:
    explicit NumberItem(int number) : number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

class NumberTileController : public XQVanoCollectionItemViewController {
    Q_OBJECT

public:
    NumberTileController() { setSize(QSizeF(100, 80)); }
    static inline int made = 0;

    void setSelected(bool selected) override {
        XQVanoCollectionItemViewController::setSelected(selected);
        paint();
    }
    QLabel* label() const { return qobject_cast<QLabel*>(viewIfLoaded()); }

protected:
    QObject* makeView() override {
        ++made;
        auto* label = new QLabel;
        const auto* item = qobject_cast<const NumberItem*>(representedObject().get());
        label->setText(item ? QString::number(item->number()) : QString());
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("tile"));
        label_ = label;
        paint();
        return label;
    }

private:
    void paint() {
        if (!label_) return;
        label_->setStyleSheet(selected()
                                  ? QStringLiteral("background: #2D5A8E; color: white; border: 2px solid #7FB2F0;")
                                  : QStringLiteral("background: #3A3D44; color: #E6E6E6; border: 2px solid #3A3D44;"));
    }
    // Let go with the view when the collection lets it go.
    QPointer<QLabel> label_;
};

// Makes a collection view of number tiles, set up, the document of the scroll area, 650 wide beside an always
// shown vertical scroll bar and 400 high.
template <typename View = XQVanoCollectionView>
View* makeTileView(QScrollArea& area) {
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    auto* view = new View;
    area.setWidget(view);
    view->awakeFromNib();
    view->model().template registerViewControllerClass<NumberTileController>(NumberItem::staticMetaObject);
    area.resize(650 + area.verticalScrollBar()->sizeHint().width(), 400);
    return view;
}
