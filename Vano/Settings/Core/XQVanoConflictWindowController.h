// The pre-batch problems sheet without its widgets: the pre-flight's problems grouped under their headings as a
// two-level outline (groups, then their problems), whether any is fatal, the width a row's text wraps in, and the
// two ways the sheet ends. The sheet's view shows it in a tree view.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <vector>

#include "TLVSharedModels/ButtonAction.h"
#include "Vano/Pipeline/XQVanoOutputFileError.h"

class XQVanoConflictWindowController : public QAbstractItemModel {
    Q_OBJECT
    Q_PROPERTY(bool haveFatalErrors READ haveFatalErrors NOTIFY haveFatalErrorsChanged)

public:
    static inline const QString windowNibName = QStringLiteral("XQVanoConflictWindowController");
    static constexpr int continueReturnCode = 1;
    static constexpr int cancelReturnCode = 0;

    explicit XQVanoConflictWindowController(QObject* parent = nullptr);

    const XQVanoOutputFileErrors& clipErrors() const { return clipErrors_; }
    // Stores the list and regroups at once: nothing of an earlier list stays.
    void setClipErrors(const XQVanoOutputFileErrors& errors);
    const std::vector<XQVanoErrorDomainGroup>& globalErrors() const { return globalErrors_; }
    bool haveFatalErrors() const { return haveFatalErrors_; }

    // The window has loaded: the outline asks for its rows now.
    void windowDidLoad();
    // The two actions: each ends the sheet with its return code.
    void ignoreAndContinue();
    void cancel();
    // The sheet's buttons, in the order of every confirmation: "Continue" (ignoreAndContinue; off while a
    // problem is fatal), then "Cancel" (cancel, the cancel role). Their actions reach this controller while it lives.
    QList<TLVSharedModels::ButtonAction> buttons();

    // The width a row's text wraps in: the column's width less (level × indentation − 4), level 1 for a group
    // and 2 for a problem.
    static int textWidthForRow(int columnWidth, int indentation, bool isGroup);
    // The colour of a group's heading by its severity.
    static QColor headingColor(const XQVanoErrorDomainGroup& group);

    // The outline: groups at the top level, their problems under them; one column.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    static bool isGroup(const QModelIndex& index);

signals:
    void haveFatalErrorsChanged(bool haveFatalErrors);
    // The sheet ends with continueReturnCode or cancelReturnCode.
    void sheetEnded(int returnCode);

private:
    void reloadGroups();

    XQVanoOutputFileErrors clipErrors_;
    std::vector<XQVanoErrorDomainGroup> globalErrors_;
    bool haveFatalErrors_ = false;
};
