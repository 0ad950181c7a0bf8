// Four-character codes as the numbers preset files hold, for the command line's tests.
#pragma once

#include <QtGlobal>

#include "Frameworks/XQVK/XQVKFourCC.h"

constexpr qint64 fourCC(const char (&code)[5]) { return qint64(XQVKFourCC(code)); }
