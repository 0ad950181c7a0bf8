// Our stand-in for the outside software-update checker the application menu's "Check for Updates" asks. The
// feed's address is the user default "GLMUpdateFeedURL", empty by default. No feed format is settled for
// this platform yet, so nothing is ever fetched: the check's menu item stays disabled and the program counts
// itself as up to date (no release builds behind).
#pragma once

#include <QObject>
#include <QString>

class GLMUpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int releaseBuildsBehind READ releaseBuildsBehind NOTIFY releaseBuildsBehindChanged)

public:
    static inline const QString feedURLKey = QStringLiteral("GLMUpdateFeedURL");

    explicit GLMUpdateController(QObject* parent = nullptr);

    // The feed's address as the user defaults give it; empty when none is set.
    QString feedURL() const;
    // How many release builds newer than this one the feed lists.
    int releaseBuildsBehind() const { return releaseBuildsBehind_; }
    // What a check found; observers are told of a new count.
    void setReleaseBuildsBehind(int count) {
        if (count == releaseBuildsBehind_) return;
        releaseBuildsBehind_ = count;
        emit releaseBuildsBehindChanged(count);
    }
    // Whether checkForUpdates can ask a feed: the menu item is enabled only then.
    bool canCheckForUpdates() const { return false; }
    // Logs why nothing is checked.
    void checkForUpdates();

signals:
    void releaseBuildsBehindChanged(int releaseBuildsBehind);

private:
    int releaseBuildsBehind_ = 0;
};
