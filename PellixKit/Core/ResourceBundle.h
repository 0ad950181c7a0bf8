// The media kit's resource bundle: the folder holding the kit's resources (such as the metadata-key lookup
// table), found once per process.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace PellixKit {

class Bundle {
public:
    static constexpr const char* bundleName = "Pellix_PellixKit";

    // The kit's bundle, looked up once on first use. A missing bundle means a broken installation: the
    // program says "unable to find bundle named Pellix_PellixKit" and the folders it looked in on standard
    // error, and exits with status 2.
    static const Bundle& module();

    // Where the bundle may live, in order: $VELLORIN_RESOURCES_DIR when set, the installed place relative to
    // the executable ("../share/vellorin" from "bin"), then "resources" beside the executable, which a build
    // tree links to the source folder's resources.
    static QStringList candidateFolders();
    // The first candidate that is an existing folder; absent when none is.
    static std::optional<Bundle> locate(const QStringList& candidates);

    explicit Bundle(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    QUrl bundleURL() const;
    // The file "<name>.<extension>" in the bundle (just "<name>" for an empty extension); an empty URL when
    // the bundle holds no such file.
    QUrl urlForResource(const QString& name, const QString& extension) const;

private:
    QString path_;
};

}  // namespace PellixKit
