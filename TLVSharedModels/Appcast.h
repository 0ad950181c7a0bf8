// An application's update feed: an RSS document whose items each describe one release (build number, version,
// publication date, download address), read into values; and the release a user could go back to (Rollback).
// Nothing here fetches anything: the caller brings the feed's bytes or a local file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <optional>

#include "TLVSharedModels/Version.h"
#include "TLVSharedModels/XMLDocument.h"

namespace TLVSharedModels {

class AppcastParsingError : public std::exception {
public:
    enum Case {
        missingFile,  // the feed's bytes cannot be read
        invalidData,  // the document was read but its list of items cannot be taken from it
    };

    explicit AppcastParsingError(Case errorCase) : case_(errorCase) {}
    Case errorCase() const { return case_; }
    const char* what() const noexcept override;
    bool operator==(const AppcastParsingError&) const = default;

private:
    Case case_;
};

size_t qHash(const AppcastParsingError& error, size_t seed = 0) noexcept;

// A feed's publication date, "E, d MMM yyyy HH:mm:ss Z" in English ("Tue, 15 Dec 2026 10:00:00 +0100"),
// whatever the process locale; the offset comes from the text. Absent for any other text, surrounding white space
// included.
std::optional<QDateTime> appcastPubDate(const QString& text);

class Appcast {
public:
    class Item {
    public:
        Item(qint64 buildNumber, Version version, QDateTime publicationDate, QUrl downloadURL);
        // One "item" element: its first "enclosure" child gives the build number (the extension attribute
        // "version", a decimal integer), the version ("shortVersionString") and the download address ("url"),
        // its first "pubDate" child the date. Absent when any of them is missing or does not read.
        static std::optional<Item> fromXMLElement(const XMLDocument::Element& element,
                                                  const QString& extensionPrefix = defaultExtensionPrefix());

        qint64 buildNumber() const { return buildNumber_; }
        const Version& version() const { return version_; }
        const QDateTime& publicationDate() const { return publicationDate_; }
        const QUrl& downloadURL() const { return downloadURL_; }

    private:
        qint64 buildNumber_;
        Version version_;
        QDateTime publicationDate_;
        QUrl downloadURL_;
    };

    // The namespace prefix the feeds write for the update extension's attributes ("sparkle:version").
    static QString defaultExtensionPrefix();
    // Feeds are small; a larger file is refused before it is read.
    static constexpr qint64 maximumFeedSize = 8 * 1024 * 1024;

    // Reads a local file (a regular file of at most maximumFeedSize bytes) and parses it. Throws
    // AppcastParsingError(missingFile) when it cannot be read, whatever the reason (another scheme than "file"
    // too), and otherwise what the bytes' parse throws.
    explicit Appcast(const QUrl& url, const QString& extensionPrefix = defaultExtensionPrefix());
    // Parses the bytes: every element at "rss/channel/item", in document order, that reads as an item; the
    // others are left out silently. Throws XMLParsingError when the bytes are not a well-formed document (or
    // declare a document type).
    explicit Appcast(const QByteArray& data, const QString& extensionPrefix = defaultExtensionPrefix());
    explicit Appcast(QList<Item> items) : items_(std::move(items)) {}

    const QList<Item>& items() const { return items_; }

private:
    QList<Item> items_;
};

// An earlier release to go back to.
class Rollback {
public:
    Rollback(Version version, qint64 build, QUrl url);
    // The item's version, build number and download address; its date is not kept.
    explicit Rollback(const Appcast::Item& item);

    const Version& version() const { return version_; }
    qint64 build() const { return build_; }
    const QUrl& url() const { return url_; }

    // Versions compare as versions do ("2.1" == "2.1.0"), builds and addresses exactly.
    bool operator==(const Rollback&) const = default;

private:
    Version version_;
    qint64 build_;
    QUrl url_;
};

}  // namespace TLVSharedModels
