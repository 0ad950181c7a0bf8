// The alert vocabulary's own texts, each translated once, on first use from any thread, and kept for the life
// of the process. Without a translation the English text is shown.
#pragma once

#include <QString>

namespace TLVSharedModels {

struct String {
    static const QString& ok();
    static const QString& error();
};

}  // namespace TLVSharedModels
