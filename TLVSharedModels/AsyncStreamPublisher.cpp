/*
 * Logs the full-buffer warning for the publisher template, whose publish() calls it at most once
 * per stream, holding the stream's mutex.
 */
#include "TLVSharedModels/AsyncStreamPublisher.h"

#include <QtDebug>

namespace TLVSharedModels::detail {

void warnAboutDroppedValues(qsizetype bufferLimit) {
    qWarning(
        "A stream's consumer is %lld values behind; values published from now on are dropped until it "
        "catches up.",
        static_cast<long long>(bufferLimit));
}

}  // namespace TLVSharedModels::detail
