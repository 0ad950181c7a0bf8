/*
 * Supplies the conversions that bindings look up by name. registerBatchSettingsValueTransformers
 * builds them through add and addTest and hands them to Platform::ValueTransformer, so it has to
 * run before a lookup. The blocks keep no state: each works from its input alone, mostly through
 * the small helpers that settle nil and the null marker before reading a number or a path.
 */
#include "Vano/Settings/Core/XQVanoBatchSettingsTransformers.h"

#include <QDir>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <mutex>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Frameworks/XQVK/XQVKVideoFormatMatrix.h"
#include "Platform/ValueTransformer.h"

namespace {

// A variant holding an empty string or URL is valid, so it is not nil.
bool isNil(const QVariant& value) { return !value.isValid(); }

// Only an explicit null marker counts, not any value that happens to be null (an empty URL is still a URL).
bool isNullMarker(const QVariant& value) { return value.metaType() == QMetaType::fromType<std::nullptr_t>(); }

// A number's low 32 bits, as a four-character code or a frame-size code is stored; nil counts as 0.
int32_t int32Of(const QVariant& value) {
    if (isNil(value) || isNullMarker(value)) return 0;
    // Keeping the low 32 bits makes 4294967295 and -1 the same value, which the custom frame size
    // test relies on.
    return static_cast<int32_t>(value.toLongLong());
}

// Keeps all 64 bits, unlike int32Of, so a larger number whose low half happens to equal a codec's
// code does not match it.
qint64 integerOf(const QVariant& value) {
    if (isNil(value) || isNullMarker(value)) return 0;
    return value.toLongLong();
}

// For a URL that is not a local file only the path part is kept; scheme and host are dropped.
QString pathOf(const QVariant& value) {
    const QUrl url = value.toUrl();
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Trailing slashes go first, or "/Media/Out/" would give an empty name instead of "Out". The root
// stays "/", and an empty path stays empty.
QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (path == QLatin1String("/")) return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString abbreviatingHome(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The added slash makes the match end at a folder boundary: with the home "/home/ab",
    // "/home/abc" is left as it is and "/home/ab/x" becomes "~/x".
    if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// The second, empty block is the reverse direction, which these transformers do not offer.
void add(const QString& name, QMetaType resultClass, Platform::ValueTransformer::Block block) {
    Platform::ValueTransformer::setValueTransformer(
        std::make_shared<Platform::ValueTransformer>(std::move(block), Platform::ValueTransformer::Block{},
                                                     resultClass),
        name);
}

void addTest(const QString& name, std::function<bool(const QVariant&)> test) {
    add(name, QMetaType::fromType<bool>(),
        [test = std::move(test)](const QVariant& value) { return QVariant(test(value)); });
}

}  // namespace

// This list is kept by hand beside the registrations below; a new transformer has to be added to
// both.
QStringList batchSettingsValueTransformerNames() {
    return {kXQURLtoStringTransformer,
            kXQURLtoPathTransformer,
            kXQURLisNil,
            kXQFourCCisNotPassthrough,
            kXQFourCCisDNX,
            kXQFourCCisH264,
            kXQFourCCisH264orHEVC,
            kXQFrameSizeIsCustom,
            kXQPresetUUIDIsCustom,
            kXQFourCCisLPCM};
}

void registerBatchSettingsValueTransformers() {
    static std::once_flag once;
    // Threads that arrive during the first call wait until it has finished, so each caller returns
    // with the names registered.
    std::call_once(once, [] {
        const QMetaType string = QMetaType::fromType<QString>();
        add(kXQURLtoStringTransformer, string, [](const QVariant& value) {
            // Nil and the null marker part ways here: no folder set reads "Source Folder", while
            // no selection shows nothing. The path transformer below returns empty text for both.
            if (isNil(value)) return QVariant(QStringLiteral("Source Folder"));
            if (isNullMarker(value)) return QVariant(QString(""));
            return QVariant(lastPathComponent(pathOf(value)));
        });
        add(kXQURLtoPathTransformer, string, [](const QVariant& value) {
            if (isNil(value) || isNullMarker(value)) return QVariant(QString(""));
            return QVariant(abbreviatingHome(pathOf(value)));
        });
        addTest(kXQURLisNil, [](const QVariant& value) { return isNil(value) || isNullMarker(value); });
        addTest(kXQFourCCisNotPassthrough, [](const QVariant& value) { return int32Of(value) != 0; });
        addTest(kXQFourCCisDNX, [](const QVariant& value) {
            return XQVKVideoFormatMatrix::isCodecInCodecFamily(static_cast<FourCharCode>(int32Of(value)),
                                                               kXQVKCodecFamilyDNx);
        });
        addTest(kXQFourCCisH264, [](const QVariant& value) { return integerOf(value) == XQVKFourCC("avc1"); });
        addTest(kXQFourCCisH264orHEVC, [](const QVariant& value) {
            const qint64 code = integerOf(value);
            return code == XQVKFourCC("avc1") || code == XQVKFourCC("hvc1");
        });
        // -1 is 0xFFFFFFFF, the "Custom" menu tag, read as a signed number.
        addTest(kXQFrameSizeIsCustom, [](const QVariant& value) { return int32Of(value) == -1; });
        addTest(kXQPresetUUIDIsCustom, [](const QVariant& value) {
            if (isNil(value)) return true;
            // The null marker is not a string, so having no selection does not count as the custom
            // preset; nil and an empty string do.
            return value.metaType() == QMetaType::fromType<QString>() && value.toString().isEmpty();
        });
        addTest(kXQFourCCisLPCM, [](const QVariant& value) {
            const qint64 code = integerOf(value);
            // "none" passes this test as well as "lpcm"; nil and passthrough, being 0, do not.
            return code == FourCCFromNSString(QStringLiteral("lpcm")) ||
                   code == FourCCFromNSString(QStringLiteral("none"));
        });
    });
}
