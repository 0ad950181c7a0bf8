// A ribbon: a short banner (a pre-release build's "Beta 2.1b(b345)", say) with a background style, a priority
// against other ribbons and what a click on it does. A prioritizer of ribbons (Prioritizer.h) picks the one shown.
#pragma once

#include <QString>
#include <functional>

#include "TLVSharedModels/Prioritizer.h"

namespace TLVSharedModels {

class Ribbon {
public:
    // How each looks is the ribbon view's business.
    enum class Background { solidRed, solidBlue, purpleGradient };

    Ribbon(
        QString title, Background background, Priority priority, std::function<void()> action = [] {});

    const QString& title() const { return title_; }
    Background background() const { return background_; }
    Priority priority() const { return priority_; }
    // Runs on the thread of whoever calls it; the ribbon view calls it on the main thread.
    const std::function<void()>& action() const { return action_; }

    void setTitle(QString title) { title_ = std::move(title); }
    void setBackground(Background background) { background_ = background; }
    void setPriority(Priority priority) { priority_ = priority; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    // A copy whose title is the text followed by this title, nothing between.
    Ribbon prefix(const QString& text) const;
    // A copy with the background.
    Ribbon background(Background background) const;

private:
    QString title_;
    Background background_;
    Priority priority_;
    std::function<void()> action_;
};

}  // namespace TLVSharedModels
