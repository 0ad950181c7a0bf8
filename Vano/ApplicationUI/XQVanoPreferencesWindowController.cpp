#include "Vano/ApplicationUI/XQVanoPreferencesWindowController.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "TLVDesignSystem/Tokens.h"

namespace {

QString preferencesText(const char* text) {
    return QCoreApplication::translate("XQVanoPreferencesWindowController", text);
}

// One glyph on a rounded tile, so that every pane's icon has the same size and weight whatever icon theme the
// desktop has (or none, as on a bare X server).
QIcon paneIcon(XQVanoPreferencePane::Kind kind) {
    QString glyph;
    switch (kind) {
        case XQVanoPreferencePane::Kind::general:
            glyph = QStringLiteral("\u2699");  // gear
            break;
        case XQVanoPreferencePane::Kind::advanced:
            glyph = QStringLiteral("\u2261");  // sliders
            break;
        case XQVanoPreferencePane::Kind::tallyport:
            glyph = QStringLiteral("\u21C5");  // reports up and answers down
            break;
        case XQVanoPreferencePane::Kind::scripting:
            glyph = QStringLiteral("{ }");
            break;
    }
    constexpr int side = 64;  // drawn at twice the toolbar's size, for sharp high-density screens
    QPixmap tile(side, side);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6E, 0x6E, 0x73));
    painter.drawRoundedRect(QRectF(2, 2, side - 4, side - 4), 14, 14);
    QFont font = TLVDesignSystem::Font::system(kind == XQVanoPreferencePane::Kind::scripting ? 26 : 38, QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, glyph);
    painter.end();
    return QIcon(tile);
}

// Stands for a pane until the pane itself is built.
QWidget* placeholderPane(const XQVanoPreferencePane& pane) {
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(pane.title, widget);
    title->setFont(TLVDesignSystem::Font::system(17, QFont::DemiBold));
    layout->addWidget(title);
    auto* note = new QLabel(preferencesText("These settings cannot be changed here yet."), widget);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
    return widget;
}

}  // namespace

XQVanoPreferencesWindowController::XQVanoPreferencesWindowController(const XQVanoPreferencesWindowContent& content)
    : window_(std::make_unique<QMainWindow>()), panes_(content.panes) {
    QMainWindow* window = window_.get();
    window->setWindowTitle(content.title);
    auto* toolbar = new QToolBar(window);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->toggleViewAction()->setVisible(false);
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    window->setContextMenuPolicy(Qt::NoContextMenu);
    stack_ = new QStackedWidget(window);
    window->setCentralWidget(stack_);
    paneActions_ = new QActionGroup(window);
    paneActions_->setExclusive(true);
    for (int index = 0; index < panes_.size(); ++index) {
        const XQVanoPreferencePane& pane = panes_.at(index);
        stack_->addWidget(placeholderPane(pane));
        QAction* action = toolbar->addAction(paneIcon(pane.kind), pane.title);
        action->setCheckable(true);
        paneActions_->addAction(action);
        QObject::connect(action, &QAction::triggered, window, [this, index] { selectPane(index); });
    }
    if (!panes_.isEmpty()) selectPane(0);
}

XQVanoPreferencesWindowController::~XQVanoPreferencesWindowController() = default;

void XQVanoPreferencesWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void XQVanoPreferencesWindowController::selectPane(int index) {
    if (index < 0 || index >= panes_.size()) return;
    stack_->setCurrentIndex(index);
    paneActions_->actions().at(index)->setChecked(true);
    // The window takes the pane's size and keeps it: the user cannot resize it.
    const QSize pane = panes_.at(index).size;
    stack_->setFixedSize(pane);
    window_->layout()->activate();
    window_->setFixedSize(window_->sizeHint());
}

int XQVanoPreferencesWindowController::selectedPane() const { return stack_->currentIndex(); }
