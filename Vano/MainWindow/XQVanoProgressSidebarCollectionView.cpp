#include "Vano/MainWindow/XQVanoProgressSidebarCollectionView.h"

#include <QLabel>

#include "Vano/MainWindow/Core/XQVanoGenericItemProgress.h"
#include "Vano/MainWindow/Core/XQVanoProgressItemViewController.h"
#include "Vano/MainWindow/Core/XQVanoProgressSidebarMenu.h"

namespace {

// Until the rows show their entries' progress: the entry's label, so a row has a view to point at.
class XQVanoProgressRowStub : public XQVanoProgressItemViewController {
protected:
    QObject* makeView() override {
        auto* label = new QLabel;
        if (auto* entry = dynamic_cast<XQVanoBatchItemProgress*>(representedObject().get())) {
            label->setText(entry->progressLabelString());
        }
        return label;
    }
};

}  // namespace

XQVanoProgressSidebarCollectionView::XQVanoProgressSidebarCollectionView(QWidget* parent)
    : XQVanoCollectionView(parent), workspace_(&TLVSystemServicesInjection::Workspace::shared()) {}

void XQVanoProgressSidebarCollectionView::awakeFromNib() {
    model().registerViewControllerClass<XQVanoProgressRowStub>(XQVanoGenericItemProgress::staticMetaObject);
    model().registerViewControllerClass<XQVanoProgressRowStub>(XQVanoFileConverter::staticMetaObject);
    XQVanoCollectionView::awakeFromNib();
    model().setVerticalPadding(0);
}

QMenu* XQVanoProgressSidebarCollectionView::menuForEvent(QMouseEvent*, const Platform::ObjectPtr& item) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(XQVanoProgressSidebarMenu::showInFinderItem(item, *workspace_, menu));
    return menu;
}
