/*
 * Maps the output type number to a file suffix; types 1 and 2 share one, unknown types give null.
 */
#include "Vano/Pipeline/XQVanoBatchSettings.h"

QString XQVanoBatchSettings::outputExtension() const {
    switch (outputType_) {
        case 0:
            return QStringLiteral("mov");
        case 1:
        case 2:
            return QStringLiteral("mxf");
        case 3:
            return QStringLiteral("mp4");
        default:
            return QString();
    }
}
