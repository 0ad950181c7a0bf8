#include "Vano/MainWindow/Core/XQVanoProgressItemViewController.h"

#include <QMetaProperty>
#include <QtMath>

#include "Vano/Pipeline/XQErrorUtils.h"
#include "Vano/Pipeline/XQVanoErrorDomains.h"

namespace {

// The notify signal of the named property; invalid when the object has no such notifying property.
QMetaMethod notifySignalOf(const QObject& object, const char* name) {
    const int index = object.metaObject()->indexOfProperty(name);
    if (index < 0) return {};
    const QMetaProperty property = object.metaObject()->property(index);
    return property.hasNotifySignal() ? property.notifySignal() : QMetaMethod();
}

}  // namespace

XQVanoProgressItemViewController::XQVanoProgressItemViewController()
    : XQVanoCollectionItemViewController(QStringLiteral("XQVanoProgressItemView")) {
    setSize(QSizeF(qInf(), rowHeight));
    setPaddingLeft(sidePadding);
    setPaddingRight(sidePadding);
}

XQVanoProgressItemViewController::~XQVanoProgressItemViewController() { stopObserving(); }

void XQVanoProgressItemViewController::stopObserving() {
    for (const auto& connection : observations_) disconnect(connection);
    observations_.clear();
}

void XQVanoProgressItemViewController::setRepresentedObject(const Platform::ObjectPtr& object) {
    stopObserving();
    XQVanoCollectionItemViewController::setRepresentedObject(object);
    entry_ = dynamic_cast<XQVanoBatchItemProgress*>(object.get());
    if (entry_) {
        // Entries change on their converters' queues: every change is read again on the main thread, from the
        // entry's state at that time, so a burst of changes ends showing the last one.
        const auto observe = [&](const char* name, const char* slot) {
            const QMetaMethod signal = notifySignalOf(*object, name);
            if (!signal.isValid()) return;
            const QMetaMethod method = metaObject()->method(metaObject()->indexOfSlot(slot));
            observations_ << connect(object.get(), signal, this, method, Qt::QueuedConnection);
        };
        observe("error", "entryStateChanged()");
        observe("status", "entryStateChanged()");
        observe("progress", "entryProgressChanged()");
        observe("progressLabelString", "entryProgressChanged()");
    }
    // The initial state, from the next pass as well.
    QMetaObject::invokeMethod(this, &XQVanoProgressItemViewController::entryStateChanged, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &XQVanoProgressItemViewController::entryProgressChanged, Qt::QueuedConnection);
}

void XQVanoProgressItemViewController::entryStateChanged() { updateUI(); }

void XQVanoProgressItemViewController::entryProgressChanged() { emit progressChanged(); }

void XQVanoProgressItemViewController::updateUI() {
    // A pause or a cancel shows its plain word even over an error (a cancelled batch's).
    if (!entry_) {
        barOverrideColor_ = QColor();
        errorString_ = XQAttributedString();
    } else if (entry_->status() == int(XQVanoConverterStatus::paused)) {
        barOverrideColor_ = systemGray;
        errorString_ = XQAttributedString(pausedText);
    } else if (entry_->status() == int(XQVanoConverterStatus::cancelled)) {
        barOverrideColor_ = systemGray;
        errorString_ = XQAttributedString(cancelledText);
    } else if (const Platform::ErrorRef error = entry_->error()) {
        barOverrideColor_ = XQErrorUtils::displayColorForDomain(error->domain());
        errorString_ = XQErrorUtils::displayStringForError(error).value_or(XQAttributedString());
    } else if (const QStringList warnings =
                   entry_->status() == int(XQVanoConverterStatus::finished) ? entry_->warnings() : QStringList();
               !warnings.isEmpty()) {
        // A finished conversion that left something out says what, as the command line's warning lines do.
        barOverrideColor_ = XQErrorUtils::displayColorForDomain(kXQVanoClipWarning);
        errorString_ = XQAttributedString(warnings.join(u' '), barOverrideColor_);
    } else {
        barOverrideColor_ = QColor();
        errorString_ = XQAttributedString();
    }
    emit displayChanged();
}

QString XQVanoProgressItemViewController::progressLabelString() const {
    return entry_ ? entry_->progressLabelString() : QString();
}

float XQVanoProgressItemViewController::progress() const { return entry_ ? entry_->progress() : 0.0f; }

void XQVanoProgressItemViewController::setSelectedForContextualMenu(bool selected) {
    XQVanoCollectionItemViewController::setSelectedForContextualMenu(selected);
    if (hasLoadedView()) emit highlightChanged();
}

XQVanoProgressItemViewController::ContextMenuHighlight XQVanoProgressItemViewController::contextMenuHighlight() const {
    if (!selectedForContextualMenu()) return {};
    return {5, 1.5, systemGray};
}
