/*
 * Splits a template into literal runs and tokens in one left-to-right pass, and builds plain or
 * styled text from them. The scan method does all the parsing and reports each piece to a visitor;
 * the three build methods differ only in what their visitors append to the result. Since the
 * pieces arrive in template order, appending alone gives the right text. Nothing is kept between
 * calls but the two markers.
 */
#include "Vano/Pipeline/KJTemplate.h"

void KJTemplate::scan(const QString& templateString, const Visitor& visitor) const {
    const qsizetype end = templateString.size();
    // Where the next head starts, or the end of the template.
    const auto nextHead = [&](qsizetype from) {
        // An empty search string matches at any position, so without this check an empty head
        // would be found everywhere.
        if (head_.isEmpty()) return end;
        const qsizetype found = templateString.indexOf(head_, from);
        return found < 0 ? end : found;
    };

    // For "{{sourcename}}_proxy" the visitor gets the literal "" (before the first token), the
    // token "sourcename" and then the literal "_proxy".
    qsizetype position = nextHead(0);
    visitor.literal(templateString.left(position), true);
    while (position < end) {
        position += head_.size();
        // The first tail after the head closes the token, and a second head before it is not
        // noticed: "{{a{{b}}" holds the single token "a{{b".
        const qsizetype tailAt = templateString.indexOf(tail_, position);
        if (tailAt >= 0) {
            const QString text = templateString.mid(position, tailAt - position);
            position = tailAt + tail_.size();
            QString token;  // null for an empty token
            if (!text.isEmpty()) {
                token = text.trimmed();
                if (token.isNull()) token = QStringLiteral("");  // a blank token is empty, not absent
            }
            visitor.token(token);
        } else {
            // With no tail left, the rest of the template belongs to this head. Moving to the end
            // stops the loop, after one more empty literal run is reported below.
            visitor.unterminated(head_, templateString.mid(position));
            position = end;
        }
        // This run is reported even when empty, as between the two tokens of "{{a}}{{b}}", so each
        // token or unterminated head is followed by exactly one literal.
        const qsizetype literalEnd = nextHead(position);
        visitor.literal(templateString.mid(position, literalEnd - position), false);
        position = literalEnd;
    }
}

QString KJTemplate::buildStringFromTemplateWithLookupBlock(const QString& templateString,
                                                           const LookupBlock& lookup) const {
    QString result;
    scan(templateString, Visitor{
                             [&](const QString& literal, bool) { result += literal; },
                             [&](const QString& token) {
                                 // Without a lookup a token leaves nothing behind: "a{{b}}c"
                                 // becomes "ac".
                                 if (lookup) result += lookup(token);
                             },
                             [&](const QString& head, const QString& partial) { result += head + partial; },
                         });
    return result;
}

XQAttributedString KJTemplate::buildAttributedStringFromTemplateWithLookupBlock(
    const QString& templateString, const AttributedLookupBlock& lookup) const {
    XQAttributedString result;
    scan(templateString, Visitor{
                             [&](const QString& literal, bool) { result.appendText(literal); },
                             [&](const QString& token) {
                                 if (lookup) result.append(lookup(token));
                             },
                             [&](const QString& head, const QString& partial) {
                                 result.appendText(head);
                                 result.appendText(partial);
                             },
                         });
    return result;
}

XQAttributedString KJTemplate::buildAttributedStringFromTemplateWithLookupBlockAndPassThroughBlock(
    const QString& templateString, const AttributedLookupBlock& lookup, const PassThroughBlock& passThrough) const {
    XQAttributedString result;
    const auto pass = [&](const QString& literal) {
        // Without a pass-through block literal text is dropped, not copied as plain text.
        if (passThrough) result.append(passThrough(literal));
    };
    scan(templateString, Visitor{
                             [&](const QString& literal, bool beforeFirstToken) {
                                 if (!beforeFirstToken || !literal.isEmpty()) pass(literal);
                             },
                             [&](const QString& token) {
                                 if (lookup) result.append(lookup(token));
                             },
                             [&](const QString& head, const QString& partial) {
                                 pass(head);
                                 pass(partial);
                             },
                         });
    return result;
}
