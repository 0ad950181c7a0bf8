/*
 * Builds the feature sheet and wires it to its controller, which gets the browser's model, the
 * Done click and the dialog itself as delegate. The owner calls windowDidLoad() to fill it, and
 * the controller's answer comes back through endSheet().
 */
#include "Vano/MainWindow/XQVanoLibraryManagerWindow.h"

#include <QVBoxLayout>

XQVanoLibraryManagerWindow::XQVanoLibraryManagerWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("XQVanoLibraryManagerController"));
    setWindowTitle(QStringLiteral("Features"));
    setWindowModality(Qt::WindowModal);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list of features takes the focus and is scrolled to: the area is no stop of Tab.
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    libraryBrowser_ = new XQVanoLibraryCollectionView;
    libraryBrowser_->setAccessibleName(QStringLiteral("Features"));
    scrollArea_->setWidget(libraryBrowser_);
    // Called by hand, as the view is built in code; it registers the tile class before the
    // controller receives the model.
    libraryBrowser_->awakeFromNib();
    addButton_ = new QPushButton(QStringLiteral("Done"), this);
    addButton_->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scrollArea_, 1);
    layout->addWidget(addButton_, 0, Qt::AlignRight);
    resize(520, 560);
    controller_.setLibraryBrowser(&libraryBrowser_->model());
    controller_.setDelegate(this, this);
    connect(addButton_, &QPushButton::clicked, &controller_, &XQVanoLibraryManagerController::add);
}

void XQVanoLibraryManagerWindow::windowDidLoad() { controller_.windowDidLoad(); }

// done() hides the dialog and keeps the code as its result.
void XQVanoLibraryManagerWindow::endSheet(QObject*, int returnCode) { done(returnCode); }
