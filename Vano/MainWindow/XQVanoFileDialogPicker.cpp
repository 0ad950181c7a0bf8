#include "Vano/MainWindow/XQVanoFileDialogPicker.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>

namespace {

// Qt's own dialog chooses files, or one folder. Its widgets let the user select files and folders together;
// confirming takes the selection as it stands, folders included, where Qt's would open the folder. A folder is
// still opened by a double click, and a path typed without a selection goes the dialog's own way.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QList<QUrl> chosenURLs() const { return chosen_.isEmpty() ? selectedUrls() : chosen_; }
    // Off: a selected folder is opened, as in Qt's own dialog.
    void setTakesFolders(bool value) { takesFolders_ = value; }
    // Extensions (without the dot, any case) a chosen file must have; empty: any file. A folder passes.
    void setAllowedTypes(const QStringList& types) {
        allowedTypes_.clear();
        for (const QString& type : types) allowedTypes_ << type.toLower();
    }
    bool allows(const QUrl& url) const {
        const QFileInfo info(url.toLocalFile());
        return allowedTypes_.isEmpty() || info.isDir() || allowedTypes_.contains(info.suffix().toLower());
    }

protected:
    void accept() override {
        // A name typed with another extension passes the name filter: it is refused here, as the filter's
        // own list refuses it, and the dialog stays open.
        for (const QString& path : selectedFiles())
            if (!allows(QUrl::fromLocalFile(path))) return;
        QList<QUrl> urls;
        if (!takesFolders_) return QFileDialog::accept();
        // The list and the detail view share one selection.
        if (const auto* view = findChild<QListView*>(QStringLiteral("listView")); view && view->selectionModel())
            for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
                const QUrl url = QUrl::fromLocalFile(index.data(QFileSystemModel::FilePathRole).toString());
                if (index.column() == 0 && !urls.contains(url)) urls.append(url);
            }
        if (urls.isEmpty()) return QFileDialog::accept();
        chosen_ = urls;
        QDialog::accept();
    }

private:
    bool takesFolders_ = false;
    QStringList allowedTypes_;
    QList<QUrl> chosen_;
};

}  // namespace

void XQVanoFileDialogPicker::chooseURLs(const Options& options, Completion completion) {
    auto* dialog = new FilesAndFoldersDialog(window_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // The desktop's own dialogs take files or folders, never both.
        if (options.canChooseDirectories) {
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            dialog->setTakesFolders(true);
        }
    }
    dialog->setOption(QFileDialog::ReadOnly, !options.canCreateDirectories);
    dialog->setAllowedTypes(options.allowedFileTypes);
    if (!options.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : options.allowedFileTypes) patterns << QStringLiteral("*.") + type;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (!options.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, options.prompt);
    if (options.directoryURL.isValid()) dialog->setDirectoryUrl(options.directoryURL);
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        QList<QUrl> chosen = result == QDialog::Accepted ? dialog->chosenURLs() : QList<QUrl>();
        // The desktop's own dialog may not hold to the list of types; what it lets through goes no further.
        chosen.removeIf([dialog](const QUrl& url) { return !dialog->allows(url); });
        completion(chosen);
    });
    dialog->open();
}
