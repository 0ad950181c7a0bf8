// Times the preset manager's list with 300 user presets beside the built-in ones: the sheet's load (every preset
// file read and parsed, the list sorted, the table told) and an import of one preset file (read, parsed, copied,
// and the whole list read again). The presets are what users save: each one of the built-in presets' settings
// under a name of its own, every tenth with overlays and every twentieth keeping a 17-point LUT. Prints the median
// and the slowest of 15 rounds of each.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Vano/Presets/XQVanoBatchPreset.h"
#include "Vano/Settings/Core/XQVanoPresetManagerWindowController.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QByteArray cube(int size) {
    QByteArray text = "LUT_3D_SIZE " + QByteArray::number(size) + "\n";
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r)
                text += QByteArray::number(r / double(size - 1), 'f', 6) + ' ' +
                        QByteArray::number(g / double(size - 1), 'f', 6) + ' ' +
                        QByteArray::number(b / double(size - 1), 'f', 6) + '\n';
    return text;
}

void report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-32s median %7.1f ms   slowest %7.1f ms   (%zu rounds)\n", what, times[times.size() / 2],
                times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("VELLORIN_DATA_DIR", folder.filePath("data").toUtf8());
    QDir().mkpath(XQVanoBatchPreset::userPresetFolder());
    const QString lutPath = folder.filePath("look.cube");
    {
        QFile lut(lutPath);
        if (!lut.open(QIODevice::WriteOnly) || lut.write(cube(17)) < 0) return 1;
    }

    const QList<XQVanoBatchPresetPtr> builtIn = XQVanoBatchPreset::getPresets();
    for (int i = 0; i < 300; ++i) {
        const XQVanoBatchSettingsPtr settings = builtIn[i % builtIn.size()]->getBatchSettings();
        if (i % 10 == 0) {
            settings->setEnableOverlayOptions(true);
            settings->setOverlayItems({QVariantMap{{"type", "text"}, {"text", "{{reel}} {{timecode}}"}},
                                       QVariantMap{{"type", "text"}, {"text", "Dailies"}}});
        }
        if (i % 20 == 0) settings->setLutURL(QUrl::fromLocalFile(lutPath));
        XQVanoBatchPreset preset;
        preset.writeBatchSettings(*settings);
        preset.setPresetName(QStringLiteral("User Preset %1").arg(i + 1));
        if (!preset.saveWithError()) return 1;
    }
    // The file imported in each round, under a new name and UUID each time.
    XQVanoBatchPreset imported;
    imported.writeBatchSettings(*builtIn.first()->getBatchSettings());
    imported.setPresetName("Imported");

    std::vector<double> loads;
    std::vector<double> imports;
    qsizetype listed = 0;
    for (int round = 0; round < 15; ++round) {
        XQVanoPresetManagerWindowController manager({});
        auto start = Clock::now();
        manager.windowDidLoad();
        loads.push_back(since(start));
        listed = manager.presets().size();

        const QString file = folder.filePath(QStringLiteral("Imported %1.vlpreset").arg(round));
        imported.setPresetPath(QUrl::fromLocalFile(file));
        imported.setUUIDString(QString());
        if (!imported.saveWithError()) return 1;
        start = Clock::now();
        manager.addPresetsWithURLs({QUrl::fromLocalFile(file)});
        imports.push_back(since(start));
        if (manager.presets().size() != listed + 1) return 2;
        QFile::remove(QDir(XQVanoBatchPreset::userPresetFolder()).filePath(QFileInfo(file).fileName()));
    }
    std::printf("%lld presets listed (%lld built in)\n", static_cast<long long>(listed),
                static_cast<long long>(builtIn.size()));
    report("sheet loaded (list read)", loads);
    report("one import, list read again", imports);
    return 0;
}
