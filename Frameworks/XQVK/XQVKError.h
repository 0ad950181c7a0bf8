// The kit's error domain and codes; every error it reports carries a description that says what happened.
#pragma once

#include <QString>

#include "Platform/Error.h"

inline const QString XQVKErrorDomain = QStringLiteral("XQVKErrorDomain");

enum XQVKErrorCode : int {
    XQVKErrorFileNotFound = -1,
    XQVKErrorCannotOpenFile = -2,
    XQVKErrorNoTracks = -3,
    XQVKErrorTruncatedFile = -4,
    XQVKErrorUnsupportedClip = -5,
    XQVKErrorReadFailed = -6,
    XQVKErrorCannotCreateFile = -20,
    XQVKErrorUnsupportedWriterType = -21,
    XQVKErrorUnsupportedCodec = -22,
    XQVKErrorWriteFailed = -23,
    XQVKErrorFinishFailed = -24,
    XQVKErrorWriterState = -25,
    XQVKErrorFileExists = -26,
};

inline Platform::ErrorRef XQVKMakeError(XQVKErrorCode code, const QString& description) {
    return Platform::makeError(XQVKErrorDomain, code, description);
}
