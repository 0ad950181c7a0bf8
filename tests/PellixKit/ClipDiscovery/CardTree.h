// Builds small camera-card trees in a temporary folder and runs discovery over them, describing each clip
// found as one line of text with paths relative to the card.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <string>
#include <vector>

#include "PellixKit/ClipDiscovery/DirectoryParser.h"

namespace ClipDiscoveryTest {

using namespace PellixKit;

// The two ends of the option range: every bit set, and no bit set.
inline const DirectoryParserOptions kAll = DirectoryParserOptions::all;
inline const DirectoryParserOptions kNone = DirectoryParserOptions::none;

// The building calls return the card itself, so they can be chained. Every discovery run wraps the
// folder again, so a test may add files between two runs and compare the results.
class CardTree {
public:
    // EXPECT only records the failure, so construction still completes if the folder could not be
    // made; the test is then marked failed.
    CardTree() { EXPECT_TRUE(dir_.isValid()); }

    QString root() const { return dir_.path(); }
    QString path(const QString& relative) const { return dir_.filePath(relative); }
    QUrl fileURL(const QString& relative) const { return QUrl::fromLocalFile(path(relative)); }
    // The trailing slash marks the URL as a folder. With no argument it names the card's root;
    // "DCIM" gives the root followed by "/DCIM/".
    QUrl folderURL(const QString& relative = QString()) const {
        return QUrl::fromLocalFile(relative.isEmpty() ? root() + QLatin1Char('/') : path(relative) + QLatin1Char('/'));
    }

    // Makes the file (and its folders); the content is empty unless given.
    CardTree& file(const QString& relative, const QByteArray& content = {}) {
        const QString full = path(relative);
        // mkpath also succeeds when the folder is already there, so several files can share one.
        EXPECT_TRUE(QDir().mkpath(QFileInfo(full).path())) << full.toStdString();
        QFile f(full);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << full.toStdString();
        // The QFile closes and flushes as it goes out of scope, so the content is on disk before
        // the next call in a chain.
        f.write(content);
        return *this;
    }
    CardTree& files(const QStringList& relatives) {
        for (const QString& relative : relatives) file(relative);
        return *this;
    }
    CardTree& folder(const QString& relative) {
        EXPECT_TRUE(QDir().mkpath(path(relative)));
        return *this;
    }
    // The link's own place comes first and its target second, the reverse of QFile::link. The
    // target is passed on as given, so callers build an absolute one with path().
    CardTree& link(const QString& relative, const QString& target) {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        EXPECT_TRUE(QFile::link(target, path(relative)));
        return *this;
    }

    // Without URLs the card's root is the one input. All inputs go to the factory in a single
    // call, because it may merge them, and clips are kept in the order they are reported.
    std::vector<ClipItem> discover(DirectoryParserOptions options, const QList<QUrl>& urls = {}) const {
        std::vector<FileRepresentation> reps;
        for (const QUrl& url : urls.isEmpty() ? QList<QUrl>{folderURL()} : urls) {
            reps.push_back(FileRepresentation::wrapFileURL(url));
        }
        std::vector<ClipItem> clips;
        DirectoryParsersFactory::parseRepresentations(reps, options, [&](const ClipItem& c) { clips.push_back(c); });
        return clips;
    }

    // The prefix ends in a slash so that a root "/tmp/card" does not cut into a sibling such as
    // "/tmp/card2/a.mov". A path outside the card comes back whole.
    std::string relative(const QUrl& url) const {
        const QString full = url.toLocalFile();
        const QString prefix = root() + QLatin1Char('/');
        return (full.startsWith(prefix) ? full.mid(prefix.size()) : full).toStdString();
    }

    // A main file and its audio are joined by " + ", files within a list by ", ". An MXF clip A
    // with two audio files reads "mxf A: v.mxf + a1.mxf, a2.mxf".
    std::string describe(const ClipItem& clip) const {
        using Kind = ClipItemType::Kind;
        const ClipItemType& type = clip.type();
        const std::string head = kindName(type.kind()) + " " + clip.clipName().toStdString() + ":";
        const auto list = [this](const std::vector<QUrl>& urls) {
            std::string text;
            for (const QUrl& url : urls) text += (text.empty() ? "" : ", ") + relative(url);
            return text;
        };
        switch (type.kind()) {
            case Kind::timeline: {
                std::string members;
                // Members are described by the same method, so a nested timeline shows as nested
                // brackets. They are parted by "; " because ", " already parts the files of one
                // member.
                for (const ClipItem& member : *type.clips())
                    members += (members.empty() ? "" : "; ") + describe(member);
                return head + " [" + members + "]";
            }
            case Kind::mxf:
            case Kind::arriMXF:
            case Kind::xocnMXF: {
                // The backing is dereferenced unchecked; the case label has to match the type
                // asked for.
                const auto& mxf = *type.backing<MXFFileBacking>();
                return head + " " + relative(mxf.primaryUrl()) +
                       (mxf.audioUrls().empty() ? "" : " + " + list(mxf.audioUrls()));
            }
            case Kind::arriARI:
            case Kind::arriARX: {
                const auto& urls = type.kind() == Kind::arriARI ? type.backing<ARIFileBacking>()->urls()
                                                                : type.backing<ARXFileBacking>()->urls();
                const auto& audio = type.kind() == Kind::arriARI ? type.backing<ARIFileBacking>()->audioUrls()
                                                                 : type.backing<ARXFileBacking>()->audioUrls();
                return head + " " + list(urls) + (audio.empty() ? "" : " + " + list(audio));
            }
            case Kind::mts:
                return head + " " + list(type.backing<MTSFileBacking>()->urls());
            case Kind::m2t:
                return head + " " + list(type.backing<M2TFileBacking>()->urls());
            case Kind::r3d:
                return head + " " + list(type.backing<R3DFileBacking>()->urls());
            default:
                // A clip without a primary URL still gets a line, ending in "-".
                return head + " " + (type.primaryURL() ? relative(*type.primaryURL()) : std::string("-"));
        }
    }

    std::vector<std::string> describeAll(const std::vector<ClipItem>& clips) const {
        std::vector<std::string> lines;
        for (const ClipItem& clip : clips) lines.push_back(describe(clip));
        return lines;
    }

    std::vector<std::string> found(DirectoryParserOptions options, const QList<QUrl>& urls = {}) const {
        return describeAll(discover(options, urls));
    }

    static std::string kindName(ClipItemType::Kind kind) {
        // Indexed by the enum's number, so the order must match the declaration of Kind, and a new
        // kind needs its name at the same position.
        static const char* names[] = {"mov",  "m2t",     "mts",      "mxf",       "crm",     "r3d",
                                      "braw", "arriMXF", "arriARI",  "arriARX",   "xocnMXF", "phantomCine",
                                      "dv",   "nev",     "timeline", "audioFile", "nonVideo"};
        return names[static_cast<int>(kind)];
    }

private:
    // Deletes the folder with the card, so the files behind found clips exist only while the card
    // lives.
    QTemporaryDir dir_;
};

}  // namespace ClipDiscoveryTest
