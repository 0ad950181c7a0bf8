// Waiting for a future without blocking: the continuation runs on the calling thread, from its event loop, once
// the future has finished in any way (a result, an exception or a cancellation). The calling thread runs an
// event loop, as the main thread does.
#pragma once

#include <QFuture>
#include <QFutureWatcher>

namespace TLVSharedExtensions {

// Continuation is called once with the finished future; it is copied, so keep what it captures shared.
template <typename T, typename Continuation>
void whenFinished(const QFuture<T>& future, Continuation continuation) {
    auto* watcher = new QFutureWatcher<T>();  // deletes itself once it has called the continuation
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, continuation] {
        watcher->deleteLater();
        continuation(watcher->future());
    });
    watcher->setFuture(future);
}

}  // namespace TLVSharedExtensions
