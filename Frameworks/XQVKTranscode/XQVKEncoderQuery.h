// What the kit can encode, asked without opening an encoder: for presets and checks above the kit.
#pragma once

#include <QList>

#include "Frameworks/XQVK/XQVKFourCC.h"
#include "Platform/Error.h"

// The video codes the kit has an encoder for.
QList<FourCharCode> XQVKEncodableVideoCodecs();

// Whether the kit would take the code for progressive pictures of this raster and rate (frames of
// frameDuration in a time scale of timeScale units a second); the error says why not.
bool XQVKCanEncodeVideo(FourCharCode codec, int width, int height, int timeScale, int frameDuration,
                        Platform::ErrorRef* error);
