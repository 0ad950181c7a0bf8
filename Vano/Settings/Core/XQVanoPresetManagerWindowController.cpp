/*
 * Edits the preset files and shows them as a list. Deleting and importing change the files first;
 * then reloadPresets replaces the list, empties the selection and resets the model. A rename
 * instead changes the listed preset in place and announces just its row. The model stores no
 * presets: it reads the manager's list through a reference and hands edits and drops back. The
 * file panel and a drop end in the same import, which checks each file before writing it, collects
 * the refusals and goes on with the next one.
 */
#include "Vano/Settings/Core/XQVanoPresetManagerWindowController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Platform/FileOutput.h"
#include "TLVSharedModels/Alert.h"
#include "Vano/Presets/XQVanoLibraryItem.h"
#include "Vano/Presets/XQVanoPresetFiles.h"

namespace {

const QString kUriListType = QStringLiteral("text/uri-list");

// Empty for a URL that is not a local file; the import names such a URL by its display string
// instead.
QString fileNameOf(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

// The preset file's bytes as they will be copied, or why they are refused.
std::optional<QByteArray> readImport(const QString& path, QString* reason) {
    // A path that does not exist is neither a folder nor a file here, so it falls through to
    // readSmallFile and the general message.
    const QFileInfo info(path);
    if (info.isDir()) {
        *reason = QStringLiteral("It is a folder, not a preset file.");
        return std::nullopt;
    }
    // Tested first for the sake of its own message. The read gets the same limit again, since the
    // file may have grown by then. A file of exactly the limit passes.
    if (info.isFile() && info.size() > XQVanoBatchPreset::kLargestPresetFileSize) {
        *reason = QStringLiteral("It is larger than 32 MB, more than any preset.");
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = XQVanoPresetFiles::readSmallFile(path, XQVanoBatchPreset::kLargestPresetFileSize);
    if (!bytes) *reason = QStringLiteral("It cannot be read as a regular file.");
    return bytes;
}

// Writes the bytes that were parsed (not the file again, which may have changed since) under the name, never
// replacing a file that is there or appears meanwhile.
bool writeImport(const QString& destination, const QByteArray& bytes, QString* reason) {
    // The bytes go to a working file and take their final name by a move, so the writing itself
    // never touches the destination.
    try {
        const QString working = Platform::workingPathFor(destination);
        QFile file(working);
        const bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (opened) Platform::holdWriterLock(file.handle());
        // Because QFile buffers, a full disk may show only at the flush, so both the byte count
        // and the flush are checked before the move.
        if (!opened || file.write(bytes) != bytes.size() || !file.flush()) {
            *reason = QStringLiteral("It could not be copied into your presets (%1).").arg(file.errorString());
            file.remove();
            return false;
        }
        file.close();
        try {
            Platform::moveFileWithoutReplacing(working, destination);
        } catch (...) {
            // A failed move would leave the working file behind. The rethrow lets the outer
            // handler turn a FileOutputError into the reason; another exception goes on to the
            // caller.
            QFile::remove(working);
            throw;
        }
        return true;
    } catch (const Platform::FileOutputError& error) {
        *reason =
            QStringLiteral("It could not be copied into your presets (%1).").arg(error.error().localizedDescription());
        return false;
    }
}

}  // namespace

// ---- the list model

XQVanoPresetListModel::XQVanoPresetListModel(XQVanoPresetManagerWindowController& manager)
    : QAbstractListModel(&manager), manager_(manager) {}

int XQVanoPresetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(manager_.presets().size());
}

QVariant XQVanoPresetListModel::data(const QModelIndex& index, int role) const {
    // An index kept from a longer list gives an empty value instead of reading past the end.
    if (!index.isValid() || index.row() >= manager_.presets().size()) return {};
    const XQVanoBatchPreset& preset = *manager_.presets().at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
        case Qt::AccessibleTextRole:
            return preset.presetName();
        case Qt::DecorationRole: {
            const QImage lock = XQVanoPresetManagerWindowController::rowLockedImage(preset);
            return lock.isNull() ? QVariant() : QVariant(lock);
        }
        case Qt::ToolTipRole:
        case Qt::AccessibleDescriptionRole:
            return preset.builtIn() ? QStringLiteral("Built-in preset") : QStringLiteral("Your preset");
        default:
            return {};
    }
}

// The dataChanged signal that an edit calls for comes from renamePreset, through rowChanged.
bool XQVanoPresetListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    return manager_.renamePreset(index.row(), value.toString());
}

Qt::ItemFlags XQVanoPresetListModel::flags(const QModelIndex& index) const {
    // Drops are taken outside the rows only: a row has no drop flag, and the import ignores the
    // position anyway.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (index.row() < manager_.presets().size() && !manager_.presets().at(index.row())->builtIn())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList XQVanoPresetListModel::mimeTypes() const { return {kUriListType}; }

// A row may come several times and in any order; 4, 1, 4 becomes 1, 4. The caller owns the
// returned object.
QMimeData* XQVanoPresetListModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row())) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    auto* data = new QMimeData;
    data->setUrls(manager_.draggedURLs(rows));
    return data;
}

bool XQVanoPresetListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    return data && manager_.validateDrop(data->urls()) == Qt::CopyAction;
}

bool XQVanoPresetListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                         const QModelIndex& parent) {
    // Checked again here because acceptDrop returns true even when no URL qualifies.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    return manager_.acceptDrop(data->urls());
}

// ---- the manager

XQVanoPresetManagerWindowController::XQVanoPresetManagerWindowController(XQVanoPresetManagerPorts ports,
                                                                         QObject* parent)
    : QObject(parent), ports_(std::move(ports)), model_(*this) {}

// model_ is both a member and a QObject child. Members are destroyed before the QObject base
// deletes its children, so the model has left the child list by then and is not deleted twice.
XQVanoPresetManagerWindowController::~XQVanoPresetManagerWindowController() = default;

QImage XQVanoPresetManagerWindowController::rowLockedImage(const XQVanoBatchPreset& preset) {
    if (!preset.builtIn()) return {};
    static const QImage lock = XQVanoLibraryItem::imageNamed(QStringLiteral("lock"));
    return lock;
}

void XQVanoPresetManagerWindowController::windowDidLoad() { reloadPresets(); }

void XQVanoPresetManagerWindowController::reloadPresets() {
    presets_ = XQVanoBatchPreset::getPresets();
    // The stored row numbers belong to the old list and would point at other presets in the new
    // one.
    selectedRows_.clear();
    model_.reset();
    setCanDeleteSelectedItem(false);
}

void XQVanoPresetManagerWindowController::setCanDeleteSelectedItem(bool value) {
    if (canDeleteSelectedItem_ == value) return;
    canDeleteSelectedItem_ = value;
    emit canDeleteSelectedItemChanged(value);
}

// With six presets, the input 5, 2, 2, 9 is stored as 2, 5, and row 2 alone decides whether the
// delete control is on.
void XQVanoPresetManagerWindowController::tableViewSelectionDidChange(const QList<int>& selectedRows) {
    selectedRows_.clear();
    for (int row : selectedRows)
        if (row >= 0 && row < presets_.size() && !selectedRows_.contains(row)) selectedRows_.append(row);
    std::sort(selectedRows_.begin(), selectedRows_.end());
    // The first selected in list order decides.
    setCanDeleteSelectedItem(!selectedRows_.isEmpty() && !presets_.at(selectedRows_.first())->builtIn());
}

void XQVanoPresetManagerWindowController::addItem() {
    if (!ports_.choosePresetFiles) return;
    // The completion may run after the manager is gone; the QPointer is null then and the choice
    // is dropped.
    QPointer<XQVanoPresetManagerWindowController> self(this);
    ports_.choosePresetFiles([self](const QList<QUrl>& urls) {
        if (self && !urls.isEmpty()) self->addPresetsWithURLs(urls);
    });
}

void XQVanoPresetManagerWindowController::deleteItem() {
    // The reload waits until the loop is over, since it empties selectedRows_ and replaces the
    // presets being read here.
    for (int row : std::as_const(selectedRows_)) {
        const XQVanoBatchPresetPtr& preset = presets_.at(row);
        if (preset->builtIn()) continue;
        const QString path = preset->presetPath().toLocalFile();
        if (!QFile::remove(path)) PLXLogWarning("could not delete the preset file %s", qPrintable(path));
    }
    reloadPresets();
}

bool XQVanoPresetManagerWindowController::acceptedURL(const QUrl& url) {
    // suffix() is the part after the last dot and the comparison is case-sensitive: "A.vlpreset"
    // passes, "A.VLPRESET" and "A.vlpreset.bak" do not.
    return QFileInfo(url.path()).suffix() == presetExtension;
}

// One fitting file is enough to take the whole drop; acceptDrop then leaves the others out without
// a message.
Qt::DropAction XQVanoPresetManagerWindowController::validateDrop(const QList<QUrl>& urls) const {
    for (const QUrl& url : urls)
        if (url.isLocalFile() && acceptedURL(url)) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

bool XQVanoPresetManagerWindowController::acceptDrop(const QList<QUrl>& urls) {
    QList<QUrl> accepted;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && acceptedURL(url)) accepted.append(url);
    if (!accepted.isEmpty()) addPresetsWithURLs(accepted);
    return true;
}

QList<QUrl> XQVanoPresetManagerWindowController::draggedURLs(const QList<int>& rows) const {
    QList<QUrl> urls;
    for (int row : rows)
        if (row >= 0 && row < presets_.size()) urls.append(presets_.at(row)->presetPath());
    return urls;
}

void XQVanoPresetManagerWindowController::addPresetsWithURLs(const QList<QUrl>& urls) {
    const QString folder = XQVanoBatchPreset::userPresetFolder();
    QDir().mkpath(folder);
    // Two presets of one UUID would make the last used preset and saves in place pick either of them.
    QSet<QString> takenNames;
    // Maps a UUID to the preset's name, which the refusal message quotes. Presets without a UUID
    // stay out, or they would all count as the same one.
    QHash<QString, QString> takenUUIDs;
    for (const XQVanoBatchPresetPtr& preset : std::as_const(presets_)) {
        takenNames.insert(fileNameOf(preset->presetPath()));
        if (!preset->UUIDString().isEmpty()) takenUUIDs.insert(preset->UUIDString(), preset->presetName());
    }
    QStringList refused;
    for (const QUrl& url : urls) {
        const QString fileName = url.isLocalFile() ? fileNameOf(url) : url.toDisplayString();
        QString reason;
        // Reads reason by reference, so reason must be set before the call. The two-argument arg
        // fills both places in one pass, so a "%2" in a file name stays as it is.
        const auto refuse = [&] { refused.append(QStringLiteral("“%1”: %2").arg(fileName, reason)); };
        if (!url.isLocalFile()) {
            reason = QStringLiteral("It is not a file on this computer.");
            refuse();
            continue;
        }
        const std::optional<QByteArray> bytes = readImport(url.toLocalFile(), &reason);
        const XQVanoBatchPresetPtr preset = bytes ? XQVanoBatchPreset::presetFromData(*bytes, url, &reason) : nullptr;
        if (!preset) {
            // After a failed read the reason is already complete; only the parser's reason gets
            // this lead-in.
            if (bytes) reason = QStringLiteral("It is not a preset. %1").arg(reason);
            refuse();
            continue;
        }
        const QString destination = QDir(folder).filePath(fileName);
        // exists() follows links, so it reports a link with a missing target as absent; isSymLink
        // catches that name.
        if (takenNames.contains(fileName) || QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
            reason = QStringLiteral("A preset file of this name is in your presets already.");
            refuse();
            continue;
        }
        if (!preset->UUIDString().isEmpty() && takenUUIDs.contains(preset->UUIDString())) {
            reason = QStringLiteral("It is the preset “%1” (the same UUID), which is listed already.")
                         .arg(takenUUIDs.value(preset->UUIDString()));
            refuse();
            continue;
        }
        if (!writeImport(destination, *bytes, &reason)) {
            refuse();
            continue;
        }
        // Recorded at once, so that later files of the same import are compared too: of two files
        // with one UUID but different names, the first is copied and the second refused.
        takenNames.insert(fileName);
        if (!preset->UUIDString().isEmpty()) takenUUIDs.insert(preset->UUIDString(), preset->presetName());
    }
    reloadPresets();
    if (refused.isEmpty() || !ports_.alerts) return;
    for (const QString& line : std::as_const(refused)) PLXLogWarning("preset not imported: %s", qPrintable(line));
    ports_.alerts->setDetails(TLVSharedModels::AlertDetails(
        refused.size() == 1 ? QStringLiteral("A preset was not imported")
                            : QStringLiteral("%1 presets were not imported").arg(refused.size()),
        refused.join(u'\n'), {}, std::nullopt));
}

bool XQVanoPresetManagerWindowController::renamePreset(int row, const QString& name) {
    if (row < 0 || row >= presets_.size()) return false;
    const XQVanoBatchPresetPtr& preset = presets_.at(row);
    if (preset->builtIn()) return false;
    QString newName = name.isEmpty() ? QString() : name;
    XQVanoBatchPreset::validatePresetNameError(newName);
    // Compared only after validation, so that the name tested is the one that would be saved.
    if (newName == preset->presetName()) return false;
    // Only this preset is written: a rewrite drops what the reader does not know, so no other file is touched.
    const QString oldName = preset->presetName();
    // The name must be set before the save, which writes the preset as it stands in memory. If the
    // save fails, the old name goes back and rowChanged makes the view show it again.
    preset->setPresetName(newName);
    Platform::ErrorRef error;
    if (!preset->saveWithError(&error)) {
        preset->setPresetName(oldName);
        const QString description = error ? error->localizedDescription() : QString();
        PLXLogError("Error saving preset: %s", qPrintable(description));
        if (ports_.alerts && error) ports_.alerts->showError(*error);
        model_.rowChanged(row);
        return false;
    }
    // The file follows the name, so that a copy dragged out of the list arrives under it.
    if (!preset->moveFileToPresetName(&error)) {
        // The new name is saved by now, so a failed move is reported but the rename still counts
        // and the result is true.
        const QString description = error ? error->localizedDescription() : QString();
        PLXLogError("Error renaming preset file: %s", qPrintable(description));
        if (ports_.alerts && error) ports_.alerts->showError(*error);
    }
    model_.rowChanged(row);
    return true;
}
