// Naming templates ("{{sourcename}}_proxy") as token text fields show them: each token a token run showing
// the key's display name, literal text in the window's text colour; and back. Registered as the value
// transformer "XQFileNameTemplateToTokenTransformer" before any window exists.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "Platform/ValueTransformer.h"
#include "Vano/Style/XQAttributedString.h"

inline const QString kFileNameTemplateToTokenTransformerName = QStringLiteral("XQFileNameTemplateToTokenTransformer");

// A token's display text is the metadata key's display name, or the key itself when it has none.
XQAttributedString attributedStringFromFileNameTemplate(const QString& fileNameTemplate);
// Each token run is written back as its key between "{{" and "}}"; text runs as they read.
QString fileNameTemplateFromAttributedString(const XQAttributedString& attributed);

// Forward: a text (an invalid or null value: the empty text) to an XQAttributedString; reverse: an
// XQAttributedString (an invalid or null value: empty) to the template text.
std::shared_ptr<const Platform::ValueTransformer> makeFileNameTemplateToTokenTransformer();
// Registers it under its name, once per process; the program does so when it starts.
void registerFileNameTemplateToTokenTransformer();
