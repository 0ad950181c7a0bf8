#include "Vano/MainWindow/Core/XQVanoProgressItemViewController.h"

#include <QtMath>

XQVanoProgressItemViewController::XQVanoProgressItemViewController()
    : XQVanoCollectionItemViewController(QStringLiteral("XQVanoProgressItemView")) {
    setSize(QSizeF(qInf(), 37));
    setPaddingLeft(7);
    setPaddingRight(7);
}
