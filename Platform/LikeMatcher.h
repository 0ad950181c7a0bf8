// The case-insensitive LIKE comparison of the platform's predicates: "*" matches any run of characters
// (the empty one included), "?" exactly one; everything else matches itself, ignoring case.
#pragma once

#include <QString>
#include <QStringView>

namespace Platform {

bool matchesLike(QStringView text, QStringView pattern);

}  // namespace Platform
