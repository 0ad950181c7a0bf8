// The LIKE comparison of the platform's predicates: "*" matches any run of characters (the empty one included),
// "?" exactly one; everything else matches itself, ignoring case unless told otherwise.
#pragma once

#include <QString>
#include <QStringView>

namespace Platform {

bool matchesLike(QStringView text, QStringView pattern, Qt::CaseSensitivity cs = Qt::CaseInsensitive);

}  // namespace Platform
