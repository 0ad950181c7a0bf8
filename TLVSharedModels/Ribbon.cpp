/*
 * Builds ribbons and derives changed ones: each deriving method copies the whole ribbon, action
 * included, alters one field of the copy and leaves the original as it was.
 */
#include "TLVSharedModels/Ribbon.h"

namespace TLVSharedModels {

Ribbon::Ribbon(QString title, Background background, Priority priority, std::function<void()> action)
    : title_(std::move(title)), background_(background), priority_(priority), action_(std::move(action)) {}

Ribbon Ribbon::prefix(const QString& text) const {
    Ribbon copy = *this;
    copy.title_ = text + title_;
    return copy;
}

Ribbon Ribbon::background(Background background) const {
    Ribbon copy = *this;
    copy.background_ = background;
    return copy;
}

}  // namespace TLVSharedModels
