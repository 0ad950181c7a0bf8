/*
 * Turns the XML of an update feed into a list of releases. A feed given by address is first read
 * into bytes by readFeedFile and then takes the same path as bytes handed in: the document is
 * parsed, its item elements are walked, and Item::fromXMLElement accepts or drops each one. A bad
 * item shows as an absent value, an unreadable or malformed feed as an exception.
 */
#include "TLVSharedModels/Appcast.h"

#include <QHashFunctions>
#include <QLocale>
#include <QRegularExpression>

#include "PellixKit/Core/KitExtensions.h"
#include "Platform/NumberParser.h"

namespace TLVSharedModels {

// The texts are literals, so the returned pointer stays valid after the exception object is gone.
const char* AppcastParsingError::what() const noexcept { return case_ == missingFile ? "missingFile" : "invalidData"; }

// Hashes the case, the one field that equality compares, so equal errors hash equally. The call
// names the global qHash because this function hides it inside the namespace.
size_t qHash(const AppcastParsingError& error, size_t seed) noexcept { return ::qHash(int(error.errorCase()), seed); }

std::optional<QDateTime> appcastPubDate(const QString& text) {
    // Qt's zone field would take zone names too; the feeds give a numeric offset, and only that is read.
    static const QRegularExpression numericOffset(QStringLiteral("\\A.* [+-][0-9]{4}\\z"));
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // A date ending in "GMT" stops here, one ending in "+0100" goes on. The pattern ends in \z
    // rather than $, which would let a final line break through.
    if (!numericOffset.match(text).hasMatch()) return std::nullopt;
    const QDateTime date = english.toDateTime(text, QStringLiteral("ddd, d MMM yyyy HH:mm:ss t"));
    if (!date.isValid()) return std::nullopt;
    return date;
}

Appcast::Item::Item(qint64 buildNumber, Version version, QDateTime publicationDate, QUrl downloadURL)
    : buildNumber_(buildNumber),
      version_(std::move(version)),
      publicationDate_(std::move(publicationDate)),
      downloadURL_(std::move(downloadURL)) {}

std::optional<Appcast::Item> Appcast::Item::fromXMLElement(const XMLDocument::Element& element,
                                                           const QString& extensionPrefix) {
    const std::optional<XMLDocument::Element> enclosure = element.firstChildElement(u"enclosure");
    if (!enclosure) return std::nullopt;

    const std::optional<QString> buildText = enclosure->attribute(extensionPrefix + QStringLiteral(":version"));
    if (!buildText) return std::nullopt;
    const std::optional<std::int64_t> buildNumber = Platform::readInteger(buildText->toStdString());
    if (!buildNumber) return std::nullopt;

    const std::optional<QString> versionText =
        enclosure->attribute(extensionPrefix + QStringLiteral(":shortVersionString"));
    if (!versionText) return std::nullopt;
    // Held in an optional so that it can be filled inside the try block and used after it.
    std::optional<Version> version;
    try {
        version = Version(*versionText);
    } catch (const Version::Error&) {
        return std::nullopt;
    }

    const std::optional<QString> urlText = enclosure->attribute(u"url");
    if (!urlText || urlText->isEmpty()) return std::nullopt;
    // Strict mode makes an address with characters not allowed in one invalid, where the default
    // mode would try to repair it.
    const QUrl url(*urlText, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;

    const std::optional<XMLDocument::Element> pubDate = element.firstChildElement(u"pubDate");
    if (!pubDate) return std::nullopt;
    const std::optional<QDateTime> date = appcastPubDate(pubDate->stringValue());
    if (!date) return std::nullopt;

    return Item(*buildNumber, std::move(*version), *date, url);
}

QString Appcast::defaultExtensionPrefix() { return QStringLiteral("sparkle"); }

namespace {

QByteArray readFeedFile(const QUrl& url) {
    // Tested first because toLocalFile() gives an empty path for an address that is no local file.
    if (!url.isLocalFile()) throw AppcastParsingError(AppcastParsingError::missingFile);
    try {
        return PellixKit::readRegularFile(url.toLocalFile(), Appcast::maximumFeedSize);
    } catch (const PellixKit::FileSystemError&) {
        throw AppcastParsingError(AppcastParsingError::missingFile);
    }
}

}  // namespace

// The file is read while the argument of the other constructor is evaluated, so a missingFile
// error leaves before any parsing starts.
Appcast::Appcast(const QUrl& url, const QString& extensionPrefix) : Appcast(readFeedFile(url), extensionPrefix) {}

Appcast::Appcast(const QByteArray& data, const QString& extensionPrefix) {
    const XMLDocument document = XMLDocument::parse(data);
    for (const XMLDocument::Element& element :
         document.elementsAtPath({QStringLiteral("rss"), QStringLiteral("channel"), QStringLiteral("item")})) {
        // A dropped item leaves no gap: of three elements whose second lacks a pubDate, the first
        // and third become items 0 and 1.
        if (auto item = Item::fromXMLElement(element, extensionPrefix)) items_ << std::move(*item);
    }
}

Rollback::Rollback(Version version, qint64 build, QUrl url)
    : version_(std::move(version)), build_(build), url_(std::move(url)) {}

Rollback::Rollback(const Appcast::Item& item) : Rollback(item.version(), item.buildNumber(), item.downloadURL()) {}

}  // namespace TLVSharedModels
