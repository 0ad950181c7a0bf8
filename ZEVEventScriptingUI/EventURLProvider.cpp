/*
 * Asks the user for one script through a modal file dialog and returns its address, or nullopt
 * when the dialog is cancelled or yields no address.
 */
#include "ZEVEventScriptingUI/EventURLProvider.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>

namespace ZEVEventScriptingUI {

std::optional<QUrl> EventURLProvider::selectURL(const QStringList& allowedFileExtensions) {
    QStringList patterns;
    // The dot is added here, so extensions come without one: "sh" and "py" become "*.sh *.py" and
    // the filter reads "Scripts (*.sh *.py)".
    for (const QString& extension : allowedFileExtensions) patterns << QStringLiteral("*.") + extension;
    QFileDialog panel(QApplication::activeWindow());
    panel.setObjectName(QStringLiteral("scriptOpenPanel"));
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    // Read-only: the panel offers no new folder (nor renaming or deleting).
    panel.setOption(QFileDialog::ReadOnly);
    panel.setNameFilter(QCoreApplication::translate("ZEVEventScriptingUI", "Scripts (%1)").arg(patterns.join(u' ')));
    panel.setLabelText(QFileDialog::Accept, ZEVEventScripting::ScriptingTexts::selectButtonTitle());
    if (panel.exec() != QDialog::Accepted) return std::nullopt;
    const QList<QUrl> chosen = panel.selectedUrls();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first();
}

}  // namespace ZEVEventScriptingUI
