/*
 * Keeps a fixed list of placed items, filters it by what the delegate allows, and signals only
 * when the delegate or centred item really changes.
 */
#include "Vano/MainWindow/Core/XQVanoToolbar.h"

XQVanoToolbar::XQVanoToolbar(QStringList itemIdentifiers, QObject* parent)
    : QObject(parent), itemIdentifiers_(std::move(itemIdentifiers)) {}

void XQVanoToolbar::setDelegate(XQVanoToolbarDelegate* delegate) {
    if (delegate == delegate_) return;
    delegate_ = delegate;
    emit itemsChanged();
}

void XQVanoToolbar::setCenteredItemIdentifier(const QString& identifier) {
    if (identifier == centeredItemIdentifier_) return;
    centeredItemIdentifier_ = identifier;
    emit itemsChanged();
}

QStringList XQVanoToolbar::shownItemIdentifiers() const {
    if (!delegate_) return {};
    const QStringList allowed = delegate_->toolbarAllowedItemIdentifiers(*this);
    QStringList shown;
    // Walking the placed items keeps their order: placed A, B, C with C, A allowed gives A, C.
    for (const QString& identifier : itemIdentifiers_)
        if (allowed.contains(identifier)) shown << identifier;
    return shown;
}
