#include "Vano/MainWindow/Core/XQVanoInfoRibbon.h"

#include <QPointer>

#include "Vano/MainWindow/Core/XQVanoClipViews.h"

void XQVanoInfoRibbon::setVisibleConstraint(qreal constant) {
    if (constant == visibleConstraint_) return;
    visibleConstraint_ = constant;
    emit visibleConstraintChanged(constant);
}

void XQVanoInfoRibbon::setText(const QString& text) {
    const bool hides = text.isEmpty();
    // A new text is in place before the ribbon moves, so it slides in showing it.
    if (!hides && text != text_) {
        text_ = text;
        emit textChanged(text);
    }
    const quint64 run = ++runs_;
    const auto changes = [this, hides] { setVisibleConstraint(hides ? hiddenConstant : shownConstant); };
    // A hidden ribbon keeps its old text until it is out of sight. A run that a later call overtook leaves the
    // text alone: clearing it would empty a ribbon shown again meanwhile.
    auto completion = [ribbon = QPointer<XQVanoInfoRibbon>(this), hides, text, run] {
        if (!ribbon || !hides || run != ribbon->runs_ || ribbon->text_ == text) return;
        ribbon->text_ = text;
        emit ribbon->textChanged(text);
    };
    if (animation_)
        animation_(XQVanoClipViewAnimation::defaultDuration, changes, std::move(completion));
    else
        XQVanoClipViewAnimation::runAtOnce(0, changes, std::move(completion));
}

void XQVanoInfoRibbon::performAction() {
    // A copy: the action may set another one.
    const std::function<void()> action = action_;
    if (action) action();
}
