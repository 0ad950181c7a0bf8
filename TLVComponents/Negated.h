// A binding onto the opposite of a truth value, for a control that shows a flag the other way round (a "hide"
// switch over a "show" setting).
#pragma once

#include "TLVSharedModels/Binding.h"

namespace TLVComponents {

// Reads the opposite of what the binding holds now and writes the opposite of a value through it. It keeps
// nothing of its own: the binding stays the one source of truth, read afresh on every read.
TLVSharedModels::Binding<bool> negated(TLVSharedModels::Binding<bool> binding);

}  // namespace TLVComponents
