// The main window's info ribbon: a line over the window's top that slides in showing a text and out without
// one, and what a click on it does. The widgets move it with the clip views' animation routine and place it at
// its constant. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class XQVanoInfoRibbon : public QObject {
    Q_OBJECT

public:
    // The ribbon's top offset shown and hidden: -24 hides the 24-point ribbon above the window's top.
    static constexpr qreal shownConstant = 0.0;
    static constexpr qreal hiddenConstant = -24.0;
    // Moves the ribbon: applies the changes and calls the completion at the end of the run.
    using AnimationRunner =
        std::function<void(double duration, const std::function<void()>& changes, std::function<void()> completion)>;

    using QObject::QObject;

    // A text slides the ribbon in with that text; none or the empty text slides it out, and the old text stays
    // until it is out of sight.
    QString text() const { return text_; }
    void setText(const QString& text);
    const std::function<void()>& action() const { return action_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The ribbon was clicked: runs the action, if one is set.
    void performAction();
    qreal visibleConstraint() const { return visibleConstraint_; }
    void setVisibleConstraint(qreal constant);
    // At once unless set.
    void setAnimationRunner(AnimationRunner runner) { animation_ = std::move(runner); }

signals:
    void textChanged(const QString& text);
    void visibleConstraintChanged(qreal constant);

private:
    QString text_;
    std::function<void()> action_;
    qreal visibleConstraint_ = 0;
    AnimationRunner animation_;
    // Counts the runs: only the last one's end may clear the text.
    quint64 runs_ = 0;
};
