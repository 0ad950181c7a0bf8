/*
 * Converts a file name template between its text and an attributed string of token and text runs,
 * and wraps both directions in a value transformer. Forward, KJTemplate splits the text and hands
 * each key to one callback, which makes a token, and each literal to another, which colours it.
 * Backward, the runs are joined in order with the braces restored; a token run carries its key
 * beside its display text, so the display name has no part in the text written back.
 */
#include "Vano/Settings/Core/XQFileNameTemplateToTokenTransformer.h"

#include <mutex>

#include "Frameworks/XQVK/XQMetadataLookupHelper.h"
#include "Vano/Pipeline/KJTemplate.h"
#include "Vano/Style/XQStyleController.h"

XQAttributedString attributedStringFromFileNameTemplate(const QString& fileNameTemplate) {
    // The window controller's look, asked by name: the transformer serves before any controller exists.
    const QColor textColor =
        XQStyleController::defaultController()
            .textAttributesForSelectorObject(QStringLiteral("text"), QStringLiteral("XQVanoWindowController"))
            .foregroundColor;
    return KJTemplate().buildAttributedStringFromTemplateWithLookupBlockAndPassThroughBlock(
        fileNameTemplate,
        [](const QString& key) {
            // Only a null display string falls back to the key; an empty one is used as it is.
            const QString display = XQMetadataLookupHelper::sharedHelper().displayStringForKey(key);
            return XQAttributedString::token(display.isNull() ? key : display, key);
        },
        [&textColor](const QString& literal) { return XQAttributedString(literal, textColor); });
}

QString fileNameTemplateFromAttributedString(const XQAttributedString& attributed) {
    QString result;
    for (const XQTextRun& run : attributed.runs()) {
        // A token run with the key "sourcename" followed by the text "_proxy" gives
        // "{{sourcename}}_proxy".
        result += run.kind == XQTextRun::Kind::token ? QStringLiteral("{{") + run.key + QStringLiteral("}}") : run.text;
    }
    return result;
}

std::shared_ptr<const Platform::ValueTransformer> makeFileNameTemplateToTokenTransformer() {
    return std::make_shared<Platform::ValueTransformer>(
        [](const QVariant& value) {
            if (!value.isValid() || value.isNull()) return QVariant::fromValue(XQAttributedString());
            return QVariant::fromValue(attributedStringFromFileNameTemplate(value.toString()));
        },
        [](const QVariant& value) {
            if (!value.isValid() || value.isNull()) return QVariant(QString(""));
            // Plain text holds no tokens: it is its own template.
            if (value.metaType() == QMetaType::fromType<QString>()) return value;
            return QVariant(fileNameTemplateFromAttributedString(value.value<XQAttributedString>()));
        },
        QMetaType::fromType<XQAttributedString>());
}

void registerFileNameTemplateToTokenTransformer() {
    // Later calls return without building a second transformer, and a concurrent one waits for the
    // first to finish.
    static std::once_flag registered;
    std::call_once(registered, [] {
        Platform::ValueTransformer::setValueTransformer(makeFileNameTemplateToTokenTransformer(),
                                                        kFileNameTemplateToTokenTransformerName);
    });
}
