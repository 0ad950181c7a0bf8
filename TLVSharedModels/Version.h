// The version number of an application or of an update: integer components with an optional one-character
// pre-release suffix ("2.4.1", "3.0β"), read from and written as text and ordered so that a newer release
// compares greater.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <compare>
#include <exception>
#include <optional>

namespace TLVSharedModels {

class Version {
public:
    // A text that is not a version.
    class Error : public std::exception {
    public:
        enum Case { invalidString };
        explicit Error(Case errorCase) : case_(errorCase) {}
        Case errorCase() const { return case_; }
        const char* what() const noexcept override { return "invalidString"; }
        bool operator==(const Error&) const = default;

    private:
        Case case_;
    };

    // The suffix characters a text may end with, in the order they are tried: alpha ("α", "a"), then beta
    // ("β", "ß", "b").
    static const QStringList& suffixCharacters();

    // Reads a text: the part before the first space (U+0020 only; leading spaces are skipped), less one suffix
    // character at its end, as integers separated by "." (each an optional "+" or "-" and ASCII digits, within 64
    // bits). Throws Error(invalidString) for anything else, an empty component included.
    explicit Version(const QString& text);
    // Takes the components and the suffix as they are (no components is allowed). The suffix must be one
    // character as the user sees it (one grapheme, which may be several code points); anything else is a
    // programming error and throws std::invalid_argument.
    explicit Version(QList<qint64> components, std::optional<QString> suffix = std::nullopt);

    // The components as decimal integers joined by "."; never the suffix. Leading zeros and plus signs of the
    // text read do not survive ("02.4" gives "2.4").
    const QString& value() const { return value_; }
    const QList<qint64>& components() const { return components_; }
    const std::optional<QString>& suffix() const { return suffix_; }

    // value() followed by the suffix ("3.0β").
    QString description() const;
    bool isAlpha() const;
    bool isBeta() const;

    // The first, second and third component; 0 when there are fewer.
    qint64 major() const { return component(0); }
    qint64 minor() const { return component(1); }
    qint64 patch() const { return component(2); }

    // A copy with exactly the count of components, zeros added or components cut at the end; the suffix stays.
    // A count below 1 gives the version unchanged.
    Version forcedNumberOfComponents(qsizetype count) const;

    // Versions compare by their components, the shorter one padded with zeros: "1.2" == "1.2.0" and
    // "1.9" < "1.10". The suffix takes no part: "1.2b" == "1.2".
    friend bool operator==(const Version& a, const Version& b);
    friend std::weak_ordering operator<=>(const Version& a, const Version& b);

    // Coded as one text, the description; decoding reads a text as the constructor does and throws
    // Error(invalidString) for anything else (a value that is not text too).
    QJsonValue encoded() const { return description(); }
    static Version decoded(const QJsonValue& value);

private:
    qint64 component(qsizetype index) const { return index < components_.size() ? components_[index] : 0; }

    QString value_;
    QList<qint64> components_;
    std::optional<QString> suffix_;
};

// A version written in the code: stops the program with "incorrectly formatted string literal" when the text is
// not a version.
Version versionLiteral(const QString& text);

}  // namespace TLVSharedModels
