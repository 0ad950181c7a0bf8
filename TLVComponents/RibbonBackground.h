// How each ribbon background looks: the fill of the ribbon view (TLVComponents/UI/RibbonView.h) and of anything
// else that shows a ribbon's style.
#pragma once

#include <QBrush>

#include "TLVSharedModels/Ribbon.h"

namespace TLVComponents {

// "tagRed", "blue700", or the "betaRibbon" gradient from the top-leading to the bottom-trailing corner of whatever
// it fills, in the application's appearance and layout direction at the time of the call.
QBrush ribbonBackgroundFill(TLVSharedModels::Ribbon::Background background);

}  // namespace TLVComponents
