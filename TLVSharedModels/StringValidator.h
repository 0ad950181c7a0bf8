// Whether a text is acceptable, as a form asks before it takes an input (an e-mail address, say); and the
// support address of an application.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace TLVSharedModels {

// A validator cannot be made from its pattern or predicate format; the text says why.
class StringValidatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StringValidator {
public:
    using Test = std::function<bool(const QString&)>;

    // The test as given. Copies share it and what it captured.
    explicit StringValidator(Test validate) : validate_(std::make_shared<const Test>(std::move(validate))) {}

    // True when the text contains at least one match of the regular expression (case-sensitive, no other
    // options); a pattern that must cover the whole text anchors itself with "^" and "$". A pattern that does
    // not compile throws StringValidatorError. A match that would take too long (a pattern that backtracks
    // without end) stops at the engine's limit and counts as none.
    static StringValidator regex(const QString& pattern);

    // One string comparison of the text, written as a predicate: "SELF <operator> <value>", the operator one of
    // MATCHES (a regular expression covering the whole text), LIKE (wildcards "*" and "?" over the whole
    // text), CONTAINS, BEGINSWITH and ENDSWITH, in any case, optionally followed by "[c]" to ignore case; the
    // value a quoted text or "%@", which takes the next of the arguments. Any other format, a pattern that
    // does not compile, or arguments that do not match the "%@" throw StringValidatorError.
    template <typename... Arguments>
    static StringValidator predicate(const QString& format, const Arguments&... arguments) {
        return predicateWithArguments(format, QStringList{QString(arguments)...});
    }
    static StringValidator predicateWithArguments(const QString& format, const QStringList& arguments);

    bool validate(const QString& string) const { return (*validate_)(string); }

private:
    std::shared_ptr<const Test> validate_;
};

// Accepts exactly the texts made of one or more of A-Z a-z 0-9 . _ % + -, one "@", one or more of A-Z a-z 0-9
// . -, and a final "." with 2 to 64 letters. Made once, on first use from any thread.
const StringValidator& emailValidator();

// The domain of the support addresses: VELLORIN_SUPPORT_MAIL_DOMAIN when the program was built.
QString supportMailDomain();

// The application's name in lower case, without its white space (so that emailValidator() takes the address),
// followed by "@" and the support mail domain: "Clip Tool" gives "cliptool@…".
QString supportEmail(const QString& appName);

}  // namespace TLVSharedModels
