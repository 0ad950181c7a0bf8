/*
 * Reads version texts, prints them and orders versions by their numbers. The text constructor
 * takes off an optional suffix, parses the dotted rest and hands both to the component
 * constructor, which derives the stored text from the numbers. forcedNumberOfComponents() goes
 * through that constructor too, so text and components agree. decoded() and versionLiteral() both
 * rely on the text constructor, but a bad text leads to an exception from the first and ends the
 * program in the second.
 */
#include "TLVSharedModels/Version.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <stdexcept>

#include "Platform/NumberParser.h"

namespace TLVSharedModels {
namespace {

// The last user-perceived character of the text; empty for an empty text.
QString lastGrapheme(const QString& text) {
    if (text.isEmpty()) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.mid(start < 0 ? 0 : start);
}

// lastGrapheme() returns a tail of the text, so equal sizes mean that this tail is the whole text.
bool isOneGrapheme(const QString& text) { return !text.isEmpty() && lastGrapheme(text).size() == text.size(); }

QString joined(const QList<qint64>& components) {
    QStringList texts;
    texts.reserve(components.size());
    for (const qint64 component : components) texts << QString::number(component);
    return texts.join(u'.');
}

// The components of two versions padded with zeros to the longer count, compared most significant first.
std::weak_ordering compareComponents(const QList<qint64>& a, const QList<qint64>& b) {
    // For 1.2 against 1.2.1 the third step compares 0 with 1 and gives less.
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype index = 0; index < count; ++index) {
        const qint64 left = index < a.size() ? a[index] : 0;
        const qint64 right = index < b.size() ? b[index] : 0;
        if (left != right) return left < right ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

}  // namespace

const QStringList& Version::suffixCharacters() {
    static const QStringList characters{QStringLiteral("α"), QStringLiteral("a"), QStringLiteral("β"),
                                        QStringLiteral("ß"), QStringLiteral("b")};
    return characters;
}

Version::Version(const QString& text) {
    // For an empty or all-space text value(0) gives an empty piece; splitting that at the dots
    // still yields one empty part, so the loop below runs once.
    QString piece = text.split(u' ', Qt::SkipEmptyParts).value(0);
    std::optional<QString> suffix;
    const QString last = lastGrapheme(piece);
    // Comparing the whole last grapheme keeps an "a" with a combining accent from passing as the
    // suffix "a". "3.0β" leaves "3.0" and the suffix "β".
    if (suffixCharacters().contains(last)) {
        suffix = last;
        piece.chop(last.size());
    }
    QList<qint64> components;
    for (const QString& part : piece.split(u'.')) {
        const std::optional<std::int64_t> number = Platform::readInteger(part.toStdString());
        if (!number) throw Error(Error::invalidString);
        components << *number;
    }
    *this = Version(std::move(components), std::move(suffix));
}

// Members are initialised in the order the class declares them, value_ before components_, so
// joined() reads the list before it is moved from. Keep that order of declaration.
Version::Version(QList<qint64> components, std::optional<QString> suffix)
    : value_(joined(components)), components_(std::move(components)), suffix_(std::move(suffix)) {
    if (suffix_ && !isOneGrapheme(*suffix_)) throw std::invalid_argument("a version suffix is one character");
}

QString Version::description() const { return suffix_ ? value_ + *suffix_ : value_; }

bool Version::isAlpha() const { return suffix_ && (*suffix_ == u"α" || *suffix_ == u"a"); }

bool Version::isBeta() const { return suffix_ && (*suffix_ == u"β" || *suffix_ == u"ß" || *suffix_ == u"b"); }

Version Version::forcedNumberOfComponents(qsizetype count) const {
    if (count < 1) return *this;
    // mid() stops at the end of a shorter list and the loop fills the rest: with a count of 3, 1.2
    // becomes 1.2.0; with 2, 1.2.3 becomes 1.2.
    QList<qint64> components = components_.mid(0, count);
    while (components.size() < count) components << 0;
    return Version(std::move(components), suffix_);
}

// A hand-written <=> does not supply ==, so both are defined, over one comparison that keeps them
// in agreement.
bool operator==(const Version& a, const Version& b) {
    return compareComponents(a.components_, b.components_) == std::weak_ordering::equivalent;
}

std::weak_ordering operator<=>(const Version& a, const Version& b) {
    return compareComponents(a.components_, b.components_);
}

Version Version::decoded(const QJsonValue& value) {
    if (!value.isString()) throw Error(Error::invalidString);
    return Version(value.toString());
}

Version versionLiteral(const QString& text) {
    try {
        return Version(text);
    } catch (const Version::Error&) {
        qFatal("incorrectly formatted string literal");
    }
}

}  // namespace TLVSharedModels
