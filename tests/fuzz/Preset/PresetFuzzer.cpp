// Feeds arbitrary bytes to the ".vlpreset" reader; a preset it reads is saved, read back and saved again. A
// finding is a crash, a sanitizer report, a hang, an exception leaving the reader or the writer, a saved preset
// the reader refuses, or a second save that differs from the first (something read was not written back).
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <cstdint>
#include <cstdlib>

#include "Frameworks/PLXLogging/PLXLogging.h"
#include "Vano/Presets/XQVanoBatchPreset.h"

namespace {

QString savedPath() {
    static const QString path = QDir::temp().filePath(QStringLiteral("preset-fuzz-%1.vlpreset").arg(getpid()));
    return path;
}

QByteArray saveAndRead(XQVanoBatchPreset& preset) {
    preset.setPresetPath(QUrl::fromLocalFile(savedPath()));
    if (!preset.saveWithError()) return {};
    QFile file(savedPath());
    if (!file.open(QIODevice::ReadOnly)) std::abort();
    return file.readAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Built-in presets are told apart by their folder; user presets go to a folder of the fuzzer's own.
    qputenv("VELLORIN_RESOURCES_DIR", VELLORIN_RESOURCES_DIR);
    qputenv("VELLORIN_DATA_DIR", QDir::temp().filePath(QStringLiteral("preset-fuzz-data")).toUtf8());
    // The refusals' log lines are only noise at fuzzing speed; the reader decides the same without them.
    PLXLogging::setLogLevel(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const XQVanoBatchPresetPtr preset =
        XQVanoBatchPreset::presetFromData(bytes, QUrl::fromLocalFile(QStringLiteral("/presets/input.vlpreset")));
    if (!preset) return 0;
    (void)preset->videoSettingsDictionary();
    (void)preset->audioSettingsDictionary();

    // A preset that cannot be written (a name with a lone surrogate is no JSON text) is refused with an error.
    const QByteArray first = saveAndRead(*preset);
    if (first.isEmpty()) return 0;
    const XQVanoBatchPresetPtr reread = XQVanoBatchPreset::presetFromURL(QUrl::fromLocalFile(savedPath()));
    if (!reread || !reread->isEqual(*preset)) std::abort();
    if (saveAndRead(*reread) != first) std::abort();
    return 0;
}
