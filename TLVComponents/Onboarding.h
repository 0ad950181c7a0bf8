// What an onboarding flow tells the pager that shows it (TLVComponents/UI/OnboardingView.h): its pages, the view
// of the current one, a background, and what its buttons do. The pager only lays these out, animates page changes
// and routes the buttons and the keyboard here. Main thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace TLVComponents {

// The notifications of every flow (a class template cannot declare signals).
class OnboardingNotifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Before any published value changes; the pager shows the model again on a later turn of the event loop.
    void objectWillChange();
};

// Page: a value type with ==, one per page, also the identity of its dot.
template <typename Page>
class Onboarding : public OnboardingNotifier {
public:
    using OnboardingNotifier::OnboardingNotifier;

    // The page shown; the page dots write it.
    virtual Page currentPage() const = 0;
    virtual void setCurrentPage(Page page) = 0;
    // Every page, in the order of the dots.
    virtual QList<Page> pages() const = 0;

    // Views made afresh each time the pager shows the model; the pager owns what they return. Page views that are
    // to be told apart carry different object names: a view replaces the one shown with the page transition
    // when their names differ, in place when they are the same.
    virtual QWidget* content() = 0;
    virtual QWidget* background() = 0;
    // Shown instead of the default button and "Skip" while usesDefaultButtons() is false.
    virtual QWidget* customButtons() = 0;

    virtual std::function<void()> defaultButtonAction() const = 0;
    virtual QString defaultButtonTitle() const = 0;
    virtual bool usesDefaultButtons() const = 0;
    // What the "Skip" link and Escape do.
    virtual void skip() = 0;
};

}  // namespace TLVComponents
