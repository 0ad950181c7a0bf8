/*
 * Matches text against a wildcard pattern by walking both in step, after folding case when asked.
 */
#include "Platform/LikeMatcher.h"

#include <QString>

namespace Platform {

bool matchesLike(QStringView text, QStringView pattern, Qt::CaseSensitivity cs) {
    const QString subject = cs == Qt::CaseInsensitive ? text.toString().toCaseFolded() : text.toString();
    const QString glob = cs == Qt::CaseInsensitive ? pattern.toString().toCaseFolded() : pattern.toString();
    // Greedy walk that remembers the last "*" and backtracks to it: linear in practice, no recursion.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < subject.size()) {
        if (p < glob.size() && (glob[p] == u'?' || (glob[p] != u'*' && glob[p] == subject[t]))) {
            ++t;
            ++p;
        } else if (p < glob.size() && glob[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // Lets the last "*" take one more character and retries. For "a*c" on "abcc", the star
            // grows from nothing to "b", then to "bc", and the final "c" matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < glob.size() && glob[p] == u'*') ++p;
    // Unused pattern means no match.
    return p == glob.size();
}

}  // namespace Platform
