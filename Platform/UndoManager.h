// A history of undoable steps: each change registers the step that takes it back, steps are grouped into what
// one Undo command reverses, and what an undo registers becomes the step that Redo runs. Windows own one each
// (a window that shows another's data borrows that window's). Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace Platform {

class UndoManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(QString undoActionName READ undoActionName NOTIFY changed)
    Q_PROPERTY(QString redoActionName READ redoActionName NOTIFY changed)

public:
    using Step = std::function<void()>;

    // Groups by event: registrations made while no group is open fall into one group that ends when control
    // returns to the event loop, so one user action is one undo step.
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    // Records the step that takes a change back. The target is what the step acts on (none: null): a step
    // whose target has gone is skipped, and removeAllActionsWithTarget() drops the target's steps. While
    // undoing the step goes into the redo group, while redoing into the undo group; otherwise it ends every
    // redo step. Nothing is recorded while registration is disabled, nor, when not grouping by event, while
    // no group is open.
    void registerUndo(QObject* target, Step step);
    // Names the group being built, or, with none open, the step the next Undo (while undoing: the next Redo)
    // reverses. Named while undoing, the redo step takes the name; otherwise an undone step keeps its name
    // for Redo.
    void setActionName(const QString& name);

    // Explicit groups nest inside one another and inside the group of the event; an inner group becomes part
    // of the outer one. A group that ends without steps leaves nothing to undo.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(openGroups_); }
    bool groupsByEvent() const { return groupsByEvent_; }
    void setGroupsByEvent(bool value) { groupsByEvent_ = value; }

    // Disabling nests: registration resumes when every disable has been matched by an enable.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return disabled_ == 0; }

    bool canUndo() const;
    bool canRedo() const { return !redoStack_.empty(); }
    QString undoActionName() const;
    QString redoActionName() const;
    // Ends the group of the event first, if it is the one open; refused while an explicit group is open.
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Forgets every step, open groups' included, and enables registration again.
    void removeAllActions();
    void removeAllActionsWithTarget(const QObject* target);

signals:
    // Anything Undo or Redo would do, or their names, changed.
    void changed();

private:
    struct Entry {
        QPointer<QObject> target;
        bool hasTarget = false;
        Step step;
    };
    struct Group {
        QString name;
        std::vector<Entry> entries;
    };
    enum class Destination { undoStack, redoStack };

    void openEventGroup();
    void queueEventGroupEnd();
    void endEventGroup();
    void replay(std::vector<Group>& from, Destination to);
    std::vector<Group>& stackFor(Destination destination) {
        return destination == Destination::undoStack ? undoStack_ : redoStack_;
    }

    std::vector<Group> undoStack_;  // the last step at the back
    std::vector<Group> redoStack_;
    std::optional<Group> building_;  // the outermost open group
    Destination buildingFor_ = Destination::undoStack;
    unsigned openGroups_ = 0;
    bool eventGroupOpen_ = false;  // the outermost open group is the event's
    bool eventGroupEndQueued_ = false;
    bool groupsByEvent_ = true;
    unsigned disabled_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace Platform
