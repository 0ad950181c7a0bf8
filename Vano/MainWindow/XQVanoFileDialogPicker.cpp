#include "Vano/MainWindow/XQVanoFileDialogPicker.h"

#include <QFileDialog>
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

protected:
    void accept() override {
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
    if (!options.allowedFileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : options.allowedFileTypes) patterns << QStringLiteral("*.") + type;
        dialog->setNameFilter(patterns.join(QLatin1Char(' ')));
    }
    if (!options.prompt.isEmpty()) dialog->setLabelText(QFileDialog::Accept, options.prompt);
    if (options.directoryURL.isValid()) dialog->setDirectoryUrl(options.directoryURL);
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        completion(result == QDialog::Accepted ? dialog->chosenURLs() : QList<QUrl>());
    });
    dialog->open();
}
