/*
 * Builds a binding whose getter and setter each invert and pass through to the original, kept
 * alive by the pointer both closures share.
 */
#include "TLVComponents/Negated.h"

#include <memory>

namespace TLVComponents {

TLVSharedModels::Binding<bool> negated(TLVSharedModels::Binding<bool> binding) {
    const auto underlying = std::make_shared<const TLVSharedModels::Binding<bool>>(std::move(binding));
    return TLVSharedModels::Binding<bool>([underlying] { return !underlying->get(); },
                                          [underlying](bool value) { underlying->set(!value); });
}

}  // namespace TLVComponents
