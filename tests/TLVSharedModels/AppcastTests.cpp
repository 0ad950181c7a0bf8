/*
 * Builds small update feeds as text, reads them and compares the outcome with expected lines. The
 * builders nest from the inside out: enclosures go into an item, items into a feed. Items and
 * errors alike are flattened to a list of strings, so one comparison covers a good feed, a partly
 * readable one and a refused one. The table of feeds is read twice, the second time under a German
 * locale. Further tests read feeds by URL and compare rollbacks made by hand or from a feed's
 * item.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>
#include <variant>

#include "TLVSharedModels/Appcast.h"
#include "tests/support/QtPrinters.h"

using namespace TLVSharedModels;

namespace {

// 10:00 at +0100 is 09:00 UTC, the time in kAt below; the two must change together.
const char* const kDate = "Tue, 15 Dec 2026 10:00:00 +0100";

// The values go in as they are, so a caller writes an ampersand in an address as &amp; itself. All
// markers are replaced in one call, which puts the prefix in both places of %4.
QString enclosure(const QString& build, const QString& version, const QString& url = "https://example.com/app.zip",
                  const QString& prefix = "sparkle") {
    return QString(
               R"(<enclosure url="%1" %4:version="%2" %4:shortVersionString="%3" length="123" type="application/zip"/>)")
        .arg(url, build, version, prefix);
}

QString item(const QString& enclosures, const QString& date = kDate) {
    // A null date leaves the element out altogether, which is how a case gets an item without a
    // date. An empty text that is not null would still write an empty element.
    const QString pubDate = date.isNull() ? QString() : QString("<pubDate>%1</pubDate>").arg(date);
    return QString("<item><title>Release</title>%1%2</item>").arg(pubDate, enclosures);
}

// The prologue comes before the root element, where a document type declaration has to stand. The
// root declares the sparkle prefix only; the case with the prefix "upd" goes undeclared and is
// still expected to read.
QByteArray feed(const QStringList& items, const QString& prologue = {}) {
    return (prologue + R"(<rss version="2.0" xmlns:sparkle="https://example.com/xml-namespaces/update"><channel>)" +
            "<title>Releases</title>" + items.join("\n") + "</channel></rss>")
        .toUtf8();
}

// What a feed gave: its items as "build version url date", or the kind of error.
QStringList readOut(const std::function<Appcast()>& read) {
    // The feed is read inside the try block, because reading is what throws. That is why callers
    // pass a function and not a finished appcast.
    try {
        QStringList lines;
        const Appcast appcast = read();
        for (const Appcast::Item& item : appcast.items()) {
            // The date is turned to UTC first, so the expected lines hold whatever offset the feed
            // used. The build number has a call of its own because the call with several arguments
            // takes texts only.
            lines << QString("%1 %2 %3 %4")
                         .arg(item.buildNumber())
                         .arg(item.version().description(), item.downloadURL().toString(),
                              item.publicationDate().toUTC().toString(Qt::ISODate));
        }
        return lines;
    } catch (const AppcastParsingError& error) {
        // The error's own text names its kind, as in "error missingFile".
        return {QString("error ") + error.what()};
    } catch (const XMLParsingError& error) {
        // The parser's message is left out, so the table does not depend on its wording.
        return {"XML error"};
    }
}

// One row of the table. The prefix has a default and stands last, so a row names it only when it
// differs.
struct FeedCase {
    const char* name;
    QByteArray document;
    QStringList expected;
    QString prefix = Appcast::defaultExtensionPrefix();
};

// The end of the line for an item made with the builders' default address and date.
const QString kAt = "https://example.com/app.zip 2026-12-15T09:00:00Z";

// An item that does not read is left out while its neighbours stay; a document that is not
// well-formed, or that declares or uses an entity, is refused whole. Of the build numbers, "12a"
// reads as 12, while an empty text and "+12" do not read. Dates need English names, a numeric
// offset and no leading space: 23:30 at -0230 is 02:00 UTC on the next day. The path must name an
// existing file, for the case whose entity points to it.
std::vector<FeedCase> feedCases(const QString& secretPath) {
    return {
        {"the second of three items has no date",
         feed({item(enclosure("1", "1.0")), item(enclosure("2", "1.1"), QString()), item(enclosure("3", "1.2"))}),
         {"1 1.0 " + kAt, "3 1.2 " + kAt}},
        {"build numbers",
         feed({item(enclosure("12a", "1.0")), item(enclosure("", "1.0")), item(enclosure("+12", "1.0"))}),
         {"12 1.0 " + kAt}},
        {"a version with words after it", feed({item(enclosure("5", "2.0 beta"))}), {"5 2.0 " + kAt}},
        {"versions that do not read", feed({item(enclosure("5", "2.x")), item(enclosure("6", ""))}), {}},
        {"two enclosures: the first counts, the item's own attributes never",
         feed({item(enclosure("7", "3.0b") + enclosure("8", "4.0")),
               R"(<item sparkle:version="9" sparkle:shortVersionString="9.0"><pubDate>)" + QString(kDate) +
                   R"(</pubDate><enclosure url="https://example.com/x.zip"/></item>)"}),
         {"7 3.0b " + kAt}},
        {"dates",
         feed({item(enclosure("1", "1.0")), item(enclosure("2", "1.0"), "Di, 15 Dez 2026 10:00:00 +0100"),
               item(enclosure("3", "1.0"), " Tue, 15 Dec 2026 10:00:00 +0100"),
               item(enclosure("4", "1.0"), "Tue, 15 Dec 2026 10:00:00 CET"),
               item(enclosure("5", "1.0"), "Tue, 15 Dec 2026 10:00:00"),
               item(enclosure("6", "1.0"), "Mon, 1 Jun 2026 23:30:00 -0230")}),
         {"1 1.0 " + kAt, "6 1.0 https://example.com/app.zip 2026-06-02T02:00:00Z"}},
        {"addresses",
         feed({item(R"(<enclosure sparkle:version="1" sparkle:shortVersionString="1.0"/>)"),
               item(enclosure("2", "1.0", "https://exa mple.com/")), item(enclosure("3", "1.0", "")),
               item(enclosure("4", "1.0", "https://example.com/a?b=1&amp;c=2"))}),
         {"4 1.0 https://example.com/a?b=1&c=2 2026-12-15T09:00:00Z"}},
        {"a length that is not a number (never read)",
         feed({item(enclosure("1", "1.0").replace("length=\"123\"", "length=\"many\""))}),
         {"1 1.0 " + kAt}},
        {"an item without an enclosure", feed({"<item><pubDate>" + QString(kDate) + "</pubDate></item>"}), {}},
        {"no rss root", ("<feed><channel>" + item(enclosure("1", "1.0")) + "</channel></feed>").toUtf8(), {}},
        {"an rss element below the root",
         ("<feeds><rss><channel>" + item(enclosure("1", "1.0")) + "</channel></rss></feeds>").toUtf8(),
         {"1 1.0 " + kAt}},
        {"items in document order, one inside another",
         ("<rss><channel><item><pubDate>" + QString(kDate) + "</pubDate>" + enclosure("1", "1.0") + "<rss><channel>" +
          item(enclosure("2", "1.0")) + "</channel></rss></item>" + item(enclosure("3", "1.0")) + "</channel></rss>")
             .toUtf8(),
         {"1 1.0 " + kAt, "2 1.0 " + kAt, "3 1.0 " + kAt}},
        {"an empty channel", feed({}), {}},
        {"another extension prefix",
         feed({item(enclosure("1", "1.0", "https://example.com/app.zip", "upd"))}),
         {"1 1.0 " + kAt},
         "upd"},
        {"an external entity naming a file",
         feed({item(enclosure("1", "1.0")).replace("Release", "&secret;")},
              QString(R"(<!DOCTYPE rss [<!ENTITY secret SYSTEM "file://%1">]>)").arg(secretPath)),
         {"XML error"}},
        {"an internal entity",
         feed({item(enclosure("1", "1.0"))}, R"(<!DOCTYPE rss [<!ENTITY x "boom">]>)"),
         {"XML error"}},
        {"an undeclared entity", feed({item(enclosure("1", "1.0")).replace("Release", "&secret;")}), {"XML error"}},
        {"hello", "hello", {"XML error"}},
        {"nothing", "", {"XML error"}},
        {"an element left open", "<rss><channel>", {"XML error"}},
    };
}

}  // namespace

// One table of feeds; read again with German as the locale everywhere Qt and the C library look, since the
// dates are English whatever the process says.
TEST(Appcast, ReadsTheItemsThatReadAndLeavesOutTheOthers) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString secretPath = folder.filePath("secret.txt");
    // The file really exists and can be read. With a missing one, a failed attempt to open it
    // would look the same as a refusal to try.
    QFile secret(secretPath);
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("SECRET-CONTENT-7f3a");
    secret.close();

    const auto readTable = [&](const char* locale) {
        // The locale's name serves the trace only; switching the locale is up to the code around
        // the two calls.
        for (const FeedCase& c : feedCases(secretPath)) {
            SCOPED_TRACE(std::string(c.name) + " (" + locale + ")");
            const QStringList got = readOut([&] { return Appcast(c.document, c.prefix); });
            EXPECT_EQ(got, c.expected);
            EXPECT_FALSE(got.join(' ').contains("SECRET")) << "nothing outside the bytes is read";
        }
    };
    readTable("default");

    // A null result means the variable was not set, an empty one that it was set to nothing. The
    // restoring step below relies on that difference.
    const QByteArray previousAll = qgetenv("LC_ALL");
    const QLocale previousLocale;
    qputenv("LC_ALL", "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Proves that the German default is in force; otherwise the second pass would just repeat the
    // first.
    ASSERT_EQ(QLocale().toString(QDate(2026, 12, 15), "ddd, d MMM"), "Di., 15 Dez.");
    readTable("de_DE");
    QLocale::setDefault(previousLocale);
    if (previousAll.isNull()) {
        qunsetenv("LC_ALL");
    } else {
        qputenv("LC_ALL", previousAll);
    }
}

TEST(Appcast, ReadsOnlyALocalRegularFileOfAFeedsSize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file closes at the end of the lambda, so its bytes are on disk before anything reads
    // them. EXPECT is used because ASSERT returns without a value, which a lambda returning a URL
    // cannot do.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl good = write("feed.xml", feed({item(enclosure("1", "1.0"))}));
    const QUrl empty = write("empty.xml", "");
    // A sparse file: large, yet it takes no room, and it must not be read.
    QFile large(folder.filePath("large.xml"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(100LL * 1024 * 1024));
    large.close();
    // Opening a pipe for reading normally blocks until a writer comes, and none does here. The
    // reader has to turn it down for not being a regular file.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath("fifo.xml")).constData(), 0600), 0);

    // A folder, a pipe, an oversized file and a web address all give the same error as a missing
    // file. The empty file is accepted as a file and fails only in the XML parser.
    const std::pair<QUrl, QStringList> cases[] = {
        {good, {"1 1.0 " + kAt}},
        {QUrl::fromLocalFile(folder.filePath("missing.xml")), {"error missingFile"}},
        {QUrl::fromLocalFile(folder.path()), {"error missingFile"}},
        {QUrl::fromLocalFile(folder.filePath("fifo.xml")), {"error missingFile"}},
        {QUrl::fromLocalFile(large.fileName()), {"error missingFile"}},
        {QUrl("https://example.com/feed.xml"), {"error missingFile"}},
        {empty, {"XML error"}},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url.toString().toStdString());
        // Started anew for each address, so one slow case cannot use up another's time.
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(readOut([&] { return Appcast(url); }), expected);
        EXPECT_LT(timer.elapsed(), 2000) << "no full read, no wait";
    }
}

TEST(Appcast, RollbacksCompareVersionsAsVersions) {
    const QUrl url("https://example.com/app-2.1.zip");
    // Components that are missing count as zero, so 2.1 equals 2.1.0. The next two checks change
    // the build number and then the address, and each difference alone makes the rollbacks
    // unequal.
    EXPECT_EQ(Rollback(Version(QStringLiteral("2.1")), 40, url), Rollback(Version(QStringLiteral("2.1.0")), 40, url));
    EXPECT_NE(Rollback(Version(QStringLiteral("2.1")), 40, url), Rollback(Version(QStringLiteral("2.1.0")), 41, url));
    EXPECT_NE(Rollback(Version(QStringLiteral("2.1")), 40, url),
              Rollback(Version(QStringLiteral("2.1")), 40, QUrl("https://example.com/other.zip")));

    const Appcast appcast(feed({item(enclosure("40", "2.1b", url.toString()))}));
    // The first item is taken next, which needs a list that is not empty.
    ASSERT_EQ(appcast.items().size(), 1);
    const Rollback fromItem(appcast.items().first());
    EXPECT_EQ(fromItem.version().description(), "2.1b");
    EXPECT_EQ(fromItem.build(), 40);
    EXPECT_EQ(fromItem.url(), url);
    // The item's version is still described as "2.1b", yet it equals 2.1.0: the suffix plays no
    // part in this comparison.
    EXPECT_EQ(fromItem, Rollback(Version(QStringLiteral("2.1.0")), 40, url));
}
