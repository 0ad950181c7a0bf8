#include "TLVComponents/MousePositionBlur.h"

#include <cmath>

namespace TLVComponents {

qreal ConditionalBlur::blurRadius() const {
    const qreal distance = std::hypot(mousePosition.x() - viewCenter.x(), mousePosition.y() - viewCenter.y());
    const qreal raw = (1 - distance / maxDistance) * maxRadius;
    // Written so that NaN fails the comparison and gives 0.
    const qreal clamped = raw >= 0 ? raw : 0;
    return minRadius <= clamped ? clamped : minRadius;
}

}  // namespace TLVComponents
