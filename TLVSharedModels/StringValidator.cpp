/*
 * Turns a pattern or a one-comparison predicate into a closure that tests a text, and builds the
 * e-mail check and the support address. Both factories do the work that can fail first, parsing
 * the format and compiling expressions, and report failure through refuse(). The closure they
 * return captures the finished expression, or the value and its case sensitivity, by value, so
 * validating parses no format again.
 */
#include "TLVSharedModels/StringValidator.h"

#include <QRegularExpression>

#include "Platform/LikeMatcher.h"

namespace TLVSharedModels {
namespace {

[[noreturn]] void refuse(const QString& why) { throw StringValidatorError(why.toStdString()); }

// Compiled now, so that a bad pattern is refused when the validator is made and no two threads compile it.
QRegularExpression compiled(const QString& pattern, QRegularExpression::PatternOptions options) {
    QRegularExpression expression(pattern, options);
    if (!expression.isValid()) {
        refuse(QStringLiteral("The regular expression “%1” does not compile: %2 (at offset %3).")
                   .arg(pattern, expression.errorString())
                   .arg(expression.patternErrorOffset()));
    }
    expression.optimize();
    return expression;
}

// "SELF", an operator with an optional "[c]", and "%@" or a quoted text in which a backslash takes the next
// character as it is.
const QRegularExpression& comparisonFormat() {
    // Group 1 is the operator, 2 the "[c]", 3 the whole value with its quotes, 4 the inside of a
    // single-quoted text and 5 that of a double-quoted one. predicateWithArguments() reads them by
    // number, so a new group must not shift these.
    static const QRegularExpression format(
        QStringLiteral(R"re(^\s*SELF\s+(MATCHES|LIKE|CONTAINS|BEGINSWITH|ENDSWITH)(\[c\])?\s*)re"
                       R"re((%@|'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)")\s*$)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return format;
}

}  // namespace

StringValidator StringValidator::regex(const QString& pattern) {
    const QRegularExpression expression = compiled(pattern, QRegularExpression::NoPatternOption);
    return StringValidator([expression](const QString& text) { return expression.match(text).hasMatch(); });
}

StringValidator StringValidator::predicateWithArguments(const QString& format, const QStringList& arguments) {
    const QRegularExpressionMatch parts = comparisonFormat().match(format);
    if (!parts.hasMatch()) {
        refuse(QStringLiteral("The predicate “%1” is not one comparison of SELF with MATCHES, LIKE, CONTAINS, "
                              "BEGINSWITH or ENDSWITH.")
                   .arg(format));
    }
    // A quoted '%@' keeps its quotes in group 3, so it is a literal text and takes no argument.
    const bool takesArgument = parts.captured(3) == QLatin1String("%@");
    if (arguments.size() != (takesArgument ? 1 : 0)) {
        refuse(QStringLiteral("The predicate “%1” takes %2 arguments, not %3.")
                   .arg(format)
                   .arg(takesArgument ? 1 : 0)
                   .arg(arguments.size()));
    }
    static const QRegularExpression escaped(QStringLiteral(R"(\\(.))"), QRegularExpression::DotMatchesEverythingOption);
    // An argument is used as it is; a quoted text loses one backslash per escape: \' gives ' and
    // \\d gives \d. When group 4 is empty, either the text was double-quoted or it was '', and
    // then group 5 is empty too.
    const QString value = takesArgument ? arguments.first()
                                        : (parts.capturedLength(4) > 0 ? parts.captured(4) : parts.captured(5))
                                              .replace(escaped, QStringLiteral("\\1"));
    const Qt::CaseSensitivity cs = parts.capturedLength(2) > 0 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // The format matches in any case, so "like" must become "LIKE" to reach its branch below.
    const QString comparison = parts.captured(1).toUpper();

    if (comparison == QLatin1String("MATCHES")) {
        // hasMatch() is content with a match anywhere, so the pattern is anchored as a whole: a|bc
        // takes "a" and "bc" but not "abc".
        const QRegularExpression expression =
            compiled(QRegularExpression::anchoredPattern(value), cs == Qt::CaseInsensitive
                                                                     ? QRegularExpression::CaseInsensitiveOption
                                                                     : QRegularExpression::NoPatternOption);
        return StringValidator([expression](const QString& text) { return expression.match(text).hasMatch(); });
    }
    if (comparison == QLatin1String("LIKE")) {
        return StringValidator([value, cs](const QString& text) { return Platform::matchesLike(text, value, cs); });
    }
    if (comparison == QLatin1String("CONTAINS")) {
        return StringValidator([value, cs](const QString& text) { return text.contains(value, cs); });
    }
    if (comparison == QLatin1String("BEGINSWITH")) {
        return StringValidator([value, cs](const QString& text) { return text.startsWith(value, cs); });
    }
    // Of the five operators the format admits, only ENDSWITH is left here.
    return StringValidator([value, cs](const QString& text) { return text.endsWith(value, cs); });
}

const StringValidator& emailValidator() {
    static const StringValidator validator = [] {
        const StringValidator pattern =
            StringValidator::regex(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}$"));
        // "$" also matches before a final line feed, which no address ends with.
        return StringValidator(
            [pattern](const QString& text) { return !text.endsWith(QLatin1Char('\n')) && pattern.validate(text); });
    }();
    return validator;
}

QString supportMailDomain() { return QStringLiteral(VELLORIN_SUPPORT_MAIL_DOMAIN); }

QString supportEmail(const QString& appName) {
    QString name;
    // White space characters are single UTF-16 units, so testing unit by unit leaves surrogate
    // pairs whole.
    for (const QChar character : appName) {
        if (!character.isSpace()) name += character;
    }
    return name.toLower() + QLatin1Char('@') + supportMailDomain();
}

}  // namespace TLVSharedModels
