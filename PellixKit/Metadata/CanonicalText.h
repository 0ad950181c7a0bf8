// Text comparison as the kit's metadata look-ups do it: canonically equivalent Unicode strings are equal
// ("é" precomposed equals "e" + combining acute); case-sensitive, no trimming.
#pragma once

#include <QString>
#include <optional>

namespace PellixKit {

inline bool canonicallyEqual(const QString& a, const QString& b) {
    if (a == b) return true;
    if (a.isEmpty() || b.isEmpty()) return false;
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

// Absent equals only absent.
inline bool canonicallyEqual(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (!a || !b) return !a && !b;
    return canonicallyEqual(*a, *b);
}

}  // namespace PellixKit
