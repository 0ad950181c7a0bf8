// A batch of real clips in which one fails under way: four copies of one made clip, read as a batch reads its
// clips, then the last one cut half-way; with the settings of "ProRes 422 (Proxy)" into the folder's "out". Make
// the clip with its index first, so that the cut leaves frames out that the index promises.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "Vano/Pipeline/XQVanoSourceClipReader.h"
#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vellorin_Server/JSONClipPreparseCoderWrapper.h"

struct BatchWithACutClip {
    // "src/clip0.mov" … "src/clip2.mov", then "src/cut.mov".
    QList<XQVanoSourceClipItemPtr> clips;
    XQVanoBatchSettingsPtr settings;

    // False, with nothing to run, when a copy, a reading or the cut failed.
    bool make(const QString& made, const QDir& folder) {
        if (made.isEmpty() || !folder.mkpath("src") || !folder.mkpath("out")) return false;
        QList<QUrl> sources;
        for (const QString name : {"clip0.mov", "clip1.mov", "clip2.mov", "cut.mov"}) {
            const QString path = folder.filePath("src/" + name);
            if (!QFile::copy(made, path)) return false;
            sources << QUrl::fromLocalFile(path);
        }
        for (const XQVKClipItemPtr& item : JSONClipPreparseCoderWrapper::cliplistForURLs(sources, nullptr)) {
            const XQVanoSourceClipItemPtr clip = XQVanoSourceClipReader::loadSourceClip(item, nullptr);
            if (!clip) return false;
            clips << clip;
        }
        QCoreApplication::processEvents();
        QFile cut(folder.filePath("src/cut.mov"));
        if (clips.size() != 4 || !cut.resize(cut.size() / 2)) return false;
        settings = XQVanoBatchPreset::presetWithNameOrUUID("ProRes 422 (Proxy)")->getBatchSettings();
        settings->setDestinationFolderURL(QUrl::fromLocalFile(folder.filePath("out")));
        return true;
    }
};
