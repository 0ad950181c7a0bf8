/*
 * Turns loosely typed variants into typed metadata values and defines when values and whole items
 * are equal. A value pairs a kind with a payload, and the kind decides which payload alternative
 * may be read. Item equality builds on value equality, so an item holding NaN differs even from
 * itself.
 */
#include "PellixKit/Metadata/PLXMetadataItem.h"

#include "PellixKit/Metadata/CanonicalText.h"

namespace PellixKit {

PLXMetadataItem::MetadataType PLXMetadataItem::MetadataType::createWithRawValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
            // The signed widths all end up as one 64-bit integer kind.
            return int_(value.toLongLong());
        case QMetaType::Float:
            return float_(value.toFloat());
        case QMetaType::Double:
            return double_(value.toDouble());
        case QMetaType::QString:
            return string(value.toString());
        case QMetaType::Bool:
            return boolean(value.toBool());
        // Unsigned integers land here too, as do dates and byte arrays.
        default:
            return unknown();
    }
}

bool PLXMetadataItem::MetadataType::operator==(const MetadataType& other) const {
    // Must precede the switch: std::get throws when the other side holds another alternative, and
    // image, empty and unknown share one payload, so only the kind tells them apart.
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::string:
            return canonicallyEqual(std::get<QString>(payload_), std::get<QString>(other.payload_));
        case Kind::timedate:
            // Instants, whatever time zone each side carries.
            return std::get<QDateTime>(payload_).toMSecsSinceEpoch() ==
                       std::get<QDateTime>(other.payload_).toMSecsSinceEpoch() &&
                   std::get<QDateTime>(payload_).isValid() == std::get<QDateTime>(other.payload_).isValid();
        default:
            // Numbers compare with ==, so NaN stays unequal to itself.
            return payload_ == other.payload_;
    }
}

std::optional<float> PLXMetadataItem::valueAsFloat() const {
    if (const auto f = value.floatValue()) return f;
    // Large integers are rounded: 16777217 becomes 16777216.
    if (const auto i = value.intValue()) return static_cast<float>(*i);
    return std::nullopt;
}

bool PLXMetadataItem::operator==(const PLXMetadataItem& other) const {
    return canonicallyEqual(key, other.key) && canonicallyEqual(keySpace, other.keySpace) &&
           canonicallyEqual(displayName, other.displayName) && canonicallyEqual(masterKey, other.masterKey) &&
           value == other.value;
}

}  // namespace PellixKit
