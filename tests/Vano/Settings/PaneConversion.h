// A clip converted with the settings pane's settings as a batch of the window is (the builder, one file converter),
// for the overlay tests that check an output against the editor's canvas.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include "Vano/Pipeline/XQVanoBatchBuilder.h"
#include "Vano/Pipeline/XQVanoFileConverter.h"
#include "Vano/Settings/Core/XQVanoBatchSettingsController.h"
#include "tests/support/TestSupport.h"

namespace OverlayTests {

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
