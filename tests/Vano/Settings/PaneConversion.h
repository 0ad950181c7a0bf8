// The settings pane of a window holding one clip, and the clip converted with the pane's settings as a batch of the
// window is (the builder, one file converter): for the overlay tests that check an output against the editor's
// canvas.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "tests/support/TestSupport.h"

namespace OverlayTests {

// The pane with the clip as the window's only clip, selected, the preset chosen and overlays on; the editor it opens
// comes from makeEditor.
inline std::unique_ptr<XQVanoBatchSettingsController> paneForClip(
    Platform::UserDefaults& defaults, std::function<std::unique_ptr<XQVanoOverlayEditor>()> makeEditor,
    const XQVanoSourceClipItemPtr& clip, const QString& preset) {
    XQVanoBatchSettingsPorts ports;
    ports.defaults = &defaults;
    ports.makeOverlayEditor = std::move(makeEditor);
    ports.selectedSourceClips = [clip] { return Platform::ObjectList{clip}; };
    auto pane = std::make_unique<XQVanoBatchSettingsController>(std::move(ports));
    pane->awakeFromNib();
    for (qint64 i = 0; i < pane->presetArray().size(); ++i)
        if (pane->presetArray()[i]->presetName() == preset) pane->setSelectedPreset(i);
    EXPECT_EQ(pane->presetArray()[pane->selectedPreset()]->presetName(), preset);
    pane->setEnableOverlayOptions(true);
    pane->setSourceClips({clip});
    return pane;
}

// The output's path, or an empty one with the failure added to the test.
inline QString convertWithPane(const XQVanoBatchSettingsController& pane, const XQVanoSourceClipItemPtr& clip,
                               const QString& folder, const QString& name) {
    class Finish : public XQVanoConverterDelegate {
    public:
        void fileConverterSetProgressValue(XQVanoFileConverter*, float) override {}
        void fileConverterFinishedWriting(XQVanoFileConverter*) override { finished = true; }
        bool finished = false;
    };
    const XQVanoBatchSettingsPtr settings = pane.retrieveCurrentBatchSettings();
    settings->setDestinationFolderURL(QUrl::fromLocalFile(folder));
    settings->setFileNameTemplate(name);
    XQVanoBatchBuilder builder;
    builder.setSourceClips({clip});
    builder.setBatchSettings(settings);
    const auto converters = builder.arrayOfFileConverters();
    if (converters.size() != 1u) {
        ADD_FAILURE() << "no converter for " << name.toStdString();
        return {};
    }
    Finish finish;
    converters[0]->setDelegate(&finish);
    converters[0]->start();
    if (!TestSupport::processEventsUntil([&finish] { return finish.finished; }, 120000)) {
        ADD_FAILURE() << "the conversion did not finish";
        return {};
    }
    if (converters[0]->error()) {
        ADD_FAILURE() << converters[0]->error()->localizedDescription().toStdString();
        return {};
    }
    return converters[0]->destinationURL().toLocalFile();
}

}  // namespace OverlayTests
