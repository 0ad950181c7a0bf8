/*
 * Presents the problems as a two-level item model and announces the user's decision by signal. A
 * new list and the window's loading both lead to reloadGroups, which regroups the problems inside
 * a model reset and then updates the fatal flag. Views go through index and parent, which encode a
 * problem's group in the internal id, and data decodes it again. The two actions only emit
 * sheetEnded; closing the sheet is left to whoever listens.
 */
#include "Vano/Settings/Core/XQVanoConflictWindowController.h"

#include <QCoreApplication>
#include <QPointer>
#include <cmath>

#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

// A problem's index carries its group's row plus one in its internal id; a group's carries 0.
constexpr quintptr kGroupItem = 0;

}  // namespace

XQVanoConflictWindowController::XQVanoConflictWindowController(QObject* parent) : QAbstractItemModel(parent) {}

void XQVanoConflictWindowController::setClipErrors(const XQVanoOutputFileErrors& errors) {
    clipErrors_ = errors;
    reloadGroups();
}

void XQVanoConflictWindowController::windowDidLoad() { reloadGroups(); }

void XQVanoConflictWindowController::reloadGroups() {
    // The reset makes views drop their indexes, whose rows and ids refer to the old groups.
    beginResetModel();
    bool fatal = false;
    globalErrors_ = XQVanoErrorDomainGroup::groupsForErrors(clipErrors_, &fatal);
    endResetModel();
    // Listeners hear only of a change, and only after the reset has ended and the flag is stored,
    // so they can read the new groups and flag at once.
    if (fatal == haveFatalErrors_) return;
    haveFatalErrors_ = fatal;
    emit haveFatalErrorsChanged(fatal);
}

void XQVanoConflictWindowController::ignoreAndContinue() { emit sheetEnded(continueReturnCode); }

void XQVanoConflictWindowController::cancel() { emit sheetEnded(cancelReturnCode); }

QList<TLVSharedModels::ButtonAction> XQVanoConflictWindowController::buttons() {
    // The closures can outlive this object. The guarded pointer turns null when it is destroyed,
    // and a late click then does nothing.
    const QPointer<XQVanoConflictWindowController> self(this);
    return {TLVSharedModels::ButtonAction(
                QCoreApplication::translate("XQVanoConflictWindowController", "Continue"),
                [self] {
                    if (self) self->ignoreAndContinue();
                },
                std::nullopt),
            TLVSharedModels::ButtonAction(
                QCoreApplication::translate("XQVanoConflictWindowController", "Cancel"),
                [self] {
                    if (self) self->cancel();
                },
                TLVSharedModels::ButtonRole::cancel)};
}

int XQVanoConflictWindowController::textWidthForRow(int columnWidth, int indentation, bool isGroup) {
    const int level = isGroup ? 1 : 2;
    // With a column of 300 and an indentation of 16, a group gets 300 - 12 = 288 and a problem 300
    // - 28 = 272.
    return columnWidth - int(std::trunc(double(level * indentation) - 4));
}

QColor XQVanoConflictWindowController::headingColor(const XQVanoErrorDomainGroup& group) {
    // The colour is looked up by one of two severity domains, not by the group's own errorDomain.
    return XQErrorUtils::displayColorForDomain(group.isFatal() ? kXQVanoBatchFatal : kXQVanoBatchWarning);
}

bool XQVanoConflictWindowController::isGroup(const QModelIndex& index) {
    // The validity test is needed because an invalid index also has the internal id 0.
    return index.isValid() && index.internalId() == kGroupItem;
}

QModelIndex XQVanoConflictWindowController::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return row < int(globalErrors_.size()) ? createIndex(row, 0, kGroupItem) : QModelIndex();
    // isGroup comes first: a problem's row is a position within its group and must not be used to
    // index globalErrors_. Problems have no children.
    if (!isGroup(parent) || row >= int(globalErrors_[size_t(parent.row())].errors().size())) return {};
    // The added one keeps the first group's problems apart from kGroupItem: problems of group 0
    // carry 1, those of group 2 carry 3.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex XQVanoConflictWindowController::parent(const QModelIndex& child) const {
    if (!child.isValid() || isGroup(child)) return {};
    // Reverses the encoding in index: id 3 leads back to the group in row 2.
    return createIndex(int(child.internalId() - 1), 0, kGroupItem);
}

int XQVanoConflictWindowController::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(globalErrors_.size());
    return isGroup(parent) ? int(globalErrors_[size_t(parent.row())].errors().size()) : 0;
}

int XQVanoConflictWindowController::columnCount(const QModelIndex&) const { return 1; }

bool XQVanoConflictWindowController::hasChildren(const QModelIndex& parent) const {
    return !parent.isValid() || isGroup(parent);
}

QVariant XQVanoConflictWindowController::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (isGroup(index)) {
        const XQVanoErrorDomainGroup& group = globalErrors_[size_t(index.row())];
        if (role == Qt::DisplayRole) return group.errorDomain();
        if (role == Qt::ForegroundRole) {
            const QColor color = headingColor(group);
            // An invalid colour is returned as no value, which leaves the view its default text
            // colour.
            return color.isValid() ? QVariant(color) : QVariant();
        }
        return {};
    }
    // Neither lookup checks its range, so the index must come from the current groups, not from
    // before a reset.
    const XQVanoErrorDomainGroup& group = globalErrors_[size_t(index.internalId() - 1)];
    if (role == Qt::DisplayRole) return group.errors()[size_t(index.row())].errorDescription();
    return {};
}
