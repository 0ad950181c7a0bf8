// The one-way value transformers the settings pane's bindings name: destination folders as text, codec and
// frame-size tests, the custom preset test. Registered once, before any pane's window file is read.
// A nil value is an invalid QVariant; an explicit null (as a binding's "no selection" marker) is
// QVariant::fromValue(nullptr).
#pragma once

#include <QString>
#include <QStringList>

inline const QString kXQURLtoStringTransformer = QStringLiteral("XQURLtoStringTransformer");
inline const QString kXQURLtoPathTransformer = QStringLiteral("XQURLtoPathTransformer");
inline const QString kXQURLisNil = QStringLiteral("XQURLisNil");
inline const QString kXQFourCCisNotPassthrough = QStringLiteral("XQFourCCisNotPassthrough");
inline const QString kXQFourCCisDNX = QStringLiteral("XQFourCCisDNX");
inline const QString kXQFourCCisH264 = QStringLiteral("XQFourCCisH264");
inline const QString kXQFourCCisH264orHEVC = QStringLiteral("XQFourCCisH264orHEVC");
inline const QString kXQFrameSizeIsCustom = QStringLiteral("XQFrameSizeIsCustom");
inline const QString kXQPresetUUIDIsCustom = QStringLiteral("XQPresetUUIDIsCustom");
inline const QString kXQFourCCisLPCM = QStringLiteral("XQFourCCisLPCM");

// Registers the ten transformers under their names; later calls do nothing.
void registerBatchSettingsValueTransformers();
// Their names, in the order above.
QStringList batchSettingsValueTransformerNames();
