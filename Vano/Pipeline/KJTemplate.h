// Expands templates whose tokens stand between a head and a tail marker ("{{sourcename}}_proxy"). The
// expander knows no token names: the caller's lookup answers each token. It serves output file names,
// overlay text and, in the attributed forms, the display of templates in views.
#pragma once

#include <QString>
#include <functional>

#include "Vano/Style/XQAttributedString.h"

class KJTemplate {
public:
    // Token text with white space trimmed from both ends; a null string for an empty token ("{{}}").
    using LookupBlock = std::function<QString(const QString& token)>;
    using AttributedLookupBlock = std::function<XQAttributedString(const QString& token)>;
    // Literal text in, its display out.
    using PassThroughBlock = std::function<XQAttributedString(const QString& literal)>;

    // Head "{{" and tail "}}".
    KJTemplate() = default;

    const QString& head() const { return head_; }
    // An empty head finds no tokens: the whole template is literal text.
    void setHead(const QString& head) { head_ = head; }
    const QString& tail() const { return tail_; }
    void setTail(const QString& tail) { tail_ = tail; }

    // Literal text passes unchanged; each token is replaced by the lookup's answer. A head without a tail
    // stays literal, together with the text after it.
    QString buildStringFromTemplateWithLookupBlock(const QString& templateString, const LookupBlock& lookup) const;
    // The same with styled answers; literal text and the parts of an unterminated token come as plain text.
    XQAttributedString buildAttributedStringFromTemplateWithLookupBlock(const QString& templateString,
                                                                        const AttributedLookupBlock& lookup) const;
    // Every literal run goes through passThrough, and so do the head and the partial token of an
    // unterminated token, each on its own. The run after a token goes through even when it is empty; the run
    // before the first token only when it is not.
    XQAttributedString buildAttributedStringFromTemplateWithLookupBlockAndPassThroughBlock(
        const QString& templateString, const AttributedLookupBlock& lookup, const PassThroughBlock& passThrough) const;

private:
    struct Visitor {
        std::function<void(const QString& literal, bool beforeFirstToken)> literal;
        std::function<void(const QString& token)> token;
        std::function<void(const QString& head, const QString& partialToken)> unterminated;
    };
    void scan(const QString& templateString, const Visitor& visitor) const;

    QString head_ = QStringLiteral("{{");
    QString tail_ = QStringLiteral("}}");
};
