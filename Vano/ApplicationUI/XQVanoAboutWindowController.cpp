/*
 * Builds the about window once, in the constructor, and brings it to the front each time
 * showWindow is called. The dialog is the parent of the labels and text views put into it, so
 * deleting it deletes them too. Each of the two texts goes from translated HTML into a temporary
 * document, through the content's optional prepareText, and ends as the document of a read-only
 * view.
 */
#include "Vano/ApplicationUI/XQVanoAboutWindowController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "TLVDesignSystem/Tokens.h"

namespace {

QString aboutText(const char* text) { return QCoreApplication::translate("XQVanoAboutWindowController", text); }

// A read-only view of the text as the delegate prepared it.
QTextBrowser* textView(QWidget* parent, const XQVanoAboutWindowContent& content, const QString& name,
                       const QString& html) {
    auto* view = new QTextBrowser(parent);
    view->setAccessibleName(name);
    view->setOpenExternalLinks(true);
    view->setFrameShape(QFrame::NoFrame);
    // The texts sit on the window's own background.
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    view->viewport()->setAutoFillBackground(false);
    // Lives only until this function returns, so the view gets either the prepared document or,
    // when prepareText is unset or gives null, a heap clone.
    QTextDocument written;
    written.setHtml(html);
    std::unique_ptr<QTextDocument> shown = content.prepareText ? content.prepareText(written) : nullptr;
    view->setDocument(shown ? shown.release() : written.clone());
    // setDocument takes no ownership: without this parent the document released or cloned above
    // would leak.
    view->document()->setParent(view);
    return view;
}

}  // namespace

QString XQVanoAboutWindowController::creditsText() { return aboutText("<p>Vellorin is made by Tolvane.</p>"); }

QString XQVanoAboutWindowController::acknowledgementsText() {
    return aboutText(
        "<p>Vellorin is built with Qt, FFmpeg, spdlog, fmt, CLI11, yaml-cpp, libjpeg-turbo, libarchive, log4cplus "
        "and QtKeychain, each under its own licence.</p>");
}

XQVanoAboutWindowController::XQVanoAboutWindowController(const XQVanoAboutWindowContent& content)
    : window_(std::make_unique<QDialog>()) {
    QDialog* window = window_.get();
    // Looked up with its %1 still in place, since that text is the translation key; the name goes
    // in afterwards.
    window->setWindowTitle(aboutText("About %1").arg(content.applicationName));
    auto* layout = new QVBoxLayout(window);
    auto* name = new QLabel(content.applicationName, window);
    name->setFont(TLVDesignSystem::Font::largeTitle());
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    auto* version = new QLabel(content.version, window);
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);
    auto* site = new QLabel(window);
    site->setTextFormat(Qt::RichText);
    // The label reads this as HTML, so both forms of the address are escaped: an ampersand in its
    // query stays text instead of starting an entity.
    site->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(content.webSite.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                           content.webSite.toDisplayString().toHtmlEscaped()));
    site->setOpenExternalLinks(true);
    site->setAlignment(Qt::AlignHCenter);
    layout->addWidget(site);
    layout->addWidget(textView(window, content, aboutText("Credits"), creditsText()));
    layout->addWidget(textView(window, content, aboutText("Acknowledgements"), acknowledgementsText()));
    window->resize(420, 360);
}

XQVanoAboutWindowController::~XQVanoAboutWindowController() = default;

void XQVanoAboutWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}
